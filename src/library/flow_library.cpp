#include "library/flow_library.h"

#include "library/library_grouping.h"
#include "ocr/screen_ocr.h"
#include "storage/app_settings.h"
#include "storage/file_system.h"
#include "storage/json_coding.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace zembra {
namespace {

// The platform's recogniser lives for the whole process; the model only borrows it.
std::shared_ptr<const TextRecognizer> systemRecognizer()
{
    return std::shared_ptr<const TextRecognizer>(&systemTextRecognizer(), [](const TextRecognizer*) {});
}

}  // namespace

FlowLibrary::FlowLibrary(AppSettings& settings, QObject* parent)
    : FlowLibrary(settings, systemRecognizer(), parent)
{
}

FlowLibrary::FlowLibrary(AppSettings& settings, std::shared_ptr<const TextRecognizer> recognizer, QObject* parent)
    : QObject(parent), settings_(settings), recognizer_(std::move(recognizer))
{
    connect(&settings_, &AppSettings::rootFolderPathChanged, this, &FlowLibrary::libraryFolderChanged);
    reload();
}

// A pass still running drops its result with its watcher; the background step finishes on
// its own and writes nothing.
FlowLibrary::~FlowLibrary() = default;

FlowStore FlowLibrary::store() const
{
    return FlowStore(settings_.rootFolderPath());
}

void FlowLibrary::reload()
{
    metaCache_.clear();
    LibraryIndex index;
    try {
        index = decodeJson<LibraryIndex>(FileSystem::readFile(store().indexPath()));
    } catch (const std::exception&) {
        index = LibraryIndex{};  // a missing or unreadable index shows an empty library
    }

    summaries_ = std::move(index.flows);
    QStringList order;
    order.reserve(static_cast<qsizetype>(index.categories.size()));
    for (const CategoryNode& node : index.categories)
        order << node.name;
    categoryOrder_ = std::move(order);
    applications_ = LibraryGrouping::applications(summaries_);
    // Told every time, also when nothing changed; all three are set before anyone hears.
    Q_EMIT summariesChanged(summaries_);
    Q_EMIT categoryOrderChanged(categoryOrder_);
    Q_EMIT applicationsChanged(applications_);

    refreshOCRIndex();
}

void FlowLibrary::libraryFolderChanged()
{
    // The indexes and any pass under way belong to the other library.
    ++libraryGeneration_;
    if (!ocrIndex_.empty()) {
        ocrIndex_.clear();
        Q_EMIT ocrIndexChanged(ocrIndex_);
    }
    if (!mediaIndex_.empty()) {
        mediaIndex_.clear();
        Q_EMIT mediaIndexChanged(mediaIndex_);
    }
    reload();
}

std::optional<FlowMeta> FlowLibrary::meta(const QString& folderName)
{
    try {
        FlowMeta record = store().readMeta(folderName);
        metaCache_[folderName] = record;
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<FlowMeta> FlowLibrary::cachedMeta(const QString& folderName) const
{
    const auto it = metaCache_.find(folderName);
    if (it == metaCache_.end())
        return std::nullopt;
    return it->second;
}

QString FlowLibrary::imageURL(const QString& folderName, const QString& filename) const
{
    try {
        return store().filePath(folderName, filename);
    } catch (const std::exception&) {
        return QString();
    }
}

std::vector<CategoryGroup> FlowLibrary::categories(const QString& application) const
{
    const QString sans = LibraryGrouping::sansApplication();
    std::vector<FlowSummary> flows;
    for (const FlowSummary& summary : summaries_) {
        if (summary.application.value_or(sans) == application)
            flows.push_back(summary);
    }
    return LibraryGrouping::group(flows, categoryOrder_);
}

// ---- indexing pass ----

QThreadPool& FlowLibrary::indexingPool()
{
    // One low-priority thread: screens are recognised one at a time, and a pass never competes
    // with the interface. Owned by the application so that it is gone before Qt is.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

void FlowLibrary::refreshOCRIndex()
{
    if (ocrIndexing_) {
        ocrRerunRequested_ = true;
        return;
    }
    ocrIndexing_ = true;
    Pass pass;
    pass.root = settings_.rootFolderPath();
    pass.folders.reserve(static_cast<qsizetype>(summaries_.size()));
    for (const FlowSummary& summary : summaries_)
        pass.folders << summary.folderName;
    pass.library = libraryGeneration_;
    pass_ = std::move(pass);
    indexNextFlow();
}

void FlowLibrary::indexNextFlow()
{
    if (pass_.library != libraryGeneration_ || pass_.next >= pass_.folders.size()) {
        finishPass();
        return;
    }
    const QString folderName = pass_.folders.at(pass_.next++);
    auto* watcher = new QFutureWatcher<FlowIndexing::Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folderName] {
        watcher->deleteLater();
        flowScanned(folderName, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&indexingPool(), [root = pass_.root, folderName, recognizer = recognizer_] {
        const FlowStore store(root);
        return FlowIndexing::reconcile(store, folderName, [&](const QString& path, const QString&, double) {
            return ScreenOCR::recognize(path, *recognizer);
        });
    }));
}

void FlowLibrary::flowScanned(const QString& folderName, FlowIndexing::Outcome outcome)
{
    if (pass_.library != libraryGeneration_) {
        finishPass();
        return;
    }
    std::optional<FlowIndexing::Derived> derived = std::move(outcome.derived);
    if (derived && outcome.changed) {
        // Written here, on the main thread, over ocr.json and meta.json as they are now, so
        // that lines stored by the editor or a renumbering meanwhile are not overwritten.
        const FlowStore store(pass_.root);
        FlowIndexing::Outcome fresh =
            FlowIndexing::reconcile(store, folderName, FlowIndexing::replay(outcome.recognised));
        if (fresh.derived && fresh.changed)
            FlowIndexing::write(store, folderName, fresh.sidecar);  // a failure is tried again next pass
        derived = std::move(fresh.derived);
    }
    if (derived)
        publish(folderName, *derived);
    indexNextFlow();
}

void FlowLibrary::publish(const QString& folderName, const FlowIndexing::Derived& derived)
{
    const auto texts = ocrIndex_.find(folderName);
    if (texts == ocrIndex_.end() || texts->second != derived.texts) {
        ocrIndex_[folderName] = derived.texts;
        Q_EMIT ocrIndexChanged(ocrIndex_);
    }
    const auto counts = mediaIndex_.find(folderName);
    if (counts == mediaIndex_.end() || counts->second != derived.counts) {
        mediaIndex_[folderName] = derived.counts;
        Q_EMIT mediaIndexChanged(mediaIndex_);
    }
}

void FlowLibrary::finishPass()
{
    ocrIndexing_ = false;
    pass_ = Pass{};
    if (ocrRerunRequested_) {
        ocrRerunRequested_ = false;
        refreshOCRIndex();
    }
}

}  // namespace zembra
