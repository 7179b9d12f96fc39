/*
 * Checks desktop entries with external tools: desktop-file-validate judges each entry's text,
 * xdg-mime reports which entry answers for a type, and update-mime-database builds the installed
 * MIME data. Tool runs go through run or testhelpers with XDG_DATA_DIRS set to a throwaway
 * system-data folder and a neutral desktop name. init removes the user's list and entry and
 * recreates that folder empty before each test. desktopEntryText is checked in process, then
 * through real "-c r" and "-c ur" runs, and finally in an install made with cmake.
 */
#include "core/DesktopEntry.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using testhelpers::ProcessResult;

namespace {

// The exact MimeType list, in order, that the installed entry must carry.
const QStringList defaultTypes{"application/x-7z-compressed", "application/x-bzip2", "application/x-gzip",
                               "application/x-tar",           "application/x-ms-wim", "application/x-xz",
                               "application/zip",             "application/qz",       "application/x-rar-compressed"};

// The line that marks an entry as written by the program itself, which sets it apart from an
// installed or user-made copy.
const QByteArray ownMark = "X-Ambrelix-WrittenByProgram=true";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Returns the text after the first line that starts with "key=", in any group; no such line gives
// a null string. Because '=' must follow the key directly, a longer key never matches.
QString keyValue(const QByteArray &entry, const QByteArray &key)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QString();
}

QString program()
{
    // The canonical path, with links and relative parts resolved, which is what the program's own
    // Exec line is compared against.
    return QFileInfo(AMBRELIX_BIN).canonicalFilePath();
}

