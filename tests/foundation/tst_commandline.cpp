/*
 * Drives the built program and a copy of run.sh as child processes through testhelpers, then
 * checks exit codes, standard error, output and the per-user settings file they leave behind.
 * Before each test, init removes that settings file, which is located under XDG_CONFIG_HOME, so
 * every run is a first run. The data-driven rows cover rejected options, commands that need a
 * file, exact command dispatch, and how a stored language and the locale variables together pick
 * the language of messages.
 */
#include "testhelpers.h"

#include <QSettings>
#include <QtTest>

namespace {

// Must name the same file the program writes, or init and the InitVersion check below look at the
// wrong file.
QString userSettingsFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Ambrelix/Settings.conf";
}

// Returns false if opening, a short write or the permission change fails, so callers can wrap it
// in QVERIFY.
bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // The && chain stops at the first failing step; owner-execute is added to the existing
    // permissions rather than replacing them.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size()
           && file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Starting without a settings file makes each program run a first run, which the InitVersion
    // check relies on.
    void init() { QFile::remove(userSettingsFile()); }

    // run.sh builds in its checkout and starts the program in the caller's folder. Shown on a
    // copy of the script in a stand-in checkout whose set-up and program only report.
    void runScriptStartsProgramInCallersFolder()
    {
        QTemporaryDir root;
        const QString checkout = root.path() + "/checkout";
        const QString caller = root.path() + "/caller folder";
        // The caller folder's name holds a blank, so run.sh's quoting of paths is exercised as
        // well.
        QVERIFY(QDir().mkpath(checkout + "/scripts") && QDir().mkpath(checkout + "/build") && QDir().mkpath(caller));
        QVERIFY(QFile::copy(testhelpers::testsSourceDir() + "/../run.sh", checkout + "/run.sh"));
        QVERIFY(writeScript(checkout + "/scripts/setup.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/../built\"\n"));
        QVERIFY(writeScript(checkout + "/build/Ambrelix", "#!/bin/sh\npwd -P\nprintf '%s\\n' \"$@\"\n"));

        // run.sh is called by a relative path from the caller folder, so it must find its checkout
        // from its own path, not from the current folder.
        const auto result = testhelpers::runTool("../checkout/run.sh", {"-c", "e", "x y.7z"}, caller);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(QFile::exists(checkout + "/built"));
        // canonicalPath is compared because pwd -P resolves symlinks, which the temporary folder's
        // path may contain.
        QCOMPARE(QString::fromLocal8Bit(result.out), QDir(caller).canonicalPath() + "\n-c\ne\nx y.7z\n");
    }

    void badOptionsExitOneAfterFirstRunSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Each row gives arguments the parser must reject and the text expected on standard error.
        QTest::newRow("unknown option") << QStringList{"--bogus", "x"} << QString("Unknown option 'bogus'");
        QTest::newRow("command without value") << QStringList{"-c"} << QString("Missing value after '-c'");
    }

    void badOptionsExitOneAfterFirstRunSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const auto result = testhelpers::runAmbrelix(arguments);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
        QSettings store(userSettingsFile(), QSettings::IniFormat);
        // InitVersion 1 shows the first-run settings were written even though the arguments were
        // then refused.
        QCOMPARE(store.value("InitVersion").toInt(), 1);
    }

    // Every row that works on P[0] refuses to run without it.
    void jobRowWithoutFileExitsOne_data()
    {
        QTest::addColumn<QString>("command");
        // Each command is given with no file after it.
        for (const char *command : {"a", "as", "xml", "e", "eh", "ed", "em", "em_here", "em_to_archive_dir"})
            QTest::newRow(command) << QString(command);
    }

    void jobRowWithoutFileExitsOne()
    {
        QFETCH(QString, command);
        const auto result = testhelpers::runAmbrelix({"-c", command});
        QCOMPARE(result.exitCode, 1);
        // The message quotes the command back, so %1 is filled with the row's name.
        QVERIFY2(result.err.contains(QString("The command \"%1\" needs a file").arg(command).toUtf8()),
                 result.err.constData());
    }

    void dispatchIsExactAndCaseSensitive_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("lower-case a without file") << QStringList{"-c", "a"} << 1 << QString("needs a file");
        // A missing job file makes the run fail while reading it, which shows "xml" reached its
        // own row; the next row shows the same through --command.
        QTest::newRow("job row") << QStringList{"-c", "xml", "absent.xml"} << 1
                                 << QString("Cannot read the job file \"absent.xml\"");
        QTest::newRow("long option form") << QStringList{"--command", "xml", "absent.xml"} << 1
                                          << QString("Cannot read the job file \"absent.xml\"");
    }

    void dispatchIsExactAndCaseSensitive()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const auto result = testhelpers::runAmbrelix(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
    }

    // The stored language wins; 0 follows the system's language.
    void interfaceLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("russian");
        QTest::newRow("default on a Russian system") << 0 << QString("ru_RU.UTF-8") << true;
        QTest::newRow("dialog default on a Russian system") << 360 << QString("ru_RU.UTF-8") << true;
        QTest::newRow("English on a Russian system") << 31 << QString("ru_RU.UTF-8") << false;
        QTest::newRow("Russian on an English system") << 96 << QString("en_US.UTF-8") << true;
        QTest::newRow("default on an English system") << 0 << QString("en_US.UTF-8") << false;
    }

    void interfaceLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, lang);
        QFETCH(bool, russian);
        {
            QSettings store(userSettingsFile(), QSettings::IniFormat);
            // The inner block ends the QSettings before the child starts, so the value is already
            // in the file.
            store.setValue("DefaultLanguage", language);
        }
        QProcessEnvironment env;
        env.insert("LANG", lang);
        // LC_ALL is set too because it overrides LANG in the C library's locale lookup.
        env.insert("LC_ALL", lang);
        // "-c e" without a file always exits 1 with a fixed message, whose language is then
        // checked.
        const auto result = testhelpers::runAmbrelix({"-c", "e"}, env);
        QCOMPARE(result.exitCode, 1);
        const QString text = QString::fromUtf8(result.err);
        QCOMPARE(text.contains(QString::fromUtf8("Команде «e» нужен файл")), russian);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
