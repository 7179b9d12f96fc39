#include "core/Logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool loggingRequested()
{
    return qgetenv("AmbrelixLog") == "1";
}

QString timeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return QString::asprintf("%02d/%02d %02d:%02d:%02d", d.day(), d.month(), t.hour(), t.minute(), t.second());
}

// The log holds the user's file paths, so it is created readable by the owner only.
bool openPrivateAppend(QFile &file)
{
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// The application-data folder may be removed only when it is the program's own folder:
// a direct child of the user's data folder named after the program. The program name
// comes from argv[0], so "." or ".." would otherwise name the data folder or its parent.
bool isOwnApplicationFolder(const QString &folder)
{
    const QString appName = QCoreApplication::applicationName();
    const QString generic = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (appName.isEmpty() || generic.isEmpty())
        return false;
    const QFileInfo own(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    return own.path() == generic && own.fileName() == appName;
}

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

thread_local bool t_inHandler = false;

} // namespace

Logger::State &Logger::state()
{
    static State *s = new State;
    return *s;
}

Logger::Logger(const QString &fileName)
{
    state().m_logFileName = fileName;
    qInstallMessageHandler(&Logger::messageHandler);
}

Logger::~Logger()
{
    qInstallMessageHandler(&dropMessage);
    State &s = state();
    QMutexLocker lock(&s.m_dataMutex);
    s.m_closed = true;
    s.g_logFile.close();
}

// The caller holds the mutex. Empty when the toolkit knows no data folder.
QString Logger::logFilePath(State &s)
{
    if (s.m_appDataFolder.isEmpty()) {
        const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
        if (locations.isEmpty())
            return QString();
        s.m_appDataFolder = locations.first();
    }
    return s.m_appDataFolder + "/Logs/" + s.m_logFileName;
}

QString Logger::getLogFilePath()
{
    State &s = state();
    QMutexLocker lock(&s.m_dataMutex);
    const QString path = logFilePath(s);
    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).path());
    return path;
}

// The caller holds the mutex.
void Logger::openLogFile(State &s)
{
    s.m_openAttempted = true;
    const QString path = logFilePath(s);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return;
    s.g_logFile.setFileName(path);
    openPrivateAppend(s.g_logFile);
}

void Logger::messageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (t_inHandler || !loggingRequested())
        return;
    t_inHandler = true;
    State &s = state();
    {
        QMutexLocker lock(&s.m_dataMutex);
        // Once the application object is gone, the toolkit's services may be gone too.
        if (!s.m_closed && QCoreApplication::instance()) {
            if (!s.m_openAttempted)
                openLogFile(s);
            if (s.g_logFile.isOpen()) {
                QTextStream out(&s.g_logFile);
                out << timeStamp() << ' ' << message << '\n';
                out.flush();
            }
        }
    }
    t_inHandler = false;
}

void Logger::removeLogFolder()
{
    State &s = state();
    QString logPath;
    QString appDataFolder;
    {
        QMutexLocker lock(&s.m_dataMutex);
        s.g_logFile.close();
        // Later lines are lost: the file is not opened again, so the folder stays removed.
        s.m_openAttempted = true;
        logPath = logFilePath(s);
        appDataFolder = s.m_appDataFolder;
    }
    if (logPath.isEmpty())
        return;
    QFile::rename(logPath, QDir::tempPath() + "/b.log");

    if (isOwnApplicationFolder(appDataFolder)) {
        QDir(appDataFolder).removeRecursively();
        return;
    }
    // Not the program's own folder: take away only what the log added.
    QFile::remove(logPath);
    QDir().rmdir(QFileInfo(logPath).path());
}
