#include "app/settingsdialog.h"

#include "core/resources.h"

#include <QApplication>
#include <QLocale>

QTranslator SettingsDialog::m_translator;

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
{
}

void SettingsDialog::setLanguage(int language)
{
    QCoreApplication::removeTranslator(&m_translator);
    if (language == 0 || language == 360)
        language = QLocale::system().language();
    if (language != QLocale::Russian)
        return;
    initAmbrelixResources();
    if (m_translator.load(":/lang/Ambrelix_ru"))
        QCoreApplication::installTranslator(&m_translator);
}
