#pragma once

#include "models/norm_rect.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zembra {

// Finds lines of text in an image. Implementations keep no state shared between calls,
// so one recogniser may serve several threads at once.
class TextRecognizer {
public:
    struct Line {
        QString text;
        float confidence = 0;  // 0 ... 1
        NormRect box;          // normalised to the image, origin top left
    };

    virtual ~TextRecognizer() = default;

    // The lines in reading order; absent when the recogniser produced no result at all. The
    // picture is taken by value: a recogniser may let go of a moved-in one as soon as it has
    // what it needs, so that several running at once hold no decoded screen they are done with.
    virtual std::optional<std::vector<Line>> recognize(QImage image) const = 0;

    // Whether the work is no longer wanted; asked from the recognising thread.
    using Cancelled = std::function<bool()>;
    // As recognize(), but gives up, with no result, once `cancelled` holds: work nobody waits
    // for must not keep the program from ending. A recogniser that can't stop part way only
    // looks before it starts.
    virtual std::optional<std::vector<Line>> recognizeUnless(QImage image, const Cancelled& cancelled) const
    {
        if (cancelled && cancelled())
            return std::nullopt;
        return recognize(std::move(image));
    }
};

// The recogniser of the platform: Tesseract over English, French and Korean.
const TextRecognizer& systemTextRecognizer();

}  // namespace zembra
