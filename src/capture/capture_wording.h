#pragma once

#include "models/date.h"

#include <QString>
#include <optional>

// The counted and timed texts of the capture screen.
namespace zembra::CaptureWording {

// The capture setting that offers the windows of emulators and mirroring receivers as sources,
// as Settings names it and every text that points there.
inline const QString includeDeviceWindows = QStringLiteral("Include device windows");

// "1 screen", "0 screens", "12 screens".
QString screens(qint64 count);
// "1 screen captured", "3 screens captured".
QString screensCaptured(qint64 count);
// "1 captured screen", "3 captured screens".
QString capturedScreens(qint64 count);
// What throwing a session away loses: its captured screens and a clip being recorded.
QString lost(qint64 count, bool clip);
// The question asked before a session with something to lose is thrown away.
QString cancelTitle(qint64 count, bool clip);
// "%02d:%02d" of whole minutes (not wrapped at 60) and seconds from `start` to `now`; the
// interval is truncated, a negative one counts as 0, and no start reads "00:00".
QString clock(std::optional<Date> start, Date now);
// What a clip that a failed write ended kept: "The disk is full. The clip was kept up to 0:03.",
// its length read as every clip's length is (ClipWording::length), so the line and the clip's
// tile agree; a clip kept shorter than a second says so. `keptSeconds` absent: nothing was kept.
QString clipCutShort(bool diskFull, std::optional<double> keptSeconds);
// A still that could not be written to the disk.
QString stillNotSaved(bool diskFull);

}  // namespace zembra::CaptureWording
