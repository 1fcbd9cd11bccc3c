#include "library/flow_library.h"
#include "library/pending_index_view.h"
#include "models/media_counts.h"
#include "storage/store_journal.h"

#include "library/library_feed.h"
#include "library/library_grouping.h"
#include "storage/bake_leftovers.h"
#include "ocr/recognition_threads.h"
#include "ocr/screen_ocr.h"
#include "storage/app_settings.h"
#include "platform/file_system.h"
#include "json/json_coding.h"
#include "platform/background_priority.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <type_traits>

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
    listen();
    reload();
}

void FlowLibrary::listen()
{
    disconnect(feed_);
    feed_ = connect(&LibraryFeed::of(settings_.rootFolderPath()), &LibraryFeed::changed, this,
                    &FlowLibrary::followElsewhere);
}

void FlowLibrary::announce(LibraryChange change)
{
    change.origin = this;
    Q_EMIT changedHere(change);
    LibraryFeed::of(settings_.rootFolderPath()).publish(change);
}

void FlowLibrary::followElsewhere(const LibraryChange& change)
{
    if (change.origin == this)
        return;
    // A few records read again, not the whole index: at thousands of flows that is the
    // difference between a frame and a stall of every other window.
    if (change.namesAllItChanged()) {
        followFlows(change.flows);
    } else {
        reload();
    }
    Q_EMIT changedElsewhere(change);
}

// A pass still running drops its result with its watcher; the background step finishes on
// its own and writes nothing.
FlowLibrary::~FlowLibrary()
{
    dropPass();
    // A bake left running would replace its clip with nobody to record the edits.
    for (auto& [clip, bake] : bakes_) {
        bake.promise->future().cancel();
        bake.work.waitForFinished();
        recordBake(bake);  // the cancel came too late: the clip is baked
        bake.promise->finish();
    }
}

FlowStore FlowLibrary::store() const
{
    return FlowStore(settings_.rootFolderPath());
}

bool FlowLibrary::holdLibrary(bool overrule)
{
    const bool wasInUse = inUse_.has_value();
    if (!hold_) {
        try {
            LibraryHold::Outcome outcome = LibraryHold::take(settings_.rootFolderPath(), overrule);
            hold_ = std::move(outcome.hold);
            inUse_ = std::move(outcome.refused);
        } catch (const std::exception& e) {
            // Nobody can take it then either: opened as before there were locks.
            qWarning("The library's lock couldn't be taken: %s", e.what());
            inUse_.reset();
        }
    }
    if (wasInUse || inUse_)
        Q_EMIT inUseChanged();
    return !inUse_;
}

void FlowLibrary::showNothing()
{
    summaries_.clear();
    categoryOrder_.clear();
    applications_.clear();
    Q_EMIT summariesChanged(summaries_);
    Q_EMIT categoryOrderChanged(categoryOrder_);
    Q_EMIT applicationsChanged(applications_);
}

void FlowLibrary::openOverruling()
{
    if (!inUse_)
        return;
    holdLibrary(true);
    reload();
}

void FlowLibrary::reload()
{
    metaCache_.clear();
    if (!holdLibrary()) {
        showNothing();
        return;
    }
    // An operation cut short is finished or undone before anything is read.
    try {
        JournalRun::open(store());
    } catch (const std::exception& e) {
        qWarning("Library recovery failed: %s", e.what());
    }
    LibraryIndex index;
    try {
        index = decodeJson<LibraryIndex>(FileSystem::readFile(store().indexPath()));
    } catch (const std::exception&) {
        index = LibraryIndex{};  // a missing or unreadable index shows an empty library
    }
    // Changes that stand but could not be finished yet show as the disk holds them.
    PendingIndexView::apply(store(), index);

    summaries_ = std::move(index.flows);
    QStringList order;
    order.reserve(static_cast<qsizetype>(index.categories.size()));
    for (const CategoryNode& node : index.categories)
        order << node.name;
    categoryOrder_ = std::move(order);
    applications_ = LibraryGrouping::applications(summaries_);
    setAsideOldBakes();
    // Told every time, also when nothing changed; all three are set before anyone hears.
    Q_EMIT summariesChanged(summaries_);
    Q_EMIT categoryOrderChanged(categoryOrder_);
    Q_EMIT applicationsChanged(applications_);

    countMedia();
    refreshOCRIndex();
}

