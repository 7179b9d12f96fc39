// The window rows of the command line, run from outside as a user starts the program on a
// screen (a virtual X server of the test's own): each keeps the window open until it is ended
// and stores where its panels are.

#include "../archivemodel/archivemodelfixture.h"
#include "testhelpers.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString userSettingsFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Ambrelix/Settings.conf";
}

QVariant storedValue(const QString &key)
{
    return QSettings(userSettingsFile(), QSettings::IniFormat).value(key);
}

// A virtual X server on a display number that it picks itself among the free ones.
class VirtualScreen
{
public:
    ~VirtualScreen()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    // The display name, empty when no server could be started.
    QString start()
    {
        m_server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!m_server.waitForStarted())
            return QString();
        // The number arrives as one line once the server takes connections.
        while (!m_server.canReadLine() && m_server.waitForReadyRead(30000)) {
        }
        const QByteArray number = m_server.readLine().trimmed();
        return number.isEmpty() ? QString() : QLatin1Char(':') + QString::fromLatin1(number);
    }

private:
    QProcess m_server;
};

} // namespace

class TestWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { QFile::remove(userSettingsFile()); }
    void windowRowsKeepRunning_data();
    void windowRowsKeepRunning();

private:
    QString path(const QString &name) const { return m_folder.path() + QLatin1Char('/') + name; }
    QTemporaryDir m_folder;
    VirtualScreen m_screen;
    QString m_display;
};

void TestWindowCommands::initTestCase()
{
    QVERIFY(m_folder.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("needs Xvfb: on a platform that shows nothing the window commands refuse to run");
    m_display = m_screen.start();
    QVERIFY2(!m_display.isEmpty(), "no virtual X server could be started");
    QVERIFY(QDir().mkpath(path("saved")));
    QVERIFY(QDir().mkpath(path("work/given")));
    QVERIFY(archivemodelfixture::writeZip(path("a.zip"), {"sub/x.txt"}));
}

// Arguments and the expected Path/0 use %1 for the test folder and "~" for the home folder;
// the program runs in %1/work with %1/saved stored for panel 0.
void TestWindowCommands::windowRowsKeepRunning_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    QTest::newRow("o on a folder inside a zip") << QStringList{"-c", "o", "%1/a.zip/sub"} << "%1/a.zip/sub";
    QTest::newRow("t") << QStringList{"-c", "t"} << "%1/saved";
    QTest::newRow("o alone") << QStringList{"-c", "o"} << "%1/saved";
    QTest::newRow("bare folder") << QStringList{"%1/work/given"} << "%1/work/given";
    QTest::newRow("relative folder") << QStringList{"given"} << "%1/work/given";
    QTest::newRow("no arguments") << QStringList() << "%1/saved";
    QTest::newRow("upper-case A is no command: the window on the last argument") << QStringList{"-c", "A", "nothing"} << "~";
}

void TestWindowCommands::windowRowsKeepRunning()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), m_folder.path());
    shown = shown == QLatin1String("~") ? QDir::homePath() : shown.replace(QLatin1String("%1"), m_folder.path());
    {
        QSettings store(userSettingsFile(), QSettings::IniFormat);
        store.setValue("Path/0", path("saved"));
        store.setValue("CurrentPanel", 1);
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(path("work"));
    program.start(QStringLiteral(AMBRELIX_BIN), arguments);
    QVERIFY(program.waitForStarted());
    // The window stores panel 0's folder once it shows it; until then the stored text may be
    // the one written above.
    const auto settled = [&]() {
        return storedValue("Path/0").toString() == shown && storedValue("CurrentPanel").toInt() == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled() || program.state() == QProcess::NotRunning, 20000);
    QVERIFY2(program.state() == QProcess::Running,
             qPrintable(QString("exit code %1: %2").arg(program.exitCode()).arg(QString(program.readAllStandardError()))));
    QVERIFY(storedValue("ViewPath").toBool());
    program.kill();
    program.waitForFinished();
}

QTEST_GUILESS_MAIN(TestWindowCommands)
#include "tst_windowcommands.moc"
