#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// The process-wide message handler. Lines reach the log file only when the environment
// variable AmbrelixLog is exactly "1"; otherwise every message is dropped.
// The object lives in main beside the application object: its destruction ends logging,
// so messages sent while the process shuts down (global destructors, threads still
// running) are dropped instead of reaching toolkit services that are already gone.
class Logger
{
public:
    explicit Logger(const QString &fileName);
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static QString getLogFilePath();
    static void removeLogFolder();

private:
    // Kept alive for the whole process: threads may still log while statics are destroyed.
    struct State
    {
        QString m_logFileName;
        QString m_appDataFolder; // worked out once, while the application object exists
        QFile g_logFile;
        QMutex m_dataMutex;
        // The file is opened once, on the first message; a failed or closed file stays closed.
        bool m_openAttempted = false;
        bool m_closed = false;
    };
    static State &state();
    static QString logFilePath(State &s);
    static void openLogFile(State &s);
};
