/*
 * Runs the built program with "-c r" and "-c ur" as a child process and checks what it leaves
 * behind: the user's mimeapps.list, the globalRegistered flag in the system-scope settings store,
 * and the desktop entry. Before each slot, init removes the list and the system store file and
 * clears the user store, so every test starts with no associations and no flag. Helpers read and
 * write whole files, pick one type's entries out of a list section, and start the program either
 * directly or through setpriv as user and group 65534, with folders that nobodysHome prepares.
 * Several tests mix child runs with in-process calls such as CSettings and the *_local functions,
 * which read the same files, so the order of runs and checks matters.
 */
#include "core/FileAssociations.h"
#include "core/settings.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using testhelpers::ProcessResult;
using testhelpers::runAmbrelix;

namespace {

// The nine MIME types that must each list Ambrelix.desktop first under both headers after
// registration.
const QStringList defaultTypes{"application/x-7z-compressed", "application/x-bzip2", "application/x-gzip",
                               "application/x-tar",           "application/x-ms-wim", "application/x-xz",
                               "application/zip",             "application/qz",       "application/x-rar-compressed"};

// A list that holds other programs' entries. Registration must put its own entry in front of the
// foreign one for zip and x-tar and keep the text/plain line as it is. Unregistration must give
// back this exact text.
const QByteArray seededList = "[Added Associations]\napplication/zip=ark.desktop;\ntext/plain=gedit.desktop\n"
                              "[Default Applications]\napplication/x-tar=ark.desktop\n";

QString listPath()
{
    // Follows the test process's own XDG_CONFIG_HOME, which is the folder checked in every test
    // that passes no override.
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("mimeapps.list");
}

QString systemStorePath()
{
    // Only asks QSettings where the system-scope native store for "Ambrelix"/"Settings" lives.
    // init deletes that file, and registerLeavesTheFlagWhereItMay derives the system config folder
    // from its path.
    return QSettings(QSettings::NativeFormat, QSettings::SystemScope, "Ambrelix", "Settings").fileName();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file and an unreadable one both read as an empty array, so a comparison cannot
    // tell them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A failing QVERIFY returns only from this void helper: the failure is recorded, but the
    // caller keeps running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The entries listed for a type under a header, in order.
QStringList entriesUnder(const QByteArray &text, const QString &header, const QString &type)
{
    // Holds the last header line seen. The first line under the wanted header that starts with the
    // type followed directly by '=' gives the answer, split on ';' with empty pieces dropped.
    // Example: "application/zip=Ambrelix.desktop;ark.desktop;" gives two entries. Because '=' must
    // follow at once, application/x-xz-compressed-tar never matches application/x-xz.
    QString section;
    for (const QString &line : QString::fromUtf8(text).split('\n')) {
        if (line.startsWith('['))
            section = line;
        else if (section == header && line.startsWith(type + '='))
            return line.mid(type.size() + 1).split(';', Qt::SkipEmptyParts);
    }
    // No matching header or line gives an empty list, so value(0) in the caller yields an empty
    // string.
    return {};
}

// A start that runs no command of its own: "eh" without an archive only complains.
void ordinaryStart()
{
    const ProcessResult result = runAmbrelix({"-c", "eh"});
    // A run must finish and exit with 1, so a crash or a hang fails the test instead of passing
    // quietly.
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
}

ProcessResult runAsNobody(const QStringList &arguments, const QProcessEnvironment &extra)
{
    // setpriv sets the real and effective user and group to 65534 and clears the supplementary
    // groups before it starts the program. The program's arguments follow its path, and the run is
    // limited to 30000 ms.
    return testhelpers::runProcess("setpriv",
                                   QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", AMBRELIX_BIN}
                                       + arguments,
                                   extra, QString(), 30000);
}

// A home, configuration, data, runtime and temporary folder that user 65534 may write.
QProcessEnvironment nobodysHome(const QString &folder)
{
    QProcessEnvironment environment;
    // The empty name prepares the base folder itself, so user 65534 can reach the folders below
    // it. /sysconfig is created but not exported here; the "open" row of
    // registerLeavesTheFlagWhereItMay points XDG_CONFIG_DIRS at it.
    const QStringList names{"", "/home", "/config", "/data", "/runtime", "/tmp", "/sysconfig"};
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder + name);
        // Each folder is given to 65534. The runtime folder gets 0700, as XDG_RUNTIME_DIR must be
        // private to its owner, and the others get 0755. Any failure stops the whole run with
        // qFatal, because later checks would mean nothing without these folders.
        if (!QDir().mkpath(folder + name) || ::chown(path.constData(), 65534, 65534) != 0
            || ::chmod(path.constData(), name == "/runtime" ? 0700 : 0755) != 0)
            qFatal("cannot prepare %s for user 65534", path.constData());
    }
    environment.insert("HOME", folder + "/home");
    environment.insert("XDG_CONFIG_HOME", folder + "/config");
    environment.insert("XDG_DATA_HOME", folder + "/data");
    environment.insert("XDG_RUNTIME_DIR", folder + "/runtime");
    environment.insert("TMPDIR", folder + "/tmp");
    return environment;
}

} // namespace

