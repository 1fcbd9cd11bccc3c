#include "gallery/gallery_model.h"

#include "gallery/gallery_reveal.h"
#include "gallery/gallery_screen_filter.h"
#include "gallery/search_query.h"
#include "library/flow_library.h"
#include "storage/app_settings.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

namespace zembra {
namespace {

// Below this many flows a search runs on the calling thread alone.
constexpr size_t parallelFlows = 64;

}  // namespace

GalleryModel::GalleryModel(FlowLibrary& library, AppSettings& settings, const GallerySearchIndex& searchIndex,
                           QObject* parent)
    : QObject(parent), library_(library), settings_(settings), index_(searchIndex)
{
    resultsTimer_.setSingleShot(true);
    resultsTimer_.setInterval(100);  // at most ten list refreshes a second while the pass publishes
    connect(&resultsTimer_, &QTimer::timeout, this, &GalleryModel::flushResults);

    // A reload announces the applications last, once every list is set.
    connect(&library_, &FlowLibrary::applicationsChanged, this, [this] {
        syncApp();
        rebuildApp();
    });
    connect(&settings_, &AppSettings::selectedAppChanged, this, &GalleryModel::rebuildApp);
    connect(&settings_, &AppSettings::mediaFilterChanged, this, [this] {
        refilter();
        flushResults();
    });
    connect(&index_, &GallerySearchIndex::flowChanged, this, &GalleryModel::flowChanged);
    connect(&library_, &FlowLibrary::flowSummaryChanged, this, &GalleryModel::summaryChanged);
    connect(&library_, &FlowLibrary::mediaCounted, this, [this] {
        recount();
        if (settings_.mediaFilter() == MediaFilter::all)
            return;  // the filter lets every flow through whatever the counts
        refilter();
        scheduleResults();
    });
    connect(&index_, &GallerySearchIndex::cleared, this, [this] {
        researchAll(false);
        recount();
        refilter();
        flushResults();
    });

    // What another window did to the library: the selection follows its renames, moved
    // folders and removals, so that an action here never reaches screens nobody chose.
    // Folders moved or deleted here too (a sidebar drag, a category rename): the operations
    // that move screens follow their own renames.
    const auto followFolders = [this](const LibraryChange& change) {
        for (const auto& [from, to] : change.folderMoves)
            selection_.followFolder(from, to);
        for (const QString& folder : change.deletedFolders)
            selection_.followFolder(folder, QString());
    };
    connect(&library_, &FlowLibrary::changedElsewhere, this, [this, followFolders](const LibraryChange& change) {
        selection_.follow(change.screens, library_.store().root());
        followFolders(change);
    });
    connect(&library_, &FlowLibrary::changedHere, this, followFolders);
    selection_.setIdentify([this](const ScreenID& id) -> std::optional<FileIdentity> {
        const QString path = library_.imageURL(id.folder, id.filename);
        return path.isEmpty() ? std::nullopt : FileIdentity::of(path);
    });

    syncApp();
    rebuildApp();
}

void GalleryModel::setSelectedCategory(const std::optional<QString>& name)
{
    if (name == selectedCategory_)
        return;
    selectedCategory_ = name;
    Q_EMIT selectedCategoryChanged();
}

void GalleryModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    Q_EMIT searchTextChanged();

    const QString query = SearchQuery::make(text);
    if (query == query_)
        return;
    // Text holding the new query holds the old one too: only the old hits need a look.
    const bool narrowing = !query_.isEmpty() && query.contains(query_);
    query_ = query;
    needle_ = query.toUtf8();
    researchAll(narrowing);
    refilter();
    flushResults();
}

void GalleryModel::setScrollTarget(const std::optional<GalleryScrollRequest>& request)
{
    if (request == scrollTarget_)
        return;
    scrollTarget_ = request;
    Q_EMIT scrollTargetChanged();
}

void GalleryModel::setRevealCurtain(bool on)
{
    if (on == revealCurtain_)
        return;
    revealCurtain_ = on;
    Q_EMIT revealCurtainChanged();
}

