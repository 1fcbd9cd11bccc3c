#pragma once

#include <QString>

// The times of the clip transport.
namespace zembra::EditorTimeLabel {

// Minutes and seconds, "m:ss", rounded to the nearest second (halves away from zero); no hours
// field, so an hour reads "60:00". A time that isn't finite reads "0:00".
QString format(double seconds);

}  // namespace zembra::EditorTimeLabel
