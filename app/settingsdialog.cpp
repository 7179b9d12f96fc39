/*
 * Builds the options window from the generated form and keeps it in step with the stored settings.
 * The constructor fills the switches from the switchRows table, adds a check box for each
 * association that isEditableAssociation accepts, loads the language list and writes the shortcut
 * texts. Close writes the switches back through the same table and passes only the changed
 * associations to editDefaultHandlerForExtensions. The two static translators are shared by the
 * whole application, and setLanguage removes both before it installs either.
 */
#include "app/settingsdialog.h"

#include "core/FileAssociations.h"
#include "core/guiutils.h"
#include "core/resources.h"
#include "core/settings.h"
#include "ui_settingsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>

// Static so that setLanguage works without a dialog; installTranslator is given their addresses,
// so they must stay alive while installed.
QTranslator SettingsDialog::m_translator;
QTranslator SettingsDialog::m_toolkitTranslator;

namespace {

// Item data of the "Default" entry; setLanguage treats it, like 0, as the system's language.
constexpr int kDefaultLanguage = 360;

// Texts of the toolkit that the program's own translation gives, in place of the toolkit's
// catalogue: the OK button of the message boxes as the program's dialogs write it, and the
// names of the keys that the Hotkeys tab shows. The program's translation is installed last,
// so it is asked first.
[[maybe_unused]] const char *const ToolkitTexts[] = {
    QT_TRANSLATE_NOOP("QPlatformTheme", "OK"),
    QT_TRANSLATE_NOOP("QGnomeTheme", "&OK"),
    QT_TRANSLATE_NOOP("QShortcut", "Return"),
    QT_TRANSLATE_NOOP("QShortcut", "Backspace"),
    QT_TRANSLATE_NOOP("QShortcut", "Del"),
};

struct SwitchRow
{
    // A member pointer into the generated form, so one table serves both the constructor's loading
    // and storeSwitches' writing, each box paired with the settings key beside it.
    QCheckBox *Ui_SettingsDialog::*box;
    const char *key;
};

// In the order Close writes them.
const SwitchRow switchRows[] = {
    {&Ui_SettingsDialog::cbContextMenu, "ContextMenuEnabled"},
    {&Ui_SettingsDialog::cbRemoveDuplicates, "RemoveDuplicatesRoot"},
    {&Ui_SettingsDialog::cbRecycleBin, "RecycleBin"},
    {&Ui_SettingsDialog::cbUseSecondPanel, "UseSecondChannel"},
    {&Ui_SettingsDialog::cbRemoveSourceFiles, "RemoveSourceFiles"},
    {&Ui_SettingsDialog::cbListHiddenItems, "ListHiddenItems"},
    {&Ui_SettingsDialog::cbArchiveHiddenItems, "ArchiveHiddenItems"},
    {&Ui_SettingsDialog::cbRememberLastDir, "ShouldRememberLastDirectory"},
    {&Ui_SettingsDialog::cbDoNotOpenSavedArchives, "DoNotOpenSavedArchives"},
    {&Ui_SettingsDialog::cbAppendNumberToDirectory, "AppendNumberToDirectory"},
};

struct HotkeyRow
{
    QLineEdit *Ui_SettingsDialog::*edit;
    QList<QKeySequence> keys;
};

// Built by a function because QKeySequence values are made at run time; setupHotkeys only writes
// their text into the line edits.
QList<HotkeyRow> hotkeyRows()
{
    return {
        {&Ui_SettingsDialog::lineEditOpenSelected, {QKeySequence(Qt::Key_Return)}},
        {&Ui_SettingsDialog::lineEditOpenParent, {QKeySequence(Qt::Key_Backspace)}},
        {&Ui_SettingsDialog::lineEditMoveToTrash, {QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(Qt::Key_Delete)}},
        {&Ui_SettingsDialog::lineEditDeleteSelected, {QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {&Ui_SettingsDialog::lineEditRenameSelected, {QKeySequence(Qt::Key_F2)}},
        {&Ui_SettingsDialog::lineEditRefreshPanel, {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)}},
        {&Ui_SettingsDialog::lineEditCreateFolder, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)}},
        {&Ui_SettingsDialog::lineEditPutFocus, {QKeySequence(Qt::ALT | Qt::Key_D)}},
        {&Ui_SettingsDialog::lineEditCopySelected, {QKeySequence(Qt::CTRL | Qt::Key_C)}},
        {&Ui_SettingsDialog::lineEditCutSelected, {QKeySequence(Qt::CTRL | Qt::Key_X)}},
        {&Ui_SettingsDialog::lineEditPasteSelected, {QKeySequence(Qt::CTRL | Qt::Key_V)}},
    };
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_SettingsDialog)
{
    ui->setupUi(this);
    for (const SwitchRow &row : switchRows)
        (ui->*row.box)->setChecked(CSettings::getBoolValue(row.key, false));
    setupLanguageSettings();
    setupArchiversSettings();
    setupHotkeys();
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    applyDialogStyle(this);
    ui->tabWidget->setCurrentWidget(ui->tabGeneral);
}

