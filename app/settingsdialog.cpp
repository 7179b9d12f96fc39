#include "app/settingsdialog.h"

#include "core/resources.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>

QTranslator SettingsDialog::m_translator;
QTranslator SettingsDialog::m_toolkitTranslator;

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
{
}

void SettingsDialog::setLanguage(int language)
{
    QCoreApplication::removeTranslator(&m_translator);
    QCoreApplication::removeTranslator(&m_toolkitTranslator);
    if (language == 0 || language == 360)
        language = QLocale::system().language();
    if (language != QLocale::Russian)
        return;
    initAmbrelixResources();
    if (m_toolkitTranslator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_toolkitTranslator);
    if (m_translator.load(":/lang/Ambrelix_ru"))
        QCoreApplication::installTranslator(&m_translator);
}
