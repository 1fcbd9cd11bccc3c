#pragma once

#include "library/flow_library.h"
#include "platform/text_recognizer.h"
#include "storage/app_settings.h"
#include "support/temp_library.h"
#include "support/future_wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtMessageHandler>

#include <atomic>
#include <memory>

namespace zembra::test {

// Answers "screen <width>" for every image, so each stand-in screen has its own text, and
// counts how often it was asked. Optionally holds the first `held` calls, and those for images
// of width `heldWidth`, until released, and answers "no result" for images of width `silentWidth`.
class CountingRecognizer : public TextRecognizer {
public:
    std::optional<std::vector<Line>> recognize(QImage image) const override
    {
        if (image.width() == heldWidth || held.fetch_sub(1) > 0) {
            entered.release();
            gate.acquire();
        }
        ++calls;
        if (image.width() == silentWidth)
            return std::nullopt;
        return std::vector<Line>{{QStringLiteral("Screen %1").arg(image.width()), 0.9f, NormRect{0.1, 0.2, 0.3, 0.05}}};
    }

    // Lets one held call go on.
    void release() const { gate.release(); }
    // Runs the event loop until a held call has started.
    bool waitUntilHeld(int timeoutMs = waitCeilingMs) const
    {
        return eventually([this] { return entered.tryAcquire(); }, timeoutMs);
    }

    mutable std::atomic<int> calls{0};
    mutable std::atomic<int> held{0};
    int silentWidth = -1;
    int heldWidth = -1;

private:
    mutable QSemaphore gate;
    mutable QSemaphore entered;
};

// A stand-in screen: a real PNG whose width tells the counting recogniser what to answer.
inline void writeScreen(const TempLibrary& lib, const QString& relative, int width)
{
    QImage image(width, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    lib.writeFile(relative, QByteArray());
    image.save(lib.path(relative), "PNG");
}

struct StandInScreen {
    QString filename;  // a name ending ".mov" is a stand-in clip
    int width = 0;     // of a still
};

// A flow of real stills and stand-in clips, with its record and index entry.
inline FlowMeta addScreensFlow(const TempLibrary& lib, const QString& folder, std::optional<QString> application,
                               std::optional<QString> category, const std::vector<StandInScreen>& screens)
{
    FlowMeta meta = lib.addFlow(folder, folder.section(QLatin1Char('/'), -1), std::move(application),
                                std::move(category));
    for (const StandInScreen& s : screens) {
        ScreenRef ref;
        ref.filename = s.filename;
        meta.screens.push_back(ref);
        if (ref.isClip())
            lib.writeFile(folder + QLatin1Char('/') + s.filename, "clip");
        else
            writeScreen(lib, folder + QLatin1Char('/') + s.filename, s.width);
    }
    const FlowStore store = lib.store();
    store.writeMeta(meta, folder);
    store.appendToIndex(FlowStore::summary(meta, folder));
    return meta;
}

// Where writeShopFlows files flow `f`, so saving its record moves nothing.
inline QString shopFlowFolder(int f)
{
    return QStringLiteral("shop/category-%1/flow-%2").arg(f / 50, 3, 10, QLatin1Char('0')).arg(f);
}

// `flows` flows "Flow 0"... of the application "Shop", `screens` screens each (files not
// written), a category for every 50 flows, written in one go (one index write).
inline void writeShopFlows(const TempLibrary& lib, int flows, int screens)
{
    FlowStore store = lib.store();
    // Thousands of records: plain writes, not the store's durable ones.
    store.recordWriter = [](const QByteArray& data, const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            throw std::runtime_error("cannot write the test library");
    };
    LibraryIndex libraryIndex;
    for (int f = 0; f < flows; ++f) {
        FlowMeta meta = sampleMeta(QStringLiteral("Flow %1").arg(f), screens);
        meta.application = QStringLiteral("Shop");
        meta.categoryL1 = QStringLiteral("Category %1").arg(f / 50, 3, 10, QLatin1Char('0'));
        const QString folder = shopFlowFolder(f);
        QDir().mkpath(lib.path(folder));
        store.writeMeta(meta, folder);
        libraryIndex.flows.push_back(FlowStore::summary(meta, folder));
        FlowStore::mergeCategory(libraryIndex, *meta.categoryL1);
    }
    store.indexWriter(FlowStore::encoder().encode(libraryIndex), store.indexPath());
}

// Preferences of their own over a temporary settings file, pointing at `root`.
class TestSettings {
public:
    explicit TestSettings(const QString& root)
        : store_(dir_.path() + QStringLiteral("/settings.conf"), QSettings::IniFormat), settings_(store_)
    {
        settings_.setRootFolderPath(root);
    }
    AppSettings& operator*() { return settings_; }
    AppSettings* operator->() { return &settings_; }

private:
    QTemporaryDir dir_;
    QSettings store_;
    AppSettings settings_;
};

// Runs the event loop until the model's indexing pass (with any rerun) has ended.
inline bool waitForIndexing(const FlowLibrary& library, int timeoutMs = waitCeilingMs)
{
    return eventually([&] { return !library.ocrIndexing(); }, timeoutMs);
}

// Every warning and info line logged while the object lives.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList lines;

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (current())
            current()->lines << message;
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace zembra::test
