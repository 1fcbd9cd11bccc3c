#include "platform/tesseract_text_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QByteArray>
#include <QHash>

#include <memory>

namespace zembra {
namespace {

// One engine per thread and language set: loading the trained data is far slower than
// recognising a screen, and an engine must not be used by two threads at once.
tesseract::TessBaseAPI* engineFor(const QString& languages)
{
    thread_local QHash<QString, std::shared_ptr<tesseract::TessBaseAPI>> engines;
    if (const auto it = engines.constFind(languages); it != engines.constEnd())
        return it.value().get();

    auto api = std::make_shared<tesseract::TessBaseAPI>();
    // Keep the engine's diagnostics off the application's stderr.
    api->SetVariable("debug_file", "/dev/null");
    const QByteArray langs = languages.toUtf8();
    std::shared_ptr<tesseract::TessBaseAPI> ready;
    if (api->Init(nullptr, langs.constData(), tesseract::OEM_DEFAULT) == 0) {
        api->SetPageSegMode(tesseract::PSM_AUTO);
        ready = api;
    }
    engines.insert(languages, ready);
    return ready.get();
}

QString installedLanguages(const QStringList& wanted)
{
    tesseract::TessBaseAPI probe;
    probe.SetVariable("debug_file", "/dev/null");
    // Only the data path is needed to list what is installed.
    if (probe.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0)
        return wanted.join(QLatin1Char('+'));
    std::vector<std::string> available;
    probe.GetAvailableLanguagesAsVector(&available);
    QStringList present;
    for (const QString& lang : wanted) {
        for (const auto& a : available) {
            if (QString::fromStdString(a) == lang) {
                present << lang;
                break;
            }
        }
    }
    return (present.isEmpty() ? wanted : present).join(QLatin1Char('+'));
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer(const QStringList& languages)
    : languageSet_(installedLanguages(languages))
{
}

std::optional<std::vector<TextRecognizer::Line>> TesseractTextRecognizer::recognize(const QImage& image) const
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    tesseract::TessBaseAPI* api = engineFor(languageSet_);
    if (!api)
        return std::nullopt;

    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, static_cast<int>(rgb.bytesPerLine()));
    // Screens carry no resolution; tell the engine a typical one instead of letting it guess.
    api->SetSourceResolution(144);
    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        return std::nullopt;
    }

    std::vector<Line> lines;
    const double w = rgb.width();
    const double h = rgb.height();
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        constexpr auto level = tesseract::RIL_TEXTLINE;
        do {
            const std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
            if (!utf8)
                continue;
            QString text = QString::fromUtf8(utf8.get());
            // The engine ends every line with a line break; that is layout, not text.
            while (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            if (text.trimmed().isEmpty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(level, &left, &top, &right, &bottom))
                continue;
            Line line;
            line.text = text;
            line.confidence = it->Confidence(level) / 100.0f;
            line.box = NormRect{left / w, top / h, (right - left) / w, (bottom - top) / h};
            lines.push_back(std::move(line));
        } while (it->Next(level));
    }
    api->Clear();
    return lines;
}

const TextRecognizer& systemTextRecognizer()
{
    static const TesseractTextRecognizer recognizer;
    return recognizer;
}

}  // namespace zembra
