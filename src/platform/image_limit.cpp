/*
 * Works out the image allocation limit in megabytes from the free memory and gives it to
 * QImageReader.
 */
#include "platform/image_limit.h"

#include "platform/system_memory.h"

#include <QImageReader>

#include <algorithm>

namespace zembra::ImageLimit {

int megabytesFor(std::optional<qint64> available)
{
    if (!available)
        return floorMegabytes;
    // Example: 8 GiB free gives a quarter of 2048 MB, clamped to 1024; 256 MiB free gives 64,
    // raised to 128.
    const qint64 quarter = (*available / 4) >> 20;
    return static_cast<int>(std::clamp<qint64>(quarter, floorMegabytes, ceilingMegabytes));
}

void apply()
{
    QImageReader::setAllocationLimit(megabytesFor(SystemMemory::availableBytes()));
}

}  // namespace zembra::ImageLimit
