#pragma once
// The arithmetic behind the archive progress window's figures, apart from any widget.

#include <QString>
#include <QtGlobal>

#include <limits>

// The counters of one refresh.
struct ProgressSnapshot
{
    quint64 completed = 0;
    quint64 total = 0;
    quint64 packed = 0;
    qint32 elapsedMs = 0; // unpaused job time
    qint32 scanEndMs = 0; // elapsed time when the scanning of the inputs was last seen
};

struct ProgressFigures
{
    double speed = 0;             // bytes per second since the end of scanning
    qint64 remainingSeconds = -1; // -1: not known, the window keeps its last text; at most MaxRemainingSeconds
    double ratio = -1;            // packed / completed; -1 while either is 0
    qint64 forecast = -1;         // archive size to expect; -1 until there is enough to go on
    int percent = 0;              // 0 to 100
};

// The longest remaining time: its milliseconds still fit in 64 bits, whatever size a damaged
// archive claims.
constexpr qint64 MaxRemainingSeconds = std::numeric_limits<qint64>::max() / 1000;

// A forecast is made only after this much job time.
constexpr qint32 ForecastAfterMs = 10000;

ProgressFigures computeProgressFigures(const ProgressSnapshot &snapshot);

// Size text of the progress window ("512 B", "1.50 KB").
QString formatProgressSize(quint64 bytes);
// "hh:mm:ss" as a time of day from midnight: the hours wrap after 24.
QString formatProgressTime(qint64 milliseconds);
// The ratio in whole percent ("38%"), or "-" while it is not known.
QString formatCompressionRatio(double ratio);
