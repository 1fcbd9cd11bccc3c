#pragma once

#include "models/norm_rect.h"

#include <QImage>
#include <QString>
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
};

// The recogniser of the platform: Tesseract over English, French and Korean.
const TextRecognizer& systemTextRecognizer();

}  // namespace zembra