qint64 GalleryModel::totalCount() const { return static_cast<qint64>(flows_.size()); }

qint64 GalleryModel::totalScreens() const
{
    qint64 n = 0;
    for (const AppFlow& flow : flows_)
        n += flow.summary.screenCount;
    return n;
}

const std::vector<CategoryGroup>& GalleryModel::filtered()
{
    if (!filteredStale_)
        return filtered_;
    filtered_.clear();
    size_t k = 0;
    for (const CategoryGroup& group : groups_) {
        CategoryGroup kept{group.name, {}};
        for (size_t i = 0; i < group.flows.size(); ++i, ++k) {
            if (flows_[k].passes)
                kept.flows.push_back(flows_[k].summary);
        }
        if (!kept.flows.empty())
            filtered_.push_back(std::move(kept));
    }
    filteredStale_ = false;
    return filtered_;
}

void GalleryModel::syncApp()
{
    const QStringList& apps = library_.applications();
    if (apps.isEmpty())
        return;
    const std::optional<QString> selected = settings_.selectedApp();
    if (selected && apps.contains(*selected))
        return;
    settings_.setSelectedApp(apps.first());
    setSelectedCategory(std::nullopt);
}

void GalleryModel::selectApp(const QString& application)
{
    settings_.setSelectedApp(application);
    setSelectedCategory(std::nullopt);
}

void GalleryModel::openFlow(const QString& folderName)
{
    setSelectedCategory(std::nullopt);
    setScrollTarget(GalleryScrollRequest::toFlow(folderName));
}

void GalleryModel::openCategory(const QString& name)
{
    setSelectedCategory(name);
    setScrollTarget(GalleryScrollRequest::toCategory(name));
}

void GalleryModel::renameCategory(const QString& from, const QString& to)
{
    const std::optional<QString> app = settings_.selectedApp();
    if (!app)
        return;
    library_.renameCategory(*app, from, to);
    if (selectedCategory_ == from)
        setSelectedCategory(to);
}

void GalleryModel::setPendingScrollFlow(const std::optional<QString>& folder)
{
    pendingScroll_ = folder;
    consumePendingScroll();
}

void GalleryModel::consumePendingScroll()
{
    const std::optional<QString> pending = pendingScroll_;
    if (!pending)
        return;
    const QString folder = *pending;
    bool shown = false;
    for (const CategoryGroup& group : filtered()) {
        for (const FlowSummary& flow : group.flows)
            shown = shown || flow.folderName == folder;
    }
    // Judged with the media filter still on: a flow it hides clears a search too.
    if (!query_.isEmpty() && !shown)
        setSearchText(QString());

    std::optional<MediaCounts> counts;
    const auto& index = library_.mediaIndex();
    if (const auto it = index.find(folder); it != index.end())
        counts = it->second;
    else if (const std::optional<FlowMeta> meta = library_.meta(folder))
        counts = MediaCounts::of(meta->screens);
    const MediaFilter media = settings_.mediaFilter();
    if (counts && media != MediaFilter::all &&
        (media == MediaFilter::images ? counts->images : counts->videos) < 1)
        settings_.setMediaFilter(MediaFilter::all);

    pendingScroll_.reset();
    const GalleryScrollRequest request = GalleryScrollRequest::toFlow(folder);
    Q_EMIT scrollAnnounced(request);
    QTimer::singleShot(timing_.pendingScrollMs, this, [this, request] { setScrollTarget(request); });
}

void GalleryModel::revealUnfiltered(const FlowSummary& flow)
{
    QStringList paths;
    if (preload_) {
        if (const std::optional<FlowMeta> meta = library_.meta(flow.folderName)) {
            for (const ScreenRef& screen : meta->screens) {
                const QString path = library_.imageURL(flow.folderName, screen.filename);
                if (!path.isEmpty())
                    paths << path;
            }
        }
    }
    if (paths.isEmpty()) {
        finishReveal(flow);
        return;
    }
    // The band's pictures are in memory before the list changes under the curtain.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, flow] {
        watcher->deleteLater();
        finishReveal(flow);
    });
    watcher->setFuture(preload_(paths));
}

