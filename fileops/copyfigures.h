#pragma once
// The arithmetic behind the copy window's figures, apart from any widget.

#include <QtGlobal>

// The display is brought up to date at most this often.
constexpr qint64 CopyRepaintIntervalMs = 500;

struct CopySnapshot
{
    qint64 nowMs = 0;           // elapsed time of the run
    qint64 lastRepaintMs = 0;   // elapsed time of the previous display update
    qint64 done = 0;            // bytes done: finished requests plus the current file's share
    qint64 lastTransferred = 0; // bytes done at the previous display update
    qint64 total = 0;           // bytes counted before the start
};

struct CopyFigures
{
    qint64 averageSpeed = 0;      // bytes per second over the whole run
    qint64 remainingSeconds = -1; // -1: not known, the window keeps its last text
    int percent = -1;             // 0 to 100; -1 while there is no total
};

// Whether enough time has passed since the previous display update.
bool copyDisplayDue(qint64 nowMs, qint64 lastRepaintMs);

// The figures of one display update. The time left comes from the speed since the previous
// update; once everything counted is done, nothing is left.
CopyFigures computeCopyFigures(const CopySnapshot &snapshot);
