#include "platform/tesseract_text_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "platform/openmp_threads.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <memory>

namespace zembra {
namespace {

QString joined(const std::vector<std::string>& languages)
{
    QStringList names;
    for (const std::string& language : languages)
        names << QString::fromStdString(language);
    return names.join(QLatin1Char('+'));
}

// The wanted languages whose data lies in `dataPath`, in the order wanted.
QString installedOf(const QString& wanted, const QByteArray& dataPath)
{
    QStringList present;
    for (const QString& language : wanted.split(QLatin1Char('+'))) {
        if (QFile::exists(QFile::decodeName(dataPath) + QLatin1Char('/') + language + QStringLiteral(".traineddata")))
            present << language;
    }
    return present.join(QLatin1Char('+'));
}

// A new engine over `languages`, or none when it could not load any of them; `dataPath` is
// where it looked for their data.
std::shared_ptr<tesseract::TessBaseAPI> initialised(const QString& languages, QByteArray* dataPath = nullptr)
{
    auto api = std::make_shared<tesseract::TessBaseAPI>();
    // Keep the engine's diagnostics off the application's stderr.
    api->SetVariable("debug_file", "/dev/null");
    const QByteArray langs = languages.toUtf8();
    const bool ready = !languages.isEmpty() && api->Init(nullptr, langs.constData(), tesseract::OEM_DEFAULT) == 0;
    if (dataPath && api->GetDatapath())
        *dataPath = api->GetDatapath();
    if (!ready)
        return nullptr;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return api;
}

// One engine per thread and language set: loading the trained data is far slower than
// recognising a screen, and an engine must not be used by two threads at once. The engine
// skips missing languages itself; only when it fails (the first one missing) is the data
// folder looked at.
tesseract::TessBaseAPI* engineFor(const QString& wanted)
{
    thread_local QHash<QString, std::shared_ptr<tesseract::TessBaseAPI>> engines;
    if (const auto it = engines.constFind(wanted); it != engines.constEnd())
        return it.value().get();

    OpenMPThreads::keepOnCallingThread();
    QByteArray dataPath;
    std::shared_ptr<tesseract::TessBaseAPI> ready = initialised(wanted, &dataPath);
    if (!ready && !dataPath.isEmpty()) {
        const QString present = installedOf(wanted, dataPath);
        if (present != wanted)
            ready = initialised(present);
    }
    engines.insert(wanted, ready);
    return ready.get();
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer(const QStringList& languages)
    : wanted_(languages.join(QLatin1Char('+')))
{
}

QString TesseractTextRecognizer::languageSet() const
{
    tesseract::TessBaseAPI* api = engineFor(wanted_);
    if (!api)
        return QString();
    std::vector<std::string> loaded;
    api->GetLoadedLanguagesAsVector(&loaded);
    return joined(loaded);
}

std::optional<std::vector<TextRecognizer::Line>> TesseractTextRecognizer::recognize(QImage image) const
{
    return recognizeUnless(std::move(image), {});
}

std::optional<std::vector<TextRecognizer::Line>> TesseractTextRecognizer::recognizeUnless(QImage image,
                                                                                         const Cancelled& cancelled) const
{
    if (cancelled && cancelled())
        return std::nullopt;
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    tesseract::TessBaseAPI* api = engineFor(wanted_);
    if (!api)
        return std::nullopt;

    const int width = image.width(), height = image.height();
    {
        // The engine copies the pixels it is given, so neither the decoded screen nor its RGB
        // copy is kept through the recognition.
        const QImage rgb = std::move(image).convertToFormat(QImage::Format_RGB888);
        image = QImage();
        api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, static_cast<int>(rgb.bytesPerLine()));
    }
    // Screens carry no resolution; tell the engine a typical one instead of letting it guess.
    api->SetSourceResolution(144);
    tesseract::ETEXT_DESC monitor;
    if (cancelled) {
        monitor.cancel_this = const_cast<Cancelled*>(&cancelled);
        monitor.cancel = [](void* asked, int) { return (*static_cast<const Cancelled*>(asked))(); };
    }
    // A cancelled run may still report success with the words read so far: those are no result.
    if (api->Recognize(cancelled ? &monitor : nullptr) != 0 || (cancelled && cancelled())) {
        api->Clear();
        return std::nullopt;
    }

    std::vector<Line> lines;
    const double w = width;
    const double h = height;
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
