/*
 * Exercises the Windows registry editors for the .zip row: each test sets RegistryKey values,
 * calls an editor and reads the keys back. initTestCase sets the program path and moves into an
 * empty temporary working folder, and cleanupTestCase fails if any file appeared there.
 */
#include "core/globals.h"
#include "core/RegistryUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const ZipFormatInfo &zipRow()
{
    // Row 6 of SupportedFormats, the .zip row that every test hands to the editors.
    return SupportedFormats[6];
}

const QString openWithList =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zip\\OpenWithList";

} // namespace

// The Windows editors run here against keys that live in memory: no file may appear.
class TestRegistryUtils : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_workingDir;

private slots:
    void initTestCase()
    {
        // The command and icon values expected in programKeys come from this path.
        SetApplicationExeName("/opt/ambrelix/Ambrelix");
        QVERIFY(QDir::setCurrent(m_workingDir.path()));
    }

    void cleanupTestCase()
    {
        QCOMPARE(QDir(m_workingDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    void macrosAndRoots()
    {
        // true selects the machine root, false the user's root.
        QCOMPARE(GetRegisterPath(true), QString("HKEY_LOCAL_MACHINE"));
        QCOMPARE(GetRegisterPath(false), QString("HKEY_CURRENT_USER"));
        const QString expanded = ExpandRegistryMacroses("$APPNAME$|$PATH$|$CLSID$");
        // Only the start is compared, because the rest of $CLSID$'s value after '{' is not fixed
        // by the test.
        QVERIFY(expanded.startsWith("Ambrelix|" + ThisDllDirPath() + "|{"));
    }

    void defaultHandlerIsSetAndRemovedOnlyWhenOurs()
    {
        const QString key = "HKEY_CURRENT_USER\\Software\\Classes\\.zip";
        editDefaultHandlerForExtension_Windows(false, zipRow(), true);
        QCOMPARE(RegistryKey(key).value("Default").toString(), QString("Ambrelix.zip"));
        editDefaultHandlerForExtension_Windows(false, zipRow(), false);
        // Removing our own handler leaves the key with no values at all.
        QVERIFY(RegistryKey(key).values().isEmpty());

        RegistryKey(key).setValue("Default", "Other.zip");
        // A foreign handler survives removal, while Ambrelix64.zip counts as ours and is removed.
        editDefaultHandlerForExtension_Windows(false, zipRow(), false);
        QCOMPARE(RegistryKey(key).value("Default").toString(), QString("Other.zip"));
        RegistryKey(key).setValue("Default", "Ambrelix64.zip");
        editDefaultHandlerForExtension_Windows(false, zipRow(), false);
        QVERIFY(RegistryKey(key).values().isEmpty());
    }

    void openWithListTakesOneLetter()
    {
        RegistryKey(openWithList).setValue("a", "other.exe");
        RegistryKey(openWithList).setValue("MRUList", "a");
        // Called twice: our entry takes the next free letter, b, only once, and is put first in
        // MRUList.
        editExplorer_OpenWithList(false, zipRow(), true);
        editExplorer_OpenWithList(false, zipRow(), true);
        QCOMPARE(RegistryKey(openWithList).value("b").toString(), QString("Ambrelix"));
        QCOMPARE(RegistryKey(openWithList).value("MRUList").toString(), QString("ba"));
        // Removal deletes our letter and keeps the foreign one.
        editExplorer_OpenWithList(false, zipRow(), false);
        QVERIFY(!RegistryKey(openWithList).value("b").isValid());
        QCOMPARE(RegistryKey(openWithList).value("a").toString(), QString("other.exe"));
    }

    void programKeys()
    {
        const QString classes = "HKEY_LOCAL_MACHINE\\Software\\Classes\\Ambrelix.zip";
        edit_ShellOpenCommand(zipRow(), true, true);
        edit_DefaultIcon(zipRow(), true, true);
        edit_ReadableFileName(zipRow(), true, true);
        // The open command quotes the program path and passes the file as "%1".
        QCOMPARE(RegistryKey(classes + "\\shell\\open\\command\\").value("Default").toString(),
                 QString("\"/opt/ambrelix/Ambrelix\" \"%1\""));
        QCOMPARE(RegistryKey(classes + "\\DefaultIcon\\").value("Default").toString(),
                 QString("\"/opt/ambrelix/ExplorerFileIcon.ico\""));
        QCOMPARE(RegistryKey(classes).value("Default").toString(), QString(" Archive Ambrelix"));
        // Clearing the readable name leaves the class key without values.
        edit_ReadableFileName(zipRow(), false, true);
        QVERIFY(RegistryKey(classes).values().isEmpty());

        const QString progids = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                                "FileExts\\.zip\\OpenWithProgids";
        RegistryKey(progids).setValue("Ambrelix.zip", QString());
        RegistryKey(progids).setValue("Ambrelix64.zip", QString());
        RegistryKey(progids).setValue("Other.zip", QString());
        // Both of our progids, Ambrelix.zip and Ambrelix64.zip, are removed; the foreign one
        // stays.
        removeExplorer_OpenWithProgids(false, zipRow());
        QCOMPARE(RegistryKey(progids).values().keys(), QStringList{"Other.zip"});
    }
};

QTEST_GUILESS_MAIN(TestRegistryUtils)
#include "tst_registryutils.moc"
