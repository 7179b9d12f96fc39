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

// The application-data folder may be removed only when it is the program's own folder.
bool isOwnApplicationFolder(const QString &folder)
{
    const QString appName = QCoreApplication::applicationName();
    if (appName.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (info.fileName() != appName)
        return false;
    const QString generic = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return !generic.isEmpty() && QDir::cleanPath(info.absolutePath()) == generic;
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

QString Logger::getLogFilePath()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    const QString appData = locations.isEmpty() ? QString() : locations.first();
    QDir().mkdir(appData);
    const QString logs = appData + "/Logs";
    QDir().mkdir(logs);
    return logs + "/" + state().m_logFileName;
}

void Logger::messageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (t_inHandler || !loggingRequested())
        return;
    t_inHandler = true;
    const QString path = getLogFilePath();
    State &s = state();
    {
        QMutexLocker lock(&s.m_dataMutex);
        if (!s.m_openAttempted) {
            s.m_openAttempted = true;
            s.g_logFile.setFileName(path);
            openPrivateAppend(s.g_logFile);
        }
        if (s.g_logFile.isOpen()) {
            QTextStream out(&s.g_logFile);
            out << timeStamp() << ' ' << message << '\n';
            out.flush();
        }
    }
    t_inHandler = false;
}

void Logger::removeLogFolder()
{
    State &s = state();
    {
        QMutexLocker lock(&s.m_dataMutex);
        s.g_logFile.close();
    }
    const QString logPath = getLogFilePath();
    QFile::rename(logPath, QDir::tempPath() + "/b.log");

    const QString logsFolder = QFileInfo(logPath).absolutePath();
    const QString appDataFolder = QFileInfo(logsFolder).absolutePath();
    if (isOwnApplicationFolder(appDataFolder))
        QDir(appDataFolder).removeRecursively();
    else
        QDir(logsFolder).removeRecursively();
}
