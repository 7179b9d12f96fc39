#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QTranslator>

class QCheckBox;
class Ui_SettingsDialog;

// The options window: ten switches, the format associations, the interface language and the
// list of keyboard shortcuts. Switches and associations are stored by Close only; a language
// is applied and stored the moment it is chosen.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Selects the language item carrying the number; otherwise the selection stays.
    void setLanguageInCombobox(int language);

    // Installs the interface language given as a QLocale::Language number; 0 and 360 stand
    // for the system's language. Only Russian has a translation; anything else is English.
    static void setLanguage(int language);

    static QTranslator m_translator;
    // The toolkit's own texts (file chooser, standard buttons), loaded beside the program's.
    static QTranslator m_toolkitTranslator;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_pbClose_pressed();

private:
    void setupLanguageSettings();
    void setupArchiversSettings();
    void setupHotkeys();
    void languageChosen(int index);
    void storeSwitches();
    void storeAssociations();

    Ui_SettingsDialog *ui;
    QList<QCheckBox *> m_associationBoxes;
    // The association states shown at opening: Close edits only what the user changed.
    QMap<int, bool> m_shownAssociations;
};