class TestAssociationCommands : public QObject
{
    Q_OBJECT

private slots:
    // Clears the user's list, the system store file and the user-scope store, so each slot starts
    // unregistered and without the flag.
    void init()
    {
        QFile::remove(listPath());
        QFile::remove(systemStorePath());
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings").clear();
    }

    void registerReachesEveryTypeAndTheNextStart()
    {
        writeAll(listPath(), seededList);
        // Registration runs in a child process; it must exit with 0 and print nothing on stderr.
        const ProcessResult result = runAmbrelix({"-c", "r"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.isEmpty(), result.err.constData());

        const QByteArray text = readAll(listPath());
        // Every default type leads with Ambrelix.desktop under both headers, including the types
        // the seeded text did not mention.
        for (const QString &header : {"[Added Associations]", "[Default Applications]"}) {
            for (const QString &type : defaultTypes)
                QCOMPARE(entriesUnder(text, header, type).value(0), QString("Ambrelix.desktop"));
        }
        // Foreign entries that were already there stay, placed after ours.
        QCOMPARE(entriesUnder(text, "[Added Associations]", "application/zip"),
                 (QStringList{"Ambrelix.desktop", "ark.desktop"}));
        QCOMPARE(entriesUnder(text, "[Default Applications]", "application/x-tar"),
                 (QStringList{"Ambrelix.desktop", "ark.desktop"}));
        // The line for an unrelated type survives untouched, with the line feeds on both sides of
        // it.
        QVERIFY(text.contains("\ntext/plain=gedit.desktop\n"));
        QVERIFY(CSettings::getBoolValue("globalRegistered", true));

        // The first start after the registration registers for this user, once.
        QVERIFY(UnregisterExtensions_local());
        // A snapshot taken before the starts, used to prove that later starts never rewrite the
        // system store.
        const QByteArray systemStore = readAll(systemStorePath());
        ordinaryStart();
        // That start restored this user's associations: 13 ids read back from the list.
        QCOMPARE(GetRegisteredExtensions_local().size(), 13);

        // The user's later choice survives the following starts.
        QVERIFY(editDefaultHandlerForExtensions({{6, false}}, false));
        // Two more starts: if the one-time registration ran again, it would put id 6 back.
        ordinaryStart();
        ordinaryStart();
        QVERIFY(!GetRegisteredExtensions_local().contains(6));
        // Only zip was dropped; the other ids remain.
        QVERIFY(GetRegisteredExtensions_local().contains(0));
        // The starts leave the system store byte for byte as it was.
        QCOMPARE(readAll(systemStorePath()), systemStore);
    }

    void unregisterKeepsForeignLinesAndMovesTheLog()
    {
        writeAll(listPath(), seededList);
        // Registers every id in process first, so "ur" finds entries of its own next to the
        // foreign ones.
        QVERIFY(SetRegisteredExtensions_local(getListOfExtensionsToRegister()));
        QTemporaryDir workingDir;
        QProcessEnvironment logging;
        // The variable switches on logging. The log file b.log must appear in the temporary
        // folder, not in the working folder.
        logging.insert("AmbrelixLog", "1");

        // Runs from an empty temporary working folder, so any file the program drops there shows
        // up in the listing below.
        const ProcessResult result =
            testhelpers::runProcess(AMBRELIX_BIN, {"-c", "ur"}, logging, workingDir.path(), 30000);
        QCOMPARE(result.exitCode, 0);
        // Unregistering gives back exactly the seeded text.
        QCOMPARE(readAll(listPath()), seededList);
        QVERIFY(QFileInfo(QDir::tempPath() + "/b.log").isFile());
        QCOMPARE(QDir(workingDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // "ur" run where "r" was run ends the pending registration: another user's next start
    // writes neither a list nor a desktop entry.
    void unregisterEndsSystemWideRegistration()
    {
        QCOMPARE(runAmbrelix({"-c", "r"}).exitCode, 0);
        QVERIFY(CSettings::getBoolValue("globalRegistered", true));
        // "ur" must clear the flag that "r" set.
        QCOMPARE(runAmbrelix({"-c", "ur"}).exitCode, 0);
        QVERIFY(!CSettings::getBoolValue("globalRegistered", true));

        QTemporaryDir otherUser;
        QProcessEnvironment other;
        // A second user is imitated with a fresh HOME and fresh XDG folders. The system store is
        // not redirected, so this start sees the flag that "ur" left.
        other.insert("HOME", otherUser.path());
        other.insert("XDG_CONFIG_HOME", otherUser.filePath("config"));
        other.insert("XDG_DATA_HOME", otherUser.filePath("data"));
        const ProcessResult result = runAmbrelix({"-c", "eh"}, other);
        QCOMPARE(result.exitCode, 1);
        // With the flag off, this start writes neither a list nor a desktop entry for the other
        // user.
        QVERIFY(!QFileInfo::exists(otherUser.filePath("config/mimeapps.list")));
        QVERIFY(!QFileInfo::exists(otherUser.filePath("data/applications/Ambrelix.desktop")));
    }

    // A list that links to a missing file in missing folders is not followed anywhere.
    void listLinkedToNothingIsLeftAlone_data()
    {
        QTest::addColumn<QString>("command");
        // Both rows run a command against the same dangling link.
        QTest::newRow("register") << "r";
        QTest::newRow("unregister") << "ur";
    }

    void listLinkedToNothingIsLeftAlone()
    {
        QFETCH(QString, command);
        QTemporaryDir elsewhere;
        // The target lies in folders that do not exist, so writing through the link would mean
        // creating them.
        const QString target = elsewhere.filePath("missing/folders/mimeapps.list");
        QVERIFY(QFile::link(target, listPath()));
        const QString entry = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications/Ambrelix.desktop");
        // The desktop entry is removed first, so the last check shows whether the command wrote
        // one.
        QFile::remove(entry);

        const ProcessResult result = runAmbrelix({"-c", command});
        // Both commands exit with 1 and name the missing target on stderr.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QFile::encodeName(target)) && result.err.contains("does not exist"),
                 result.err.constData());
        // No folder was made along the target's path, and the list is still a link rather than a
        // new file.
        QVERIFY(!QFileInfo::exists(elsewhere.filePath("missing")));
        QVERIFY(QFileInfo(listPath()).isSymLink());
        // Even "r" leaves the flag unset when the list cannot be written.
        QVERIFY(!CSettings::getBoolValue("globalRegistered", true));
        QVERIFY(!QFileInfo::exists(entry));
    }

    // Failures to write are told on stderr and in the exit code; what could not be written stays.
    void writeFailuresEndInExitCodeOne()
    {
        // The parent of HOME gets 0711, so user 65534 can pass through it to the folders below
        // without being able to list it.
        const QString root = QFileInfo(QDir::homePath()).path();
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0711), 0);
        // This folder and its list are created by the test's own user, not by 65534.
        const QString locked = root + "/locked-config";
        QVERIFY(QDir().mkpath(locked));
        // The list already holds our entry, so "ur" must try to write.
        writeAll(locked + "/mimeapps.list", "[Added Associations]\napplication/zip=Ambrelix.desktop;ark.desktop\n");
        const QByteArray before = readAll(locked + "/mimeapps.list");
        QProcessEnvironment lockedList;
        lockedList.insert("XDG_CONFIG_HOME", locked);

        // Only XDG_CONFIG_HOME is given. The failure must be reported on stderr naming
        // mimeapps.list, and the file must stay as it was.
        const ProcessResult result = runAsNobody({"-c", "ur"}, lockedList);
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.err.contains("mimeapps.list"));
        QCOMPARE(readAll(locked + "/mimeapps.list"), before);
    }

