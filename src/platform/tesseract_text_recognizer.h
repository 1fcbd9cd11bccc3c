#pragma once

#include "platform/text_recognizer.h"

#include <QStringList>

namespace zembra {

// Tesseract's line results. Each thread gets its own engine, made on first use.
class TesseractTextRecognizer : public TextRecognizer {
public:
    // Languages are Tesseract codes in order of preference; those without installed data
    // are left out.
    explicit TesseractTextRecognizer(const QStringList& languages = {QStringLiteral("eng"), QStringLiteral("fra"),
                                                                     QStringLiteral("kor")});

    std::optional<std::vector<Line>> recognize(const QImage& image) const override;

    // The languages in use, joined by "+" as the engine takes them.
    const QString& languageSet() const { return languageSet_; }

private:
    QString languageSet_;
};

}  // namespace zembra
