/*
 * Checks the platform layer: the timing log lines, qSleep, the fixed answers of the remaining
 * queries, the shared DLL counter removal, and the rc command of the full program. Debug output is
 * captured for the run and cleared by init before each slot, so each slot reads only the lines it
 * caused. sharedDllCounter places a shell script where the removal looks for its tool, derived
 * from windir, and that script records the arguments it receives. commandRc starts the program
 * with logging on and reads the log file it leaves.
 */
#include "core/globals.h"
#include "core/platform.h"
#include "messagecapture.h"
#include "testhelpers.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The registry key that both the logged command and the recorded tool arguments must name.
const QString sharedDllKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

} // namespace

class PlatformTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        messagecapture::start();
    }

    void cleanupTestCase()
    {
        messagecapture::stop();
    }

    void init()
    {
        // QtTest calls init before every test function, and before each data row.
        messagecapture::clear();
    }

    // Runs first: the first numbered stamp is measured against 0.
    void numberedStamps()
    {
        printTime(7);
        qSleep(250);
        printTime(8);
        const QStringList log = messagecapture::lines();
        QCOMPARE(log.size(), 2);
        // A line is the stamp number, the stamp, and a signed difference from the previous stamp.
        const QRegularExpression line("^(\\d+) (\\d+) (-?\\d+)$");
        const auto first = line.match(log.at(0)), second = line.match(log.at(1));
        QVERIFY2(first.hasMatch() && second.hasMatch(), qPrintable(log.join(" | ")));
        QCOMPARE(first.captured(1), QString("7"));
        QCOMPARE(second.captured(1), QString("8"));
        const int stamp1 = first.captured(2).toInt(), stamp2 = second.captured(2).toInt();
        // Stamps stay below 100000, which is why a later stamp can be smaller than an earlier one.
        QVERIFY(stamp1 < 100000 && stamp2 < 100000);
        QCOMPARE(first.captured(3).toInt(), stamp1);
        // Each difference is measured from the previous stamp. For example, 4200 then 4460 gives
        // 260, which is at least the 250 ms slept.
        QCOMPARE(second.captured(3).toInt(), stamp2 - stamp1);
        // After a wrap the difference is negative, which the regular expression allows, and the
        // sleep check is skipped.
        if (stamp2 > stamp1) // the stamp did not wrap in between
            QVERIFY(stamp2 - stamp1 >= 250);
    }

    void labelStamp()
    {
        printTime(QString("going to: /tmp"));
        const QStringList log = messagecapture::lines();
        QCOMPARE(log.size(), 1);
        // The label is printed in quotes, followed by the stamp.
        const auto match = QRegularExpression("^\"going to: /tmp\" (\\d+)$").match(log.at(0));
        QVERIFY2(match.hasMatch(), qPrintable(log.at(0)));
        QVERIFY(match.captured(1).toInt() < 100000);
    }

    void sleeps_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("whole and part seconds") << 1500;
        QTest::newRow("below a second") << 120;
        // A negative time must return at once and must not wait.
        QTest::newRow("negative") << -5;
    }

    void sleeps()
    {
        QFETCH(int, milliseconds);
        QElapsedTimer timer;
        timer.start();
        qSleep(milliseconds);
        // qMax turns -5 into 0, so any elapsed time passes the lower bound.
        QVERIFY(timer.elapsed() >= qMax(0, milliseconds));
        if (milliseconds < 0)
            QVERIFY(timer.elapsed() < 1000);
    }

    void fixedAnswers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("process priority") << QVariant(getProcessPriority()) << QVariant(0u);
        // The answers are computed here in the data function, in order, so this set runs between
        // the two priority reads and must not change the answer.
        setProcessPriority(5);
        QTest::newRow("priority after setting") << QVariant(getProcessPriority()) << QVariant(0u);
        QTest::newRow("control key") << QVariant(isControlPressed()) << QVariant(false);
        QTest::newRow("left button") << QVariant(isLeftButtonPressed()) << QVariant(true);
        QTest::newRow("readable") << QVariant(isReadable("/nonexistent")) << QVariant(true);
        QTest::newRow("writable") << QVariant(isWritable("/nonexistent")) << QVariant(true);
        QTest::newRow("elevated") << QVariant(IsElevated()) << QVariant(false);
        QTest::newRow("file server started") << QVariant(runFileServerElevated()) << QVariant(false);
        // Called between the two elevation rows so the restart row runs after a terminate.
        terminateFileServer();
        QTest::newRow("restarted elevated") << QVariant(restartElevated(QRect(0, 0, 10, 10))) << QVariant(false);
        QTest::newRow("64-bit Windows") << QVariant(Is64BitWindows()) << QVariant(false);
        QTest::newRow("version, no path") << QVariant(getVersionString(QString())) << QVariant("1.7.2");
        QTest::newRow("version, any path") << QVariant(getVersionString("/usr/bin/x")) << QVariant("1.7.2");
    }

    void fixedAnswers()
    {
        QFETCH(QVariant, answer);
        QFETCH(QVariant, expected);
        QCOMPARE(answer, expected);
        // The types must match too: the priority must be an unsigned int, the checks bool, and the
        // version a QString.
        QCOMPARE(answer.type(), expected.type());
    }

    // windir chooses the tool: unset (nothing to start), a silent tool, a tool that complains.
    void sharedDllCounter_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("windir unset") << QString() << "";
        QTest::newRow("tool succeeds") << "exit 0" << "success";
        QTest::newRow("tool complains") << "echo 'no such key' >&2" << "Failure: no such key\n";
    }

    void sharedDllCounter()
    {
        QFETCH(QString, tool);
        QFETCH(QString, outcome);
        // Each row gets its own windir from its tag, with spaces replaced, for example
        // <tmp>/tool_succeeds.
        const QString windir = m_dir.filePath(QTest::currentDataTag()).replace(' ', '_');
        // On this system the backslashes are ordinary characters, so this is one file name inside
        // the temporary folder, and no subfolders are needed.
        const QString toolPath = windir + "\\SysWOW64\\reg.exe";
        const QString argumentsFile = windir + ".args";
        if (tool.isEmpty()) {
            // With windir unset, the logged command uses the bare tool path and no script exists.
            qunsetenv("windir");
        } else {
            QFile script(toolPath);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script writes each argument on its own line to the arguments file, then runs the
            // row's tool command, which sets the exit code and error output.
            script.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n%2\n")
                             .arg(argumentsFile, tool)
                             .toUtf8());
            script.close();
            // Without the owner execute bit, the script could not be started.
            QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
            qputenv("windir", windir.toLocal8Bit());
        }
        // The expected value name below is this path with backslashes and Ambrelix.dll in place of
        // the file name.
        SetApplicationExeName("/opt/ambrelix/bin/Ambrelix");
        const QString library = "\\opt\\ambrelix\\bin\\Ambrelix.dll";
        const QString usedTool = tool.isEmpty() ? QString("\\SysWOW64\\reg.exe") : toolPath;

        removeSharedDllCounter();
        // Unset right away so later rows and slots do not inherit this row's windir.
        qunsetenv("windir");

        const QStringList log = messagecapture::lines();
        // value() gives an empty string for a missing line, so a short log fails on content before
        // the size check.
        QCOMPARE(log.value(0), QString("Removing shared dll counter."));
        QCOMPARE(log.value(1),
                 QString("command %1 DELETE \"%2\" /v \"%3\" /f").arg(usedTool, sharedDllKey, library));
        // The third line is empty with no tool, "success" for a silent tool, or "Failure: "
        // followed by the tool's error output.
        QCOMPARE(log.value(2), outcome);
        QCOMPARE(log.size(), 3);
        if (!tool.isEmpty()) {
            QFile arguments(argumentsFile);
            QVERIFY(arguments.open(QIODevice::ReadOnly));
            // SkipEmptyParts drops the empty part after the final newline. The five items show
            // each argument arrived separately and in this order.
            QCOMPARE(QString::fromUtf8(arguments.readAll()).split('\n', Qt::SkipEmptyParts),
                     (QStringList{"DELETE", sharedDllKey, "/v", library, "/f"}));
        }
    }

    void commandRc()
    {
        QProcessEnvironment env;
        env.insert("AmbrelixLog", "1");
        // This runs the full program with the rc command and AmbrelixLog set to 1.
        const auto result = testhelpers::runAmbrelix({"-c", "rc"}, env);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);

        // The log file is searched for anywhere under XDG_DATA_HOME.
        QDirIterator logs(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")), {"Ambrelix.log"}, QDir::Files,
                          QDirIterator::Subdirectories);
        QVERIFY(logs.hasNext());
        QFile log(logs.next());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromLocal8Bit(log.readAll());
        QVERIFY2(text.contains("Removing shared dll counter."), qPrintable(text));
        // The tool path appears without a windir prefix, the same form as in the windir-unset row.
        QVERIFY(text.contains("command \\SysWOW64\\reg.exe DELETE"));
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