    // "r" registers for whoever runs it; the flag that reaches every user is written, and its
    // failure told, only where the system-wide settings may be written.
    void registerLeavesTheFlagWhereItMay_data()
    {
        // asNobody chooses between setpriv and a direct run, and systemFolder chooses the
        // XDG_CONFIG_DIRS the program sees. The last two columns give the expected exit code and
        // whether the flag lands in that folder's store.
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<QString>("systemFolder");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("flagWritten");
        QTest::newRow("ordinary user, system-wide settings closed") << true << "closed" << 0 << false;
        QTest::newRow("ordinary user, system-wide settings open to them") << true << "open" << 0 << true;
        QTest::newRow("root, system-wide settings cannot be made") << false << "impossible" << 1 << false;
    }

    void registerLeavesTheFlagWhereItMay()
    {
        QFETCH(bool, asNobody);
        QFETCH(QString, systemFolder);
        QFETCH(int, exitCode);
        QFETCH(bool, flagWritten);
        const QString root = QFileInfo(QDir::homePath()).path();
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0711), 0);
        const QString ownFolder = root + "/nobody-" + systemFolder;
        QProcessEnvironment environment = asNobody ? nobodysHome(ownFolder) : QProcessEnvironment();
        // Takes the folder of the real system store and strips the trailing "/Ambrelix". Example:
        // a store at X/Ambrelix/Settings.conf gives X.
        QString systemConfig = QFileInfo(systemStorePath()).path();
        systemConfig.chop(QStringLiteral("/Ambrelix").size());
        // "closed" keeps that real folder. "open" uses the sysconfig folder that nobodysHome gave
        // to 65534. "impossible" places the folder under a plain file, so it cannot be created
        // even by root.
        if (systemFolder == "open") {
            systemConfig = ownFolder + "/sysconfig";
        } else if (systemFolder == "impossible") {
            writeAll(root + "/not-a-folder", "");
            systemConfig = root + "/not-a-folder/xdg";
        }
        environment.insert("XDG_CONFIG_DIRS", systemConfig);
        // The list is written under the run's XDG_CONFIG_HOME: nobodysHome's config folder for
        // 65534, otherwise the test's own folder.
        const QString userConfig = environment.value("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));

        const ProcessResult result = asNobody ? runAsNobody({"-c", "r"}, environment)
                                              : runAmbrelix({"-c", "r"}, environment);
        // Only the "impossible" row fails, with exactly that one message. The ordinary user gets
        // exit code 0 and an empty stderr even when the flag is not written.
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode == 0)
            QVERIFY2(result.err.isEmpty(), result.err.constData());
        else
            QVERIFY2(result.err == "The system-wide settings could not be written.\n", result.err.constData());
        // In every row the user's own list is written, with Ambrelix.desktop as the only zip
        // default.
        QCOMPARE(entriesUnder(readAll(userConfig + "/mimeapps.list"), "[Default Applications]", "application/zip"),
                 QStringList{"Ambrelix.desktop"});
        const QString store = systemConfig + "/Ambrelix/Settings.conf";
        // Reads the store as an INI file; a missing file or a missing key reads as false.
        QCOMPARE(QSettings(store, QSettings::IniFormat).value("globalRegistered").toBool(), flagWritten);
        // When the flag is not written, not even an empty store file may be left behind.
        if (!flagWritten)
            QVERIFY(!QFileInfo::exists(store));
    }
};

QTEST_GUILESS_MAIN(TestAssociationCommands)
#include "tst_associationcommands.moc"
