#pragma once

#include "platform/text_recognizer.h"

#include <QStringList>

namespace zembra {

// Tesseract's line results. Each thread gets its own engine, made on first use and kept to
// that thread's core, so several threads recognise side by side without oversubscribing.
class TesseractTextRecognizer : public TextRecognizer {
public:
    // Languages are Tesseract codes in order of preference; those without installed data
    // are left out.
    explicit TesseractTextRecognizer(const QStringList& languages = {QStringLiteral("eng"), QStringLiteral("fra"),
                                                                     QStringLiteral("kor")});

    std::optional<std::vector<Line>> recognize(QImage image) const override;
    // The engine asks `cancelled` between words.
    std::optional<std::vector<Line>> recognizeUnless(QImage image, const Cancelled& cancelled) const override;

    // The languages the calling thread's engine loaded, joined by "+"; empty when none could be.
    QString languageSet() const;

private:
    QString wanted_;
};

}  // namespace zembra