void FlowLibrary::countMedia()
{
    const quint64 counting = ++countings_;
    const FlowStore s = store();
    std::vector<QString> folders;
    for (const FlowSummary& summary : summaries_) {
        if (!mediaIndex_.contains(summary.folderName))
            folders.push_back(summary.folderName);
    }
    // In slices, so the first counts come while the rest are read.
    constexpr size_t slice = 250;
    for (size_t begin = 0; begin < folders.size(); begin += slice) {
        std::vector<QString> part(folders.begin() + static_cast<std::ptrdiff_t>(begin),
                                  folders.begin() + static_cast<std::ptrdiff_t>(std::min(folders.size(), begin + slice)));
        runInBackground(
            scanningPool(),
            [s, part = std::move(part)] {
                std::vector<std::pair<QString, MediaCounts>> counts;
                counts.reserve(part.size());
                for (const QString& folder : part) {
                    try {
                        if (const std::optional<FlowMeta> meta = s.readMetaIfReadable(folder))
                            counts.emplace_back(folder, MediaCounts::of(meta->screens));
                    } catch (const std::exception&) {
                    }
                }
                return counts;
            },
            [this, counting](const std::vector<std::pair<QString, MediaCounts>>& counts) {
                if (counting != countings_)
                    return;
                bool added = false;
                for (const auto& [folder, count] : counts)
                    added = mediaIndex_.try_emplace(folder, count).second || added;  // the pass's are newer
                if (!added)
                    return;
                Q_EMIT mediaIndexChanged(mediaIndex_);
                Q_EMIT mediaCounted();
            });
    }
}

void FlowLibrary::setAsideOldBakes()
{
    // Once per library the model opens, in the background: the reloads after every operation
    // walk no flow folder.
    const FlowStore s = store();
    if (bakesSweptIn_ == s.root())
        return;
    bakesSweptIn_ = s.root();
    std::vector<QString> folders;
    folders.reserve(summaries_.size());
    for (const FlowSummary& summary : summaries_)
        folders.push_back(summary.folderName);
    scanningPool().start([s, folders = std::move(folders)] {
        BackgroundPriority::lowerCallingThread();
        BakeLeftovers::setAside(s, folders);
    });
}

void FlowLibrary::libraryFolderChanged()
{
    // The indexes and any pass under way belong to the other library: the pass ends here
    // and whatever it still delivers is dropped.
    if (ocrIndexing_) {
        ocrIndexing_ = false;
        ocrRerunRequested_ = false;
        dropPass();
        pass_ = Pass{};
    }
    if (!ocrIndex_.empty()) {
        ocrIndex_.clear();
        Q_EMIT ocrIndexChanged(ocrIndex_);
    }
    ++countings_;
    if (!mediaIndex_.empty()) {
        mediaIndex_.clear();
        Q_EMIT mediaIndexChanged(mediaIndex_);
    }
    // The other library goes (once its capture sessions have ended too).
    hold_.reset();
    inUse_.reset();
    listen();
    reload();
}

std::optional<FlowMeta> FlowLibrary::meta(const QString& folderName)
{
    settle(folderName);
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

namespace {

// How many flows are read at once: scanned and not finished yet.
qsizetype scanWindow()
{
    return std::max(4, 2 * QThread::idealThreadCount());
}

}  // namespace

QThreadPool& FlowLibrary::scanningPool()
{
    // Owned by the application so that it is gone before Qt is.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

template <class Work, class Done>
void FlowLibrary::runInBackground(QThreadPool& pool, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    // The watcher is the model's child: when the model goes, so does the delivery.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&pool, [work = std::move(work)]() mutable {
        BackgroundPriority::lowerCallingThread();
        return work();
    }));
}

void FlowLibrary::refreshOCRIndex()
{
    QStringList folders;
    folders.reserve(static_cast<qsizetype>(summaries_.size()));
    for (const FlowSummary& summary : summaries_)
        folders << summary.folderName;
    refreshOCRIndex(folders);
}

void FlowLibrary::refreshOCRIndex(const QStringList& folders)
{
    if (ocrIndexing_) {
        ocrRerunRequested_ = true;
        return;
    }
    ocrIndexing_ = true;
    Pass pass;
    pass.id = ++passCount_;
    pass.root = settings_.rootFolderPath();
    pass.folders = folders;
    pass_ = std::move(pass);
    if (pass_.folders.isEmpty()) {
        finishPass();
        return;
    }
    scanAhead();
}

void FlowLibrary::dropPass()
{
    pass_.dropped->store(true);
}

void FlowLibrary::scanAhead()
{
    while (pass_.nextScan < pass_.folders.size() && pass_.nextScan - pass_.finished < scanWindow()) {
        const qsizetype position = pass_.nextScan++;
        runInBackground(
            scanningPool(),
            [root = pass_.root, folderName = pass_.folders.at(position), dropped = pass_.dropped] {
                // A dropped pass has nobody to read for; the program's end waits for this pool.
                if (dropped->load())
                    return FlowIndexing::Outcome{};
                return FlowIndexing::reconcile(FlowStore(root), folderName, FlowIndexing::probe());
            },
            [this, passId = pass_.id, position](FlowIndexing::Outcome outcome) {
                flowScanned(passId, position, std::move(outcome));
            });
    }
}