void GalleryModel::finishReveal(const FlowSummary& flow)
{
    const std::optional<QString> app = settings_.selectedApp();
    const BandGaps now = GalleryReveal::categoryGaps(flow.folderName, filtered());
    const BandGaps then =
        GalleryReveal::categoryGaps(flow.folderName, app ? library_.categories(*app) : std::vector<CategoryGroup>{});
    std::optional<QRectF> frame;
    if (const auto it = bandFrames_.frames.find(flow.folderName); it != bandFrames_.frames.end())
        frame = it->second;
    const QPointF anchor =
        GalleryReveal::anchor(GalleryReveal::predictedFrame(frame, now, then), bandFrames_.viewportHeight);

    setRevealCurtain(true);
    setSearchText(QString());
    settings_.setMediaFilter(MediaFilter::all);
    setScrollTarget(GalleryScrollRequest{flow.folderName, anchor, false});
    QTimer::singleShot(timing_.curtainMs, this, [this] { setRevealCurtain(false); });
}

void GalleryModel::rebuildApp()
{
    const std::optional<QString> app = settings_.selectedApp();
    groups_ = app ? library_.categories(*app) : std::vector<CategoryGroup>{};
    flows_.clear();
    flowAt_.clear();
    for (const CategoryGroup& group : groups_) {
        for (const FlowSummary& summary : group.flows) {
            AppFlow flow;
            flow.summary = summary;
            flow.nameLower = summary.name.toLower();
            if (summary.categoryL1)
                flow.categoryLower = summary.categoryL1->toLower();
            flowAt_.insert(summary.folderName, static_cast<qsizetype>(flows_.size()));
            flows_.push_back(std::move(flow));
        }
    }
    researchAll(false);
    recount();
    refilter();
    Q_EMIT categoriesChanged();
    flushResults();
}

void GalleryModel::researchAll(bool narrowing)
{
    hits_.clear();
    if (query_.isEmpty()) {
        for (AppFlow& flow : flows_) {
            flow.hits.clear();
            flow.searched.reset();
        }
        return;
    }
    // Entries are looked up here; only the immutable entries are read on other threads.
    std::vector<std::pair<AppFlow*, std::shared_ptr<const GallerySearchIndex::Entry>>> jobs;
    jobs.reserve(flows_.size());
    for (AppFlow& flow : flows_)
        jobs.emplace_back(&flow, index_.entry(flow.summary.folderName));

    const QByteArray needle = needle_;
    const auto work = [&needle, narrowing](std::pair<AppFlow*, std::shared_ptr<const GallerySearchIndex::Entry>>& job) {
        AppFlow& flow = *job.first;
        const auto& entry = job.second;
        if (!entry) {
            flow.hits.clear();
        } else if (narrowing && entry == flow.searched) {
            flow.hits = entry->findAmong(needle, flow.hits);
        } else {
            flow.hits = entry->find(needle);
        }
        flow.searched = entry;
    };
    if (jobs.size() < parallelFlows) {
        for (auto& job : jobs)
            work(job);
    } else {
        QtConcurrent::blockingMap(jobs, work);
    }
    for (const AppFlow& flow : flows_) {
        if (!flow.hits.empty())
            hits_.set(flow.summary.folderName, hitFiles(flow));
    }
}

void GalleryModel::searchFlow(AppFlow& flow, bool narrowing)
{
    const auto entry = index_.entry(flow.summary.folderName);
    if (query_.isEmpty() || !entry)
        flow.hits.clear();
    else if (narrowing && entry == flow.searched)
        flow.hits = entry->findAmong(needle_, flow.hits);
    else
        flow.hits = entry->find(needle_);
    flow.searched = query_.isEmpty() ? nullptr : entry;
    hits_.set(flow.summary.folderName, hitFiles(flow));
}