// Empty when the tool accepts the entry, else what it says.
QByteArray validationErrors(const QString &path)
{
    // A run that did not finish or that failed returns its exit code and all its output, so the
    // caller's message shows why. A passing run that still prints warnings also counts as having
    // errors.
    const ProcessResult result = testhelpers::runTool("desktop-file-validate", {path});
    if (!result.finished || result.exitCode != 0)
        return "exit code " + QByteArray::number(result.exitCode) + ": " + result.out + result.err;
    return result.out.trimmed();
}

} // namespace

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole object; the system data, the check files and the install
    // prefix all live under it.
    QTemporaryDir m_root;
    // A desktop looks at these as the system's data folders.
    QString systemData() const { return m_root.filePath("system-data"); }
    QString userEntry() const { return QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications/Ambrelix.desktop"); }
    QString systemEntry() const { return systemData() + "/applications/Ambrelix.desktop"; }

    // XDG_DATA_DIRS names only the throwaway folder, so the only system entries any tool can find
    // are those the test writes there.
    QProcessEnvironment desktop() const
    {
        QProcessEnvironment env;
        env.insert("XDG_DATA_DIRS", systemData());
        env.insert("XDG_CURRENT_DESKTOP", "X-Generic");
        return env;
    }

    ProcessResult run(const QString &tool, const QStringList &arguments) const
    {
        // Passes the names of three session variables to runProcess along with desktop(), and
        // allows each run 60000 ms.
        return testhelpers::runProcess(tool, arguments, desktop(), QString(), 60000,
                                       {"KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"});
    }

    QString defaultApplication(const QString &type) const
    {
        // The trimmed output of "xdg-mime query default"; an empty string means no entry answers
        // for the type.
        const ProcessResult result = run("xdg-mime", {"query", "default", type});
        return QString::fromUtf8(result.out).trimmed();
    }

private slots:
    void initTestCase()
    {
        // initTestCase stops the whole case when either tool is missing, so later checks cannot
        // fail for an unrelated reason.
        QVERIFY2(!QStandardPaths::findExecutable("xdg-mime").isEmpty(), "xdg-mime (package xdg-utils) is missing");
        QVERIFY2(!QStandardPaths::findExecutable("desktop-file-validate").isEmpty(),
                 "desktop-file-validate (package desktop-file-utils) is missing");
    }

    void init()
    {
        QFile::remove(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("mimeapps.list"));
        QFile::remove(userEntry());
        // Recreated empty each time, so an entry placed for one row never answers for the next.
        QDir(systemData()).removeRecursively();
        QVERIFY(QDir().mkpath(systemData()));
    }

    // The Exec key runs the program whatever its path holds.
    void execNamesTheProgram_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        // Each row pairs a program path with the Exec value expected for it.
        QTest::newRow("plain") << "/opt/ambrelix/Ambrelix" << "/opt/ambrelix/Ambrelix %F";
        // A blank in the path makes the program put double quotes around it.
        QTest::newRow("blank") << "/opt/my apps/Ambrelix" << "\"/opt/my apps/Ambrelix\" %F";
        // A literal percent sign is doubled, since Exec reads % as the start of a field code.
        QTest::newRow("percent") << "/opt/100%/Ambrelix" << "/opt/100%%/Ambrelix %F";
        // Inside quotes, the quote and the dollar sign each get a backslash, and that backslash is
        // doubled again by the entry's string escaping. The C++ literal doubles every backslash
        // once more.
        QTest::newRow("quote and dollar") << "/opt/a\"b$c/Ambrelix" << "\"/opt/a\\\\\"b\\\\$c/Ambrelix\" %F";
        // One backslash in the path becomes four in the stored value, which is eight in the C++
        // literal.
        QTest::newRow("backslash") << "/opt/a\\b/Ambrelix" << "\"/opt/a\\\\\\\\b/Ambrelix\" %F";
    }

    void execNamesTheProgram()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        // Passing true asks for the program's own text, which must carry ownMark; passing false
        // gives the unmarked text used as the installed preset.
        const QByteArray text = desktopEntryText(path, true);
        QCOMPARE(keyValue(text, "Exec"), exec);
        QVERIFY(text.split('\n').contains(ownMark));
        const QString file = m_root.filePath("check/Ambrelix.desktop");
        // Written to a file only so that desktop-file-validate can read it.
        writeAll(file, text);
        const QByteArray errors = validationErrors(file);
        QVERIFY2(errors.isEmpty(), errors.constData());
    }

    // Where a desktop entry of the name already stands, registering leaves it; where none
    // does, it writes the user's own, and unregistering takes away only that one.
    void registerMakesTheAssociationsOpenSomething_data()
    {
        QTest::addColumn<QString>("presetAt"); // "", "system" or "user"
        QTest::addColumn<QByteArray>("preset");
        // Whether "r" leaves the program's own marked entry at userEntry.
        QTest::addColumn<bool>("ownAfterRegister");
        // Whether any user entry is left after "ur".
        QTest::addColumn<bool>("userEntryAfterUnregister");

        // Unmarked text, as an install would place it, used as the preset in two rows.
        const QByteArray installed = desktopEntryText(program(), false);
        QTest::newRow("none anywhere") << "" << QByteArray() << true << false;
        QTest::newRow("installed in a data folder") << "system" << installed << false << false;
        QTest::newRow("the user's own copy") << "user" << installed << false << true;
        // A marked entry for a path that no longer exists still counts as the program's own: "r"
        // rewrites it for this program, and "ur" removes it.
        QTest::newRow("written for another program")
            << "user" << desktopEntryText("/gone/Ambrelix", true) << true << false;
    }

    void registerMakesTheAssociationsOpenSomething()
    {
        QFETCH(QString, presetAt);
        QFETCH(QByteArray, preset);
        QFETCH(bool, ownAfterRegister);
        QFETCH(bool, userEntryAfterUnregister);
        if (presetAt == "system")
            writeAll(systemEntry(), preset);
        else if (presetAt == "user")
            writeAll(userEntry(), preset);

        ProcessResult result = run(AMBRELIX_BIN, {"-c", "r"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.isEmpty(), result.err.constData());
        // In every row, both types resolve to Ambrelix.desktop.
        QCOMPARE(defaultApplication("application/zip"), QString("Ambrelix.desktop"));
        QCOMPARE(defaultApplication("application/qz"), QString("Ambrelix.desktop"));
        if (ownAfterRegister) {
            const QByteArray entry = readAll(userEntry());
            // The written entry runs the canonical program path with %F for the files.
            QCOMPARE(keyValue(entry, "Exec"), program() + " %F");
            QVERIFY(entry.split('\n').contains(ownMark));
            const QByteArray errors = validationErrors(userEntry());
            QVERIFY2(errors.isEmpty(), errors.constData());
        } else {
            // With a preset in place, "r" writes nothing, so a user entry exists only where the
            // row put one.
            QCOMPARE(QFileInfo::exists(userEntry()), presetAt == "user");
        }
        // Presets the program does not own stay byte for byte.
        if (presetAt == "system")
            QCOMPARE(readAll(systemEntry()), preset);
        else if (presetAt == "user" && !ownAfterRegister)
            QCOMPARE(readAll(userEntry()), preset);

        result = run(AMBRELIX_BIN, {"-c", "ur"});
        QCOMPARE(result.exitCode, 0);
        // "ur" removes only a marked entry; an unmarked user copy stays as it was set.
        QCOMPARE(QFileInfo::exists(userEntry()), userEntryAfterUnregister);
        if (userEntryAfterUnregister)
            QCOMPARE(readAll(userEntry()), preset);
        if (presetAt == "system")
            QCOMPARE(readAll(systemEntry()), preset);
        // A desktop falls back on any entry that lists the type: only with none left is there no answer.
        if (!userEntryAfterUnregister && presetAt != "system")
            QCOMPARE(defaultApplication("application/zip"), QString());
    }

    // "cmake --install" to a prefix gives a desktop all it needs to open archives with the program.
    void installPutsEverythingInPlace()
    {
        const QString prefix = m_root.filePath("prefix");
        // Installs the build tree into a prefix under m_root, so nothing lands on the real system.
        ProcessResult result = testhelpers::runTool(CMAKE_COMMAND_PATH, {"--install", AMBRELIX_BUILD_DIR, "--prefix", prefix});
        QVERIFY2(result.exitCode == 0, result.out + result.err);

        const QString installedProgram = prefix + "/bin/Ambrelix";
        QVERIFY(QFileInfo(installedProgram).isExecutable());
        const QString entryPath = prefix + "/share/applications/Ambrelix.desktop";
        const QByteArray entry = readAll(entryPath);
        const QByteArray errors = validationErrors(entryPath);
        QVERIFY2(errors.isEmpty(), errors.constData());
        QCOMPARE(keyValue(entry, "Exec"), installedProgram + " %F");
        QCOMPARE(keyValue(entry, "MimeType").split(';', Qt::SkipEmptyParts), defaultTypes);
        QVERIFY(!entry.contains(ownMark));
        const QString iconName = keyValue(entry, "Icon");
        for (int size : {32, 64, 128}) {
            // Each hicolor size folder must hold a PNG. The big-endian word at offset 16 is the
            // width field of the PNG header, and it must equal the folder's size.
            const QByteArray icon =
                readAll(QString("%1/share/icons/hicolor/%2x%2/apps/%3.png").arg(prefix).arg(size).arg(iconName));
            QVERIFY2(icon.startsWith("\x89PNG\r\n\x1a\n"), qPrintable(QString::number(size)));
            QCOMPARE(qFromBigEndian<quint32>(icon.constData() + 16), quint32(size));
        }

        QProcessEnvironment installedDesktop = desktop();
        // For these runs, only the prefix's share folder is a system data folder.
        installedDesktop.insert("XDG_DATA_DIRS", prefix + "/share");
        result = testhelpers::runProcess("update-mime-database", {prefix + "/share/mime"}, installedDesktop,
                                         QString(), 60000);
        // The database must build without any message, and its globs2 file must map *.qz to
        // application/qz with weight 50.
        QVERIFY2(result.exitCode == 0 && result.err.isEmpty(), result.err.constData());
        QVERIFY(readAll(prefix + "/share/mime/globs2").split('\n').contains("50:application/qz:*.qz"));

        // The installed entry is the one the associations name: none is written for the user.
        result = testhelpers::runProcess(installedProgram, {"-c", "r"}, installedDesktop, QString(), 60000);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFileInfo::exists(userEntry()));
        result = testhelpers::runProcess("xdg-mime", {"query", "default", "application/x-7z-compressed"},
                                         installedDesktop, QString(), 60000);
        // The installed entry answers for the 7z type.
        QCOMPARE(QString::fromUtf8(result.out).trimmed(), QString("Ambrelix.desktop"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
