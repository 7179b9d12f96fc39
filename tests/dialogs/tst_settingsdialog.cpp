/*
 * Qt Test cases for the settings dialog, each starting from an empty Ambrelix user store, language
 * 31 set through SettingsDialog::setLanguage, and a seeded mimeapps.list under XDG_CONFIG_HOME.
 * The checks cover how the switches and format boxes mirror the store and the list, what closing
 * with the button writes, that Escape keeps only the language, and how the language combo stores
 * its choice and retranslates the form once the posted LanguageChange event is delivered.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "app/settingsdialog.h"
#include "core/FileAssociations.h"
#include "core/settings.h"

namespace {

// Object name, text and key of the ten switches, in the order of the General tab.
const QList<QStringList> switches{
    {"cbContextMenu", "Enable Explorer context menu", "ContextMenuEnabled"},
    {"cbRemoveDuplicates", "Eliminate duplication of the root directory", "RemoveDuplicatesRoot"},
    {"cbRecycleBin", "Move deleted item(s) to trash", "RecycleBin"},
    {"cbUseSecondPanel", "Use another panel directory as target", "UseSecondChannel"},
    {"cbRemoveSourceFiles", "Delete source files when moving with conflicts", "RemoveSourceFiles"},
    {"cbAppendNumberToDirectory", "Append number to suggested path if directory exists", "AppendNumberToDirectory"},
    {"cbListHiddenItems", "List hidden items", "ListHiddenItems"},
    {"cbArchiveHiddenItems", "Archive hidden items", "ArchiveHiddenItems"},
    {"cbRememberLastDir", "Remember last opened path", "ShouldRememberLastDirectory"},
    {"cbDoNotOpenSavedArchives", "Do not open archives on saved paths", "DoNotOpenSavedArchives"},
};

// The mimeapps.list each test starts from: zip lists Ambrelix.desktop next to ark.desktop in both
// sections, 7z lists only Ambrelix.desktop. Tests compare the file byte for byte with this to show
// the dialog left it as it was.
const QByteArray seededList = "[Added Associations]\napplication/zip=Ambrelix.desktop;ark.desktop;\n"
                              "application/x-7z-compressed=Ambrelix.desktop\n"
                              "[Default Applications]\napplication/zip=ark.desktop;Ambrelix.desktop\n";

// The path follows XDG_CONFIG_HOME, so the test run must point that variable at a writable folder;
// an empty variable gives a path relative to the current directory.
QString listPath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("mimeapps.list");
}

QByteArray readList()
{
    QFile file(listPath());
    // An unreadable or missing file yields an empty array, which never equals seededList.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QCheckBox *box(QWidget *dialog, const QString &name)
{
    // Returns null when no checkbox has that object name.
    return dialog->findChild<QCheckBox *>(name);
}

QStringList userKeys()
{
    // Same native user-scope store that init clears; with fallbacks off, allKeys counts only keys
    // in this scope, not system-wide ones.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings");
    store.setFallbacksEnabled(false);
    return store.allKeys();
}

void pressClose(QWidget *dialog)
{
    // A real left click, so the button's clicked handling runs as it would for the user.
    QTest::mouseClick(dialog->findChild<QPushButton *>("pbClose"), Qt::LeftButton);
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function; WriteOnly truncates the list, so edits from an
    // earlier test never leak into the next.
    void init()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings").clear();
        SettingsDialog::setLanguage(31);
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(seededList);
    }

    void boxesShowTheStore()
    {
        // Both keys are written before the dialog is built, so its constructor must read them.
        CSettings::setBoolValue("RecycleBin", true, false);
        CSettings::setBoolValue("ArchiveHiddenItems", true, false);
        SettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Settings"));
        for (const QStringList &row : switches) {
            QCheckBox *check = box(&dialog, row[0]);
            QVERIFY2(check, qPrintable(row[0]));
            QCOMPARE(check->text(), row[1]);
            // Only these two boxes are checked; every other key is absent after init's clear.
            QCOMPARE(check->isChecked(), row[2] == "RecycleBin" || row[2] == "ArchiveHiddenItems");
        }
        // Boxes are numbered by format index, with gaps: 8 to 10 have no box. Only 7z (0) and zip
        // (6) are checked, the two types the seeded list names Ambrelix.desktop for.
        const QList<QPair<int, QString>> associations{{0, "7z"}, {1, "bz2"}, {2, "gz"}, {3, "tar"}, {4, "wim"},
                                                      {5, "xz"}, {6, "zip"}, {7, "qz"}, {11, "rar"}};
        // Counting every cbAssociations child proves there are no boxes beyond these nine.
        QCOMPARE(dialog.findChildren<QCheckBox *>(QRegularExpression("^cbAssociations")).size(), associations.size());
        for (const auto &format : associations) {
            QCheckBox *check = box(&dialog, "cbAssociations" + QString::number(format.first));
            QVERIFY(check);
            QCOMPARE(check->text(), format.second);
            QCOMPARE(check->property("format_index").toInt(), format.first);
            QCOMPARE(check->isChecked(), format.first == 0 || format.first == 6);
        }
    }

    void closeWithoutChangesKeepsTheList()
    {
        CSettings::setBoolValue("RemoveSourceFiles", true, false);
        SettingsDialog dialog;
        dialog.show();
        pressClose(&dialog);
        QVERIFY(!dialog.isVisible());
        // Closing stores all ten switches, unchanged ones included, so the store holds exactly ten
        // keys and only RemoveSourceFiles is true.
        QCOMPARE(userKeys().size(), switches.size());
        for (const QStringList &row : switches)
            QCOMPARE(CSettings::getValue(row[2], false).toBool(), row[2] == "RemoveSourceFiles");
        QCOMPARE(readList(), seededList);
    }

    void uncheckingZipRemovesOnlyOurZipEntries()
    {
        SettingsDialog dialog;
        dialog.show();
        box(&dialog, "cbAssociations6")->setChecked(false);
        pressClose(&dialog);
        // Only Ambrelix.desktop leaves both zip lines; ark.desktop and its trailing ";" stay, and
        // the 7z line is untouched.
        QCOMPARE(readList(), QByteArray("[Added Associations]\napplication/zip=ark.desktop;\n"
                                        "application/x-7z-compressed=Ambrelix.desktop\n"
                                        "[Default Applications]\napplication/zip=ark.desktop\n"));
    }

    void escapeStoresOnlyTheLanguage()
    {
        SettingsDialog dialog;
        dialog.show();
        // Waits for the window to be shown so the Escape key event reaches it.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        box(&dialog, "cbRecycleBin")->setChecked(true);
        box(&dialog, "cbAssociations0")->setChecked(false);
        auto *language = dialog.findChild<QComboBox *>("cbChangeLanguage");
        // A language choice is stored at once, so it survives the Escape that discards the box
        // changes.
        language->setCurrentIndex(language->findData(31));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        // The checkbox changes were not stored and the list is unchanged, so Escape discards
        // everything but the language.
        QCOMPARE(userKeys(), QStringList{"DefaultLanguage"});
        QCOMPARE(CSettings::getIntValue("DefaultLanguage"), qint64(31));
        QCOMPARE(readList(), seededList);
    }

    void languageTable()
    {
        // With 0 stored the combo opens on its Default entry.
        CSettings::setIntValue("DefaultLanguage", 0);
        SettingsDialog dialog;
        auto *language = dialog.findChild<QComboBox *>("cbChangeLanguage");
        QCOMPARE(language->count(), 3);
        QCOMPARE(language->currentText(), QString("Default"));
        QCOMPARE(language->itemData(1).toInt(), 31);
        QCOMPARE(language->itemText(1), QString("English"));
        QCOMPARE(language->itemText(2), QString::fromUtf8("Русский"));

        auto *trash = dialog.findChild<QLineEdit *>("lineEditMoveToTrash");
        // NativeText makes the expected strings follow the platform's own key names.
        const QString ctrlD = QKeySequence(Qt::CTRL | Qt::Key_D).toString(QKeySequence::NativeText);
        const QString del = QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText);
        QCOMPARE(trash->text(), ctrlD + " or " + del);
        QCOMPARE(dialog.findChild<QLineEdit *>("lineEditCreateFolder")->text(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N).toString(QKeySequence::NativeText));

        language->setCurrentIndex(2);
        // Choosing index 2 writes 96 immediately, before any retranslation.
        QCOMPARE(CSettings::getIntValue("DefaultLanguage"), qint64(96));
        // The form is translated again when the posted language change arrives.
        QCoreApplication::sendPostedEvents(&dialog, QEvent::LanguageChange);
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Настройки"));
        QCOMPARE(box(&dialog, "cbRecycleBin")->text(), QString::fromUtf8("Перемещать удаляемые объекты в корзину"));
        // The key names come from the program's translation too.
        QCOMPARE(trash->text(), QString::fromUtf8("Ctrl+D или Удаление"));
        QCOMPARE(language->itemText(0), QString::fromUtf8("По умолчанию"));

        // The test's system locale is English, so "Default" removes the translation.
        language->setCurrentIndex(0);
        // Choosing Default stores 360 rather than 0.
        QCOMPARE(CSettings::getIntValue("DefaultLanguage"), qint64(360));
        QCoreApplication::sendPostedEvents(&dialog, QEvent::LanguageChange);
        QCOMPARE(dialog.windowTitle(), QString("Settings"));
        QCOMPARE(language->itemText(0), QString("Default"));
    }
};

// Creates the application and runs every slot; the moc include is needed because Q_OBJECT sits in
// this .cpp.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