SettingsDialog::~SettingsDialog()
{
    qDeleteAll(m_associationBoxes);
    delete ui;
}

void SettingsDialog::setupLanguageSettings()
{
    ui->cbChangeLanguage->addItem(tr("Default"), kDefaultLanguage);
    ui->cbChangeLanguage->addItem(QStringLiteral("English"), int(QLocale::English));
    ui->cbChangeLanguage->addItem(QString::fromUtf8("Русский"), int(QLocale::Russian));
    // Runs before the signal is connected; a stored number that matches no item leaves the first
    // added item, "Default", selected.
    setLanguageInCombobox(int(CSettings::getIntValue("DefaultLanguage")));
    // Connected only now, so that opening the dialog stores nothing.
    connect(ui->cbChangeLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::languageChosen);
}

void SettingsDialog::setupArchiversSettings()
{
    const QList<ZipFormat> registered = GetRegisteredExtensions_local();
    for (const ZipFormatInfo &row : SupportedFormats) {
        if (!isEditableAssociation(row.format))
            continue;
        auto *box = new QCheckBox(row.extension, ui->tabGeneral);
        box->setObjectName(QStringLiteral("cbAssociations%1").arg(row.format));
        // storeAssociations reads the format back from this property.
        box->setProperty("format_index", row.format);
        box->setChecked(registered.contains(row.format));
        ui->checkboxLayout->addWidget(box);
        m_associationBoxes << box;
        // The state at opening, so Close can tell which boxes the user changed.
        m_shownAssociations.insert(row.format, box->isChecked());
    }
    ui->checkboxLayout->addStretch();
}

void SettingsDialog::setupHotkeys()
{
    for (const HotkeyRow &row : hotkeyRows()) {
        QStringList texts;
        for (const QKeySequence &keys : row.keys)
            texts << keys.toString(QKeySequence::NativeText);
        (ui->*row.edit)->setText(texts.join(tr(" or ")));
    }
}

void SettingsDialog::setLanguageInCombobox(int language)
{
    selectComboBoxItem(ui->cbChangeLanguage, language);
}

void SettingsDialog::languageChosen(int index)
{
    // The item's data, not its index, is the language number that is applied and stored.
    const int language = ui->cbChangeLanguage->itemData(index).toInt();
    setLanguage(language);
    CSettings::setIntValue("DefaultLanguage", language);
    ui->cbChangeLanguage->setItemText(0, tr("Default"));
}

void SettingsDialog::on_pbClose_pressed()
{
    storeSwitches();
    storeAssociations();
    accept();
}

void SettingsDialog::storeSwitches()
{
    for (const SwitchRow &row : switchRows)
        CSettings::setBoolValue(row.key, (ui->*row.box)->isChecked(), false);
}

// Only the boxes the user changed: the list is left as it is for everything else, and
// stays byte for byte the same when nothing changed.
void SettingsDialog::storeAssociations()
{
    QMap<ZipFormat, bool> changes;
    for (QCheckBox *box : m_associationBoxes) {
        const int format = box->property("format_index").toInt();
        // Example: a box shown unchecked and now checked gives {format: true}; a box toggled twice
        // gives nothing, and with nothing changed no call is made.
        if (box->isChecked() != m_shownAssociations.value(format))
            changes.insert(format, box->isChecked());
    }
    if (!changes.isEmpty())
        editDefaultHandlerForExtensions(changes, false);
}

void SettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange) {
        // The stored choice decides; "Default" follows the system's new language.
        setLanguage(int(CSettings::getIntValue("DefaultLanguage")));
    } else if (event->type() == QEvent::LanguageChange) {
        // Everything translated here is set again: the form texts, the "Default" item and the
        // shortcut texts.
        ui->retranslateUi(this);
        ui->cbChangeLanguage->setItemText(0, tr("Default"));
        setupHotkeys();
    }
    QDialog::changeEvent(event);
}

void SettingsDialog::setLanguage(int language)
{
    // Both come off first, so any language other than Russian leaves no catalogue installed and
    // the texts stay English.
    QCoreApplication::removeTranslator(&m_translator);
    QCoreApplication::removeTranslator(&m_toolkitTranslator);
    if (language == 0 || language == 360)
        language = QLocale::system().language();
    if (language != QLocale::Russian)
        return;
    initAmbrelixResources();
    // The toolkit catalogue goes in first, so the program's, installed later, is asked first for
    // the texts it also translates.
    if (m_toolkitTranslator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_toolkitTranslator);
    if (m_translator.load(":/lang/Ambrelix_ru"))
        QCoreApplication::installTranslator(&m_translator);
}
