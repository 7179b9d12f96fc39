#pragma once

#include <QDialog>
#include <QTranslator>

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr);

    // Installs the interface language given as a QLocale::Language number; 0 and 360 stand
    // for the system's language. Only Russian has a translation; anything else is English.
    static void setLanguage(int language);

    static QTranslator m_translator;
    // The toolkit's own texts (file chooser, standard buttons), loaded beside the program's.
    static QTranslator m_toolkitTranslator;
};
