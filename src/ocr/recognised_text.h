#pragma once

#include "ocr/text_line.h"
#include "storage/file_identity.h"

#include <vector>

namespace zembra {

// The lines recognised in a screen file and the bytes they were read from. They are the
// screen's text only while its name still stands for those very bytes: a rewrite of the
// pixels (a blur saved) makes them another picture's text.
struct RecognisedText {
    FileIdentity identity;
    std::vector<TextLine> lines;

    bool operator==(const RecognisedText&) const = default;
};

}  // namespace zembra
