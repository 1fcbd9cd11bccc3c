/*
 * Builds the capture screen's counted, timed and write-failure texts from plain numbers and flags.
 * Counts choose singular only for exactly one; lost and cancelTitle compose the counted phrases
 * into the cancel question, and clipCutShort and stillNotSaved each begin with a sentence chosen
 * by diskFull.
 */
#include "capture/capture_wording.h"

#include "models/clip_wording.h"

#include <cmath>

namespace zembra::CaptureWording {

QString screens(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" screen") : QStringLiteral(" screens"));
}

QString capturedScreens(qint64 count)
{
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" captured screen") : QStringLiteral(" captured screens"));
}

QString screensCaptured(qint64 count) { return screens(count) + QStringLiteral(" captured"); }

QString lost(qint64 count, bool clip)
{
    // With no screens, only the clip is named: lost(0, true) gives "The clip being recorded".
    if (count < 1)
        return QStringLiteral("The clip being recorded");
    return QStringLiteral("The ") + capturedScreens(count) +
           (clip ? QStringLiteral(" and the clip being recorded") : QString());
}

QString cancelTitle(qint64 count, bool clip)
{
    return QStringLiteral("Cancel session? ") + lost(count, clip) + QStringLiteral(" will be lost.");
}

QString clock(std::optional<Date> start, Date now)
{
    if (!start)
        return QStringLiteral("00:00");
    const double interval = now.sinceReferenceDate - start->sinceReferenceDate;
    // NaN and negative intervals read as no time at all.
    const qint64 s = interval > 0 ? static_cast<qint64>(std::trunc(interval)) : 0;
    // Minutes are not wrapped: 3725 seconds gives s / 60 = 62 and s % 60 = 5, so "62:05".
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

namespace {

QString writeFailure(bool diskFull)
{
    return diskFull ? QStringLiteral("The disk is full.") : QStringLiteral("Writing to the disk failed.");
}

}  // namespace

QString clipCutShort(bool diskFull, std::optional<double> keptSeconds)
{
    if (!keptSeconds)
        return writeFailure(diskFull) + QStringLiteral(" Nothing of the clip could be kept.");
    // When ClipWording::length gives no text for the kept seconds, the last line reports that less
    // than a second was kept.
    if (const std::optional<QString> length = ClipWording::length(*keptSeconds))
        return writeFailure(diskFull) + QStringLiteral(" The clip was kept up to %1.").arg(*length);
    return writeFailure(diskFull) + QStringLiteral(" Less than a second of the clip was kept.");
}

QString stillNotSaved(bool diskFull)
{
    return writeFailure(diskFull) + QStringLiteral(" The still was not saved.");
}

}  // namespace zembra::CaptureWording
