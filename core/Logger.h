#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// The process-wide message handler. Lines reach the log file only when the environment
// variable AmbrelixLog is exactly "1"; otherwise every message is dropped.
class Logger
{
public:
    explicit Logger(const QString &fileName);

    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static QString getLogFilePath();
    static void removeLogFolder();

private:
    // Kept alive for the whole process: threads may still log while statics are destroyed.
    struct State
    {
        QString m_logFileName;
        QFile g_logFile;
        QMutex m_dataMutex;
        // The file is opened once, on the first message; a failed or closed file stays closed.
        bool m_openAttempted = false;
    };
    static State &state();
};
