/*
 * Answers the platform questions with fixed values and does the few real actions with POSIX and Qt
 * calls. removeSharedDllCounter builds the registry tool's path from windir and the library's path
 * from the executable's folder. It then runs the tool synchronously, allowing thirty seconds to
 * start and thirty to finish.
 */
#include "core/platform.h"

#include "core/globals.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <ctime>

namespace {

const int registryToolTimeoutMs = 30000;

int rollingStamp()
{
    // Milliseconds since the epoch, modulo 100000, so the stamp repeats every 100 seconds; only
    // differences between nearby stamps mean anything.
    return int(QDateTime::currentMSecsSinceEpoch() % 100000);
}

QString registryToolPath()
{
    const QString windows = QString::fromLocal8Bit(qgetenv("windir"));
    return windows + (Is64BitWindows() ? QStringLiteral("\\system32\\reg.exe") : QStringLiteral("\\SysWOW64\\reg.exe"));
}

QString sharedLibraryPath()
{
    QString path = QFileInfo(ApplicationExeName()).path() + QStringLiteral("/Ambrelix.dll");
    // Backslashes, because the path is handed to the registry tool as a value name.
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

unsigned int getProcessPriority()
{
    return 0;
}

void setProcessPriority(unsigned int priority)
{
    Q_UNUSED(priority)
}

bool isControlPressed()
{
    return false;
}

bool isLeftButtonPressed()
{
    return true;
}

bool isReadable(const QString &path)
{
    Q_UNUSED(path)
    return true;
}

bool isWritable(const QString &path)
{
    Q_UNUSED(path)
    return true;
}

bool IsElevated()
{
    return false;
}

bool runFileServerElevated()
{
    return false;
}

void terminateFileServer()
{
}

bool restartElevated(const QRect &geometry)
{
    Q_UNUSED(geometry)
    return false;
}

bool Is64BitWindows()
{
    return false;
}

QString getVersionString(const QString &path)
{
    Q_UNUSED(path)
    return QStringLiteral("1.7.2");
}

void qSleep(int milliseconds)
{
    if (milliseconds < 0)
        return;
    timespec duration{};
    duration.tv_sec = milliseconds / 1000;
    // Splits the milliseconds for timespec: 1500 gives 1 second and 500000000 nanoseconds.
    duration.tv_nsec = long(milliseconds % 1000) * 1000000L;
    nanosleep(&duration, nullptr);
}

void printTime(const QString &label)
{
    qDebug() << label << rollingStamp();
}

void printTime(int number)
{
    // Kept across calls, so each line shows the gap since the previous printTime(int) line.
    static int previous = 0;
    const int stamp = rollingStamp();
    qDebug() << number << stamp << stamp - previous;
    previous = stamp;
}

void removeSharedDllCounter()
{
    qDebug() << "Removing shared dll counter.";
    const QString tool = registryToolPath();
    const QString library = sharedLibraryPath();
    const QString key = QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");

    QProcess process;
    process.start(tool, QStringList{"DELETE", key, "/v", library, "/f"});
    qDebug().noquote() << "command" << QStringLiteral("%1 DELETE \"%2\" /v \"%3\" /f").arg(tool, key, library);
    if (!process.waitForStarted(registryToolTimeoutMs)) {
        qDebug().noquote() << QString::fromLocal8Bit(process.readAllStandardError());
        return;
    }
    // Success is judged only by whether the tool wrote anything to standard error; its exit code
    // is not read.
    process.waitForFinished(registryToolTimeoutMs);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (!errors.isEmpty())
        qDebug().noquote().nospace() << "Failure: " << errors;
    else
        qDebug() << "success";
}
