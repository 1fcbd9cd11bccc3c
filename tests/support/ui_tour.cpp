/*
 * Builds a small, fixed library for walkthrough screenshots. tourFlows lists the flows, with
 * stills, one clip and text in several scripts. buildTourLibrary writes each flow's screens,
 * metadata, index entry and an OCR sidecar matching the drawn text. tourGrab captures a widget and
 * saves it when ZEMBRA_TOUR_DIR is set. tourPostedPin makes a comment already marked as posted.
 */
#include "support/ui_tour.h"

#include "ocr/ocr_sidecar.h"
#include "ocr/screen_ocr.h"
#include "storage/file_times.h"
#include "storage/flow_store.h"
#include "support/test_clips.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QWidget>

namespace zembra::test {
namespace {

QImage still(const QString& text, int index)
{
    QImage image(390, 844, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 250));
    QPainter p(&image);
    // The header hue steps 47 degrees per still, so neighbouring screens differ in colour.
    p.fillRect(QRect(0, 0, 390, 120), QColor::fromHsv((index * 47) % 360, 120, 230));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(24, 160, 342, 200), Qt::AlignLeft | Qt::TextWordWrap, text);
    p.fillRect(QRect(24, 700, 342, 60), QColor(48, 120, 240));
    return image;
}

}  // namespace

const std::vector<TourFlow>& tourFlows()
{
    // Built once on first call and shared by every later call.
    static const std::vector<TourFlow> flows = {
        {"shop/checkout/pay-with-card", "Pay with card", QStringLiteral("Shop"), QStringLiteral("Checkout"),
         {{"01.png", "Your cart"}, {"02.png", "Card number"}, {"03.png", "Payment confirmed"}}},
        {"shop/onboarding/sign-up", "Sign up", QStringLiteral("Shop"), QStringLiteral("Onboarding"),
         {{"01.png", "Créer un compte"}, {"02.png", "Bienvenue à bord"}, {"03.mov", "Intro video"}}},
        {"maps/search/find-a-cafe", "Find a café", QStringLiteral("Maps"), QStringLiteral("Search"),
         {{"01.png", "카페 찾기"}, {"02.png", "길 안내 시작"}}},
        {"sans-application/uncategorized/notes", "Notes", std::nullopt, std::nullopt, {{"01.png", "Quick note"}}},
    };
    return flows;
}

void buildTourLibrary(const TempLibrary& lib)
{
    const FlowStore store = lib.store();
    int index = 0;
    for (const TourFlow& flow : tourFlows()) {
        // Added with no screens; this loop appends the real screens to the returned record.
        FlowMeta meta = lib.addFlow(flow.folder, flow.name, flow.application, flow.category);
        meta.width = 390;
        meta.height = 844;
        OCRSidecar sidecar;
        sidecar.version = OCRSidecar::currentVersion;
        for (const TourScreen& screen : flow.screens) {
            ScreenRef ref;
            ref.filename = screen.filename;
            meta.screens.push_back(ref);
            const QString path = lib.path(flow.folder + QLatin1Char('/') + screen.filename);
            // Clips get a short 96×208, 6-frame, 6 fps clip without sound. Only stills advance the
            // colour index.
            if (ref.isClip())
                writeClip(path, QSize(96, 208), 6, 6, false);
            else
                still(screen.text, index++).save(path, "PNG");
            // One recognised line per screen, at the same normalised box where still draws its
            // text.
            const std::vector<TextLine> lines{TextLine{screen.text, NormRect{0.06, 0.19, 0.8, 0.05}, std::nullopt}};
            sidecar.screens[screen.filename] =
                OCRSidecar::Entry{ScreenOCR::searchBlob(lines), FileTimes::modificationSeconds(path), lines};
        }
        store.writeMeta(meta, flow.folder);
        store.appendToIndex(FlowStore::summary(meta, flow.folder));
        // The sidecar is written last, once all its screen entries are filled.
        lib.writeFile(flow.folder + QStringLiteral("/ocr.json"), FlowStore::encoder().encode(sidecar));
    }
}

QImage tourGrab(QWidget& widget, const QString& name)
{
    // Runs pending events so that layout and painting are done before the grab.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const QString dir = qEnvironmentVariable("ZEMBRA_TOUR_DIR");
    // Saving to disk only happens when the variable is set. Otherwise the image is just returned.
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")), "PNG");
    }
    return image;
}

ScreenComment tourPostedPin(double x, double y, const QString& text)
{
    ScreenComment posted;
    posted.id = QStringLiteral("6B1E0F9C-4D1A-4C55-9F3B-0D8E4A1B2C3D");
    posted.x = x;
    posted.y = y;
    posted.text = text;
    // Five hours before now.
    posted.createdAt = Date::fromUnixSeconds(QDateTime::currentSecsSinceEpoch() - 3600 * 5);
    posted.postedId = QStringLiteral("101");
    // Set last, so signature() sees the pin with every other field already filled in.
    posted.postedSignature = posted.signature();
    return posted;
}

}  // namespace zembra::test
