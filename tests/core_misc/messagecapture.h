#pragma once
// Collects the debug messages written during a test, from any thread, instead of printing them.
// Start it in initTestCase (the test runner installs its own handler before that) and stop it
// in cleanupTestCase.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace messagecapture {

struct State
{
    QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

inline State &state()
{
    static State instance;
    return instance;
}

inline void store(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&state().mutex);
    state().lines << message;
}

inline void start()
{
    state().previous = qInstallMessageHandler(store);
}

inline void stop()
{
    qInstallMessageHandler(state().previous);
}

inline QStringList lines()
{
    QMutexLocker lock(&state().mutex);
    return state().lines;
}

inline void clear()
{
    QMutexLocker lock(&state().mutex);
    state().lines.clear();
}

} // namespace messagecapture