std::vector<QString> GalleryModel::hitFiles(const AppFlow& flow) const
{
    std::vector<QString> files;
    files.reserve(flow.hits.size());
    for (const int i : flow.hits)
        files.push_back(flow.searched->files[static_cast<size_t>(i)]);
    return files;
}

bool GalleryModel::matches(const AppFlow& flow) const
{
    const MediaFilter media = settings_.mediaFilter();
    if (media != MediaFilter::all) {
        const auto& index = library_.mediaIndex();
        const auto it = index.find(flow.summary.folderName);
        if (it != index.end() && (media == MediaFilter::images ? it->second.images : it->second.videos) < 1)
            return false;
    }
    if (query_.isEmpty())
        return true;
    if (flow.nameLower.contains(query_))
        return true;
    if (flow.categoryLower && flow.categoryLower->contains(query_))
        return true;
    for (const int i : flow.hits) {
        if (GalleryScreenFilter::passesMedia(flow.searched->files[static_cast<size_t>(i)], media))
            return true;
    }
    return false;
}

MediaCounts GalleryModel::countsOf(const FlowSummary& flow) const
{
    const auto& index = library_.mediaIndex();
    const auto it = index.find(flow.folderName);
    if (it != index.end())
        return it->second;
    return MediaCounts{static_cast<int>(flow.screenCount), 0};
}

void GalleryModel::recount()
{
    GalleryMediaCounts counts;
    for (AppFlow& flow : flows_) {
        flow.counted = countsOf(flow.summary);
        counts.images += flow.counted.images;
        counts.videos += flow.counted.videos;
    }
    if (counts != counts_) {
        counts_ = counts;
        Q_EMIT mediaCountsChanged();
    }
}

void GalleryModel::flowChanged(const QString& folder)
{
    const qsizetype at = flowAt_.value(folder, -1);
    if (at < 0)
        return;
    AppFlow& flow = flows_[static_cast<size_t>(at)];

    const MediaCounts counted = countsOf(flow.summary);
    if (counted != flow.counted) {
        counts_.images += counted.images - flow.counted.images;
        counts_.videos += counted.videos - flow.counted.videos;
        flow.counted = counted;
        Q_EMIT mediaCountsChanged();
    }

    const std::vector<int> hitsBefore = flow.hits;
    const auto searchedBefore = flow.searched;
    if (!query_.isEmpty())
        searchFlow(flow, false);
    const bool passes = matches(flow);
    const bool hitsChanged = flow.hits != hitsBefore ||
        (!flow.hits.empty() && searchedBefore && searchedBefore->files != flow.searched->files);
    if (passes != flow.passes || hitsChanged) {
        flow.passes = passes;
        filteredStale_ = true;
        scheduleResults();
    }
}

void GalleryModel::summaryChanged(const QString& folder)
{
    const qsizetype at = flowAt_.value(folder, -1);
    if (at < 0)
        return;
    const std::vector<FlowSummary>& all = library_.summaries();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const FlowSummary& s) { return s.folderName == folder; });
    if (found == all.end())
        return;
    AppFlow& flow = flows_[static_cast<size_t>(at)];
    flow.summary = *found;
    flow.nameLower = found->name.toLower();
    size_t k = 0;
    for (CategoryGroup& group : groups_) {
        if (static_cast<size_t>(at) < k + group.flows.size()) {
            group.flows[static_cast<size_t>(at) - k] = *found;
            break;
        }
        k += group.flows.size();
    }
    filteredStale_ = true;
    const bool passes = matches(flow);
    Q_EMIT flowUpdated(folder);
    if (passes != flow.passes) {
        flow.passes = passes;
        scheduleResults();
    }
}

void GalleryModel::refilter()
{
    for (AppFlow& flow : flows_)
        flow.passes = matches(flow);
    filteredStale_ = true;
}

void GalleryModel::scheduleResults()
{
    if (!resultsTimer_.isActive())
        resultsTimer_.start();
}

void GalleryModel::flushResults()
{
    resultsTimer_.stop();
    Q_EMIT resultsChanged();
}

}  // namespace zembra
