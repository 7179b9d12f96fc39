/*
 * Derives the archive progress window's speed, time left, ratio, forecast size and percent from
 * one snapshot of counters, and formats sizes, times and ratios as text. A figure that cannot be
 * measured yet keeps its struct default, and large doubles go through wholePart so they stop at
 * the 64-bit limit.
 */
#include "fileops/progressfigures.h"

#include <QLocale>
#include <QTime>
#include <cmath>
#include <limits>

#include "core/timeutils.h"

namespace {

constexpr qint64 MsPerDay = 24 * 60 * 60 * 1000;

// Truncates towards zero; values beyond the 64-bit range stop at its end.
qint64 wholePart(double value)
{
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

} // namespace

ProgressFigures computeProgressFigures(const ProgressSnapshot &s)
{
    ProgressFigures figures;
    // Widened before subtracting, and speed counts only time after scanning: 3000 bytes at elapsed
    // 5000 ms with scanning ended at 2000 ms gives 1000 bytes per second.
    const qint64 measuredMs = qint64(s.elapsedMs) - s.scanEndMs;
    if (s.elapsedMs != 0 && measuredMs > 0)
        figures.speed = double(s.completed) * 1000.0 / double(measuredMs);
    if (figures.speed > 0 && s.total >= s.completed)
        figures.remainingSeconds = qMin(wholePart(double(s.total - s.completed) / figures.speed), MaxRemainingSeconds);
    if (s.packed != 0 && s.completed != 0)
        figures.ratio = double(s.packed) / double(s.completed);
    if (s.elapsedMs > ForecastAfterMs && figures.ratio > 0)
        figures.forecast = wholePart(double(s.total) * figures.ratio);
    if (s.total != 0)
        figures.percent = int(qMin(100.0, double(s.completed) * 100.0 / double(s.total)));
    return figures;
}

QString formatProgressSize(quint64 bytes)
{
    QString text = QLocale().formattedDataSize(qint64(qMin<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()))), 2,
                                               QLocale::DataSizeIecFormat);
    normalizeDataSize(text);
    return text;
}

QString formatProgressTime(qint64 milliseconds)
{
    // Adding a day before the second modulo keeps negative input in range: -1000 ms becomes
    // 86399000 ms, shown as 23:59:59.
    const int ofDay = int(((milliseconds % MsPerDay) + MsPerDay) % MsPerDay);
    return QTime(0, 0).addMSecs(ofDay).toString(QStringLiteral("hh:mm:ss"));
}

QString formatCompressionRatio(double ratio)
{
    if (ratio < 0)
        return QStringLiteral("-");
    return QString::number(qint64(std::floor(ratio * 100.0 + 0.5))) + QLatin1Char('%');
}