void FlowLibrary::flowScanned(quint64 passId, qsizetype position, FlowIndexing::Outcome outcome)
{
    if (!ocrIndexing_ || passId != pass_.id)
        return;
    ScannedFlow& flow = pass_.scanned[position];
    flow.outcome = std::move(outcome);
    if (flow.outcome.derived) {
        const QString folderName = pass_.folders.at(position);
        for (const QString& filename : flow.outcome.unanswered) {
            ++flow.waiting;
            runInBackground(
                RecognitionThreads::indexing(),
                [root = pass_.root, folderName, filename, recognizer = recognizer_, dropped = pass_.dropped]()
                    -> std::optional<FlowIndexing::Recognition> {
                    // A pass dropped (its window closed, the program ending) stops even part way
                    // through a screen, where the engine lets it.
                    const auto cancelled = [dropped] { return dropped->load(); };
                    if (cancelled())
                        return std::nullopt;
                    return FlowIndexing::recognizeStill(FlowStore(root), folderName, filename, *recognizer, cancelled);
                },
                [this, passId, position](std::optional<FlowIndexing::Recognition> recognition) {
                    stillRecognised(passId, position, std::move(recognition));
                });
        }
    }
    finishIfRead(position);
}

void FlowLibrary::stillRecognised(quint64 passId, qsizetype position,
                                  std::optional<FlowIndexing::Recognition> recognition)
{
    if (!ocrIndexing_ || passId != pass_.id)
        return;
    ScannedFlow& flow = pass_.scanned.at(position);
    if (recognition)
        flow.recognised.insert_or_assign(recognition->identity, std::move(recognition->lines));
    --flow.waiting;
    finishIfRead(position);
}

void FlowLibrary::finishIfRead(qsizetype position)
{
    // Each flow as soon as its own stills are read: a slow screen holds back no other flow.
    const auto scanned = pass_.scanned.find(position);
    if (scanned->second.waiting > 0)
        return;  // some of its recognitions are still running
    ScannedFlow flow = std::move(scanned->second);
    pass_.scanned.erase(scanned);
    const quint64 passId = pass_.id;
    finishFlow(pass_.folders.at(position), std::move(flow));
    if (!ocrIndexing_ || passId != pass_.id)
        return;  // an observer changed the library folder
    if (++pass_.finished == pass_.folders.size())
        finishPass();
    else
        scanAhead();
}

void FlowLibrary::finishFlow(const QString& folderName, ScannedFlow flow)
{
    std::optional<FlowIndexing::Derived> derived = std::move(flow.outcome.derived);
    if (derived && (flow.outcome.changed || !flow.recognised.empty())) {
        // Written here, on the main thread, over ocr.json and meta.json as they are now, so
        // that lines stored by the editor or a renumbering meanwhile are not overwritten.
        const FlowStore store(pass_.root);
        FlowIndexing::Outcome fresh =
            FlowIndexing::reconcile(store, folderName, FlowIndexing::replay(flow.recognised));
        if (fresh.derived && fresh.changed)
            FlowIndexing::write(store, folderName, fresh.sidecar);  // a failure is tried again next pass
        derived = std::move(fresh.derived);
    }
    if (derived)
        publish(folderName, *derived);
}

void FlowLibrary::publish(const QString& folderName, const FlowIndexing::Derived& derived)
{
    bool changed = false;
    const auto texts = ocrIndex_.find(folderName);
    if (texts == ocrIndex_.end() || texts->second != derived.texts) {
        ocrIndex_[folderName] = derived.texts;
        changed = true;
        Q_EMIT ocrIndexChanged(ocrIndex_);
    }
    const auto counts = mediaIndex_.find(folderName);
    if (counts == mediaIndex_.end() || counts->second != derived.counts) {
        mediaIndex_[folderName] = derived.counts;
        changed = true;
        Q_EMIT mediaIndexChanged(mediaIndex_);
    }
    if (changed)
        Q_EMIT flowIndexed(folderName);
}

void FlowLibrary::forgetScreenText(const QString& folderName, const QString& filename)
{
    const auto texts = ocrIndex_.find(folderName);
    if (texts == ocrIndex_.end() || texts->second.erase(filename) == 0)
        return;
    Q_EMIT ocrIndexChanged(ocrIndex_);
    Q_EMIT flowIndexed(folderName);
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
