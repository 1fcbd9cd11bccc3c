#pragma once

#include "ocr/recognised_text.h"
#include "ocr/text_line.h"
#include "platform/text_recognizer.h"

#include <QFuture>
#include <QIODevice>
#include <QString>
#include <optional>
#include <vector>

// Text recognition of one screen image and the search text made from its lines.
namespace zembra::ScreenOCR {

// Lines kept are those whose confidence is above this.
inline constexpr float minimumConfidence = 0.4f;

// The lines of the first image of the file; absent when it can't be read as an image or the
// recogniser produced no result, empty when nothing was worth keeping. Any thread.
std::optional<std::vector<TextLine>> recognize(const QString& imagePath,
                                               const TextRecognizer& recognizer = systemTextRecognizer());
// The same for an image read from an open device; absent too once `cancelled` holds.
std::optional<std::vector<TextLine>> recognize(QIODevice& device, const TextRecognizer& recognizer,
                                               const TextRecognizer::Cancelled& cancelled = {});
// The lines of the file and the identity of exactly the bytes read, taken from the open file;
// absent when it can't be opened or read, the recogniser produced no result or the work was
// cancelled meanwhile. Any thread.
std::optional<RecognisedText> recognizeFile(const QString& imagePath,
                                            const TextRecognizer& recognizer = systemTextRecognizer(),
                                            const TextRecognizer::Cancelled& cancelled = {});
// recognizeFile on the threads of what a user waits on, with the platform's recogniser.
QFuture<std::optional<RecognisedText>> recognizeInBackground(const QString& imagePath);

// Line texts joined by one blank, lower-cased as a whole.
QString searchBlob(const std::vector<TextLine>& lines);

}  // namespace zembra::ScreenOCR
