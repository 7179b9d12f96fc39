/*
 * Turns one snapshot of a copy into the figures its window shows: an average speed over the whole
 * run, the seconds left from the speed since the previous update, and a whole percent.
 * copyDisplayDue spaces those updates by CopyRepaintIntervalMs.
 */
#include "fileops/copyfigures.h"

#include <limits>

bool copyDisplayDue(qint64 nowMs, qint64 lastRepaintMs)
{
    return nowMs - lastRepaintMs >= CopyRepaintIntervalMs;
}

CopyFigures computeCopyFigures(const CopySnapshot &s)
{
    CopyFigures figures;
    if (s.nowMs > 0)
        figures.averageSpeed = qint64(double(s.done) * 1000.0 / double(s.nowMs));

    if (s.done >= s.total) {
        figures.remainingSeconds = 0;
    } else {
        const qint64 intervalMs = s.nowMs - s.lastRepaintMs;
        const double currentSpeed =
            intervalMs > 0 ? double(s.done - s.lastTransferred) * 1000.0 / double(intervalMs) : 0.0;
        if (currentSpeed > 0) {
            const double seconds = double(s.total - s.done) / currentSpeed;
            figures.remainingSeconds =
                seconds >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(seconds);
        }
    }

    if (s.total > 0) {
        const qint64 done = qBound<qint64>(0, s.done, s.total);
        // Done times 100 would overflow above max/100, so such sizes take the double division
        // instead; 50 done of 200 gives 25.
        const bool fits = done <= std::numeric_limits<qint64>::max() / 100;
        figures.percent = fits ? int(done * 100 / s.total) : int(double(done) * 100.0 / double(s.total));
    }
    return figures;
}
