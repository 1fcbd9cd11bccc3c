#include "ocr/screen_ocr.h"
#include "platform/tesseract_text_recognizer.h"
#include "support/temp_library.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <pthread.h>
#include <set>
#include <thread>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

// Answers with fixed lines and counts how often it was asked.
class FixedRecognizer : public TextRecognizer {
public:
    explicit FixedRecognizer(std::optional<std::vector<Line>> lines) : lines_(std::move(lines)) {}
    std::optional<std::vector<Line>> recognize(QImage) const override
    {
        ++calls;
        return lines_;
    }
    mutable int calls = 0;

private:
    std::optional<std::vector<Line>> lines_;
};

QString writeImage(const TempLibrary& lib, const QString& name, const QImage& image)
{
    const QString path = lib.path(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

QImage blank(int w = 40, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

}  // namespace

TEST(ScreenOCR, KeepsLinesAboveTheConfidenceThresholdInOrder)
{
    TempLibrary lib;
    const QString path = writeImage(lib, "01.png", blank());
    const NormRect box{0.1, 0.25, 0.3, 0.05};
    const FixedRecognizer recognizer(std::vector<TextRecognizer::Line>{
        {"first", 0.9f, box}, {"exactly", 0.4f, NormRect{}}, {"just above", 0.40001f, NormRect{}}, {"low", 0.1f, NormRect{}}});

    const auto lines = ScreenOCR::recognize(path, recognizer);

    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ(lines->at(0), (TextLine{"first", box, std::nullopt}));
    EXPECT_EQ(lines->at(1).text, "just above");
}

TEST(ScreenOCR, UnreadableImageOrNoResultIsAbsentAndNothingKeptIsEmpty)
{
    TempLibrary lib;
    lib.writeFile("not-an-image.png", "plain text");
    const QString image = writeImage(lib, "01.png", blank());
    const FixedRecognizer answers(std::vector<TextRecognizer::Line>{{"weak", 0.2f, NormRect{}}});
    const FixedRecognizer silent(std::nullopt);

    EXPECT_FALSE(ScreenOCR::recognize(lib.path("missing.png"), answers));
    EXPECT_FALSE(ScreenOCR::recognize(lib.path("not-an-image.png"), answers));
    EXPECT_EQ(answers.calls, 0);  // nothing to recognise: the recogniser is not asked
    EXPECT_FALSE(ScreenOCR::recognize(image, silent));
    EXPECT_EQ(ScreenOCR::recognize(image, answers), std::vector<TextLine>{});
}

// The real engine on a generated screen: text drawn in two known places.
TEST(ScreenOCRWithTesseract, ReadsDrawnTextWithNormalisedTopLeftBoxes)
{
    TempLibrary lib;
    QImage image = blank(800, 600);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(48);
    painter.setFont(font);
    const QRect top(40, 60, 720, 80);
    const QRect bottom(40, 440, 720, 80);
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Welcome back"));
    painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sign in now"));
    painter.end();
    const QString path = writeImage(lib, "01.png", image);

    const auto text = ScreenOCR::recognizeInBackground(path).result();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->identity, FileIdentity::of(path)) << "the lines name the bytes they were read from";
    const std::optional<std::vector<TextLine>> lines = text->lines;

    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u) << ScreenOCR::searchBlob(*lines).toStdString();
    EXPECT_EQ(ScreenOCR::searchBlob(*lines), "welcome back sign in now");
    const QRect areas[] = {top, bottom};
    for (std::size_t i = 0; i < 2; ++i) {
        const NormRect& b = lines->at(i).box;
        const QRectF area(areas[i].x() / 800.0, areas[i].y() / 600.0, areas[i].width() / 800.0, areas[i].height() / 600.0);
        SCOPED_TRACE(lines->at(i).text.toStdString());
        EXPECT_GT(b.width, 0.2);
        EXPECT_GT(b.height, 0.03);
        EXPECT_GE(b.x, area.left());
        EXPECT_GE(b.y, area.top());
        EXPECT_LE(b.maxX(), area.right());
        EXPECT_LE(b.maxY(), area.bottom());
    }
    EXPECT_EQ(ScreenOCR::recognize(writeImage(lib, "02.png", blank(300, 200))), std::vector<TextLine>{});
}

TEST(TesseractTextRecognizer, UsesEnglishFrenchAndKoreanWhenInstalled)
{
    EXPECT_EQ(TesseractTextRecognizer().languageSet(), "eng+fra+kor");
    EXPECT_EQ(TesseractTextRecognizer({"eng", "xx-not-installed"}).languageSet(), "eng");
    EXPECT_EQ(TesseractTextRecognizer({"xx-not-installed", "fra", "eng"}).languageSet(), "fra+eng");
    EXPECT_EQ(TesseractTextRecognizer({"xx-not-installed"}).languageSet(), "");
}

namespace {

// The threads of the process that carry `name`. A thread starts with the name of the thread
// that made it, so OpenMP workers carry their master's; Qt's pool threads rename themselves.
std::set<QString> threadsNamed(const QByteArray& name)
{
    std::set<QString> ids;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + id + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ids.insert(id);
    }
    return ids;
}

// Five lines of text, "Line 1 of the screen" to "Line 5 of the screen".
QImage fiveLines()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int row = 0; row < 5; ++row)
        painter.drawText(QPoint(40, 100 + row * 100), QStringLiteral("Line %1 of the screen").arg(row + 1));
    painter.end();
    return image;
}

}  // namespace

// One engine runs per core: an engine that forked OpenMP threads of its own would
// oversubscribe the machine and slow every recognition down many times over.
TEST(TesseractTextRecognizer, RecognisesOnTheCallingThreadAlone)
{
    const QImage image = fiveLines();

    std::set<QString> started;
    std::optional<std::vector<TextRecognizer::Line>> lines;
    // A fresh thread makes its own engine, as a recognition thread of the pool does.
    std::thread worker([&] {
        const QByteArray name = "ocr-alone-test";
        pthread_setname_np(pthread_self(), name.constData());
        const TesseractTextRecognizer recognizer;
        ASSERT_FALSE(recognizer.languageSet().isEmpty());  // the engine is made here
        const std::set<QString> before = threadsNamed(name);
        lines = recognizer.recognize(image);
        for (const QString& id : threadsNamed(name)) {
            if (!before.count(id))
                started.insert(id);
        }
    });
    worker.join();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 5u);
    EXPECT_TRUE(started.empty()) << started.size() << " threads started during one recognition";
}

// A recognition that is no longer wanted stops part way through the screen, with no result;
// one that stays wanted reads every line.
TEST(TesseractTextRecognizer, ACancelledRecognitionStopsPartWayWithNoResult)
{
    const TesseractTextRecognizer recognizer;
    int asked = 0;
    // Wanted when it starts; given up once the engine is under way.
    const auto cancelled = [&asked] { return ++asked > 1; };
    EXPECT_FALSE(recognizer.recognizeUnless(fiveLines(), cancelled));
    EXPECT_GT(asked, 1) << "the engine asked while it read";

    const auto lines = recognizer.recognizeUnless(fiveLines(), [] { return false; });
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 5u);
}
