/*
 * Runs text recognition on one screen image. It decodes the first image from a path or an open
 * device, hands it to a TextRecognizer and keeps the lines above minimumConfidence. recognizeFile
 * pairs those lines with the identity of the open file, and recognizeInBackground runs that on the
 * on-demand thread pool. searchBlob turns lines into lower-case search text.
 */
#include "ocr/screen_ocr.h"

#include "ocr/recognition_threads.h"

#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

namespace zembra::ScreenOCR {

namespace {

std::optional<std::vector<TextLine>> recognizeWith(QImageReader& reader, const TextRecognizer& recognizer,
                                                   const TextRecognizer::Cancelled& cancelled = {})
{
    // Only the first image of a file counts, decoded at full size.
    reader.setAutoTransform(false);
    QImage image;
    // A read failure or a null image gives absent, which is kept apart from an empty list meaning
    // nothing passed the confidence bar.
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;

    // The image is moved into the recogniser; an absent result, which includes cancellation, is
    // passed on as absent.
    const auto found = recognizer.recognizeUnless(std::move(image), cancelled);
    if (!found)
        return std::nullopt;
    std::vector<TextLine> lines;
    for (const auto& candidate : *found) {
        // Written as a negated greater-than so that a NaN confidence is dropped too; a confidence
        // of exactly 0.4 is also dropped.
        if (!(candidate.confidence > minimumConfidence))
            continue;
        // Lines start with no translations.
        lines.push_back(TextLine{candidate.text, candidate.box, std::nullopt});
    }
    return lines;
}

}  // namespace

std::optional<std::vector<TextLine>> recognize(const QString& imagePath, const TextRecognizer& recognizer)
{
    QImageReader reader(imagePath);
    return recognizeWith(reader, recognizer);
}

std::optional<std::vector<TextLine>> recognize(QIODevice& device, const TextRecognizer& recognizer,
                                               const TextRecognizer::Cancelled& cancelled)
{
    QImageReader reader(&device);
    return recognizeWith(reader, recognizer, cancelled);
}

std::optional<RecognisedText> recognizeFile(const QString& imagePath, const TextRecognizer& recognizer,
                                            const TextRecognizer::Cancelled& cancelled)
{
    QFile file(imagePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Taken from the open file, so the lines belong to these bytes even if the name moves on.
    std::optional<FileIdentity> identity = FileIdentity::ofOpenFile(file.handle());
    // Without an identity the lines cannot be tied to these bytes, so nothing is returned.
    if (!identity)
        return std::nullopt;
    // Reads through the same open file rather than the path, so a file replaced under that name
    // meanwhile cannot mix another file's pixels with this identity.
    std::optional<std::vector<TextLine>> lines = recognize(file, recognizer, cancelled);
    if (!lines)
        return std::nullopt;
    return RecognisedText{*identity, std::move(*lines)};
}

QFuture<std::optional<RecognisedText>> recognizeInBackground(const QString& imagePath)
{
    // imagePath is captured by value because the lambda runs later on a pool thread; the default
    // recogniser is used, with no cancel check.
    return QtConcurrent::run(&RecognitionThreads::onDemand(), [imagePath] { return recognizeFile(imagePath); });
}

QString searchBlob(const std::vector<TextLine>& lines)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines)
        texts << line.text;
    // Example: lines "Sign In" and "OK" give "sign in ok".
    return texts.join(QLatin1Char(' ')).toLower();
}

}  // namespace zembra::ScreenOCR
