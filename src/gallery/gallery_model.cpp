/*
 * Keeps one entry per flow of the selected application (flows_, in category order, found by folder
 * through flowAt_), holding its summary, lowered name and category, search hits and whether it
 * passes the query and media filter. A query is scanned inline when the text snapshot is small,
 * otherwise on a one-thread pool; a shared counter (latest_) tags each scan, so bumping it both
 * stops a worker early and makes its queued answer ignored. takeResults swaps a scan's hits in and
 * searches again the flows changed while it ran. Library, settings and index signals drive
 * rebuildApp, flowChanged, summaryChanged, recount and refilter, which mark the list stale through
 * listChanged. Results go out either at once through flushResults or at most 100 ms later through
 * scheduleResults, and filtered() rebuilds the shown groups lazily from the passes flags.
 */
#include "gallery/gallery_model.h"

#include "gallery/gallery_reveal.h"
#include "gallery/gallery_screen_filter.h"
#include "gallery/search_query.h"
#include "library/flow_library.h"
#include "storage/app_settings.h"

#include "gallery/search_scan.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace zembra {
namespace {

// Searches run one at a time: a scan no longer wanted stops within a flow, so the next one
// starts at once. Owned by the application so that it is gone before Qt is.
QThreadPool& searchThread()
{
    // Built on the first call only, as a function-local static; with the application as parent, Qt
    // deletes it with the application, while the static pointer itself is never deleted here.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Freeing a scan's hits and texts snapshot is left to the pool, off the main thread.
void retire(std::shared_ptr<SearchScan> scan)
{
    // The lambda holds the reference it was given, so when it is the last one the scan's
    // destructor runs on a global pool worker rather than on the caller's thread.
    QThreadPool::globalInstance()->start([doomed = std::move(scan)]() mutable { doomed.reset(); });
}

}  // namespace

// The syncApp and rebuildApp calls at the end build the lists once, without waiting for any
// signal.
GalleryModel::GalleryModel(FlowLibrary& library, AppSettings& settings, const GallerySearchIndex& searchIndex,
                           QObject* parent)
    : QObject(parent), library_(library), settings_(settings), index_(searchIndex)
{
    // Single-shot: scheduleResults starts it only when it is idle, so a burst of changes within
    // 100 ms yields one resultsChanged.
    resultsTimer_.setSingleShot(true);
    resultsTimer_.setInterval(100);  // at most ten list refreshes a second while the pass publishes
    connect(&resultsTimer_, &QTimer::timeout, this, &GalleryModel::flushResults);

    // A reload announces the applications last, once every list is set.
    connect(&library_, &FlowLibrary::applicationsChanged, this, [this] {
        // syncApp runs first so that rebuildApp reads the application it may just have chosen.
        syncApp();
        rebuildApp();
    });
    connect(&settings_, &AppSettings::selectedAppChanged, this, &GalleryModel::rebuildApp);
    connect(&settings_, &AppSettings::mediaFilterChanged, this, [this] {
        // A filter change alters which flows pass, so the results are announced at once rather
        // than throttled.
        refilter();
        flushResults();
    });
    connect(&index_, &GallerySearchIndex::flowChanged, this, &GalleryModel::flowChanged);
    connect(&library_, &FlowLibrary::flowSummaryChanged, this, &GalleryModel::summaryChanged);
    connect(&library_, &FlowLibrary::mediaCounted, this, [this] {
        // Counts are refreshed whatever the filter is, because the picker shows them for every
        // flow.
        recount();
        if (settings_.mediaFilter() == MediaFilter::all)
            return;  // the filter lets every flow through whatever the counts
        // Under images or videos the new counts may hide or show flows; that announcement goes
        // through the timer.
        refilter();
        scheduleResults();
    });
    connect(&index_, &GallerySearchIndex::cleared, this, [this] {
        // The index lost its entries, so the cached text snapshot and every flow's hits are
        // rebuilt before the filter is applied again.
        texts_.reset();
        researchAll();
        recount();
        refilter();
        flushResults();
    });

    // What another window did to the library: the selection follows its renames, moved
    // folders and removals, so that an action here never reaches screens nobody chose.
    // Folders moved or deleted here too (a sidebar drag, a category rename): the operations
    // that move screens follow their own renames.
    const auto followFolders = [this](const LibraryChange& change) {
        // A selection entry under `from` follows it to `to`; for a deleted folder an empty target
        // is passed.
        for (const auto& [from, to] : change.folderMoves)
            selection_.followFolder(from, to);
        for (const QString& folder : change.deletedFolders)
            selection_.followFolder(folder, QString());
    };
    connect(&library_, &FlowLibrary::changedElsewhere, this, [this, followFolders](const LibraryChange& change) {
        // Screen renames and removals made elsewhere are followed against the store root before
        // the folder moves are.
        selection_.follow(change.screens, library_.store().root());
        followFolders(change);
    });
    connect(&library_, &FlowLibrary::changedHere, this, followFolders);
    // The selection identifies a screen by the file behind its image URL; a screen with no URL
    // gets no identity.
    selection_.setIdentify([this](const ScreenID& id) -> std::optional<FileIdentity> {
        const QString path = library_.imageURL(id.folder, id.filename);
        return path.isEmpty() ? std::nullopt : FileIdentity::of(path);
    });

    syncApp();
    rebuildApp();
}

// Bumping the counter makes any scan still on the search thread stop early; its answer's watcher
// is the model's child and goes with the model.
GalleryModel::~GalleryModel() { abandonSearch(); }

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
    // Different texts that make the same query start no new scan, since search returns early when
    // the query equals wanted_.
    search(SearchQuery::make(text));
}

void GalleryModel::search(const QString& query)
{
    // wanted_ is the last query asked for and query_ the one whose results are shown; asking again
    // for the wanted query leaves a scan under way alone.
    if (query == wanted_)
        return;
    // Example: typing 'ab' and then going back to 'a' before the 'ab' scan answers: 'ab' is
    // abandoned here, wanted_ becomes 'a', which equals query_, so the shown results stay.
    abandonSearch();
    wanted_ = query;
    if (query == query_)
        return;  // the results shown are this query's already
    std::shared_ptr<SearchScan> scan = scanFor(query);
    // scanFor has just called texts(), so textBytes_ describes the current snapshot; an empty
    // query is taken without running the scan, and small text is scanned here on the main thread.
    if (query.isEmpty() || textBytes_ < timing_.inlineSearchBytes) {
        if (!query.isEmpty())
            scan->run();
        takeResults(query, *scan);
        retire(std::move(scan));
        refilter();
        flushResults();
        return;
    }
    // While searching_ is set, flowChanged and summaryChanged note their folders in
    // changedWhileSearching_ for takeResults to redo.
    searching_ = true;
    // The counter's value now tags this scan; any later abandonSearch changes it, which stops the
    // worker through its predicate and makes the answer be ignored.
    const quint64 mine = latest_->load();
    // The answer comes through the event loop, even when the scan ends at once; the watcher
    // is the model's child, so the answer goes with the model.
    auto* answer = new QFutureWatcher<bool>(this);
    connect(answer, &QFutureWatcherBase::finished, this, [this, answer, scan, query, mine]() mutable {
        answer->deleteLater();
        const bool wanted = answer->result() && latest_->load() == mine;  // else a newer query took over
        if (wanted)
            takeResults(query, *scan);
        // The scan is retired either way, so its snapshot and the hits it swapped out are freed
        // off the main thread.
        retire(std::move(scan));
        if (!wanted)
            return;
        refilter();
        flushResults();
    });
    // The worker reads the counter through its own copy of latest_, not through the model; the
    // relaxed load only decides whether to stop early.
    answer->setFuture(QtConcurrent::run(&searchThread(), [scan, latest = latest_, mine] {
        return scan->run([&] { return latest->load(std::memory_order_relaxed) != mine; });
    }));
}

void GalleryModel::abandonSearch()
{
    // Every scan tagged with an older value becomes unwanted, including one that already ended but
    // whose answer is still queued.
    latest_->fetch_add(1);
    searching_ = false;
    // The notes belonged to the abandoned scan; the next scan starts with none.
    changedWhileSearching_.clear();
}

void GalleryModel::settleSearch()
{
    // Does nothing unless a background scan is under way; if one is, the wanted query is scanned
    // inline so that the caller judges on its results right away.
    if (!searching_)
        return;
    researchAll();
    refilter();
    flushResults();
}

std::shared_ptr<const SearchScan::Texts> GalleryModel::texts()
{
    // The snapshot is rebuilt only after texts_ was reset; scans hold it by shared pointer, so a
    // reset never frees one that a worker still reads.
    if (!texts_) {
        auto texts = std::make_shared<SearchScan::Texts>();
        texts->reserve(flows_.size());
        for (const AppFlow& flow : flows_)
            texts->push_back({flow.summary.folderName, index_.entry(flow.summary.folderName), flow.nameLower,
                              flow.categoryLower});
        // textBytes_ changes only with a new snapshot, and search compares it with the inline
        // threshold.
        textBytes_ = SearchScan::bytes(*texts);
        texts_ = std::move(texts);
    }
    return texts_;
}

std::shared_ptr<SearchScan> GalleryModel::scanFor(const QString& query)
{
    std::shared_ptr<const SearchScan::Texts> now = texts();
    // Text holding the new query holds the shown one too: only its hits need a look.
    const bool narrowing = !query_.isEmpty() && !query.isEmpty() && query.contains(query_);
    // One result slot per flow, in flows_ order; takeResults relies on the same indexing.
    std::vector<SearchScan::Flow> flows(flows_.size());
    // Example: shown 'ca' and new 'cat': a flow whose index entry is still the one it was searched
    // with starts from its 'ca' hits, while a changed or missing entry is scanned whole.
    if (narrowing) {
        for (size_t i = 0; i < flows_.size(); ++i) {
            const auto& entry = (*now)[i].entry;
            if (entry && entry == flows_[i].searched) {
                flows[i].narrow = true;
                flows[i].hits = flows_[i].hits;
            }
        }
    }
    // The query goes to the scan as UTF-8 bytes, in the same form as needle_, which searchFlow
    // passes to the index.
    return std::make_shared<SearchScan>(query.toUtf8(), std::move(now), std::move(flows));
}

void GalleryModel::takeResults(const QString& query, SearchScan& scan)
{
    // searching_ is cleared whether the results came from a worker or from an inline scan.
    searching_ = false;
    query_ = query;
    needle_ = query.toUtf8();
    // Swapped, not copied: the scan takes the hits it replaces away with it.
    std::vector<SearchScan::Flow>& found = scan.flows();
    const SearchScan::Texts& texts = scan.texts();
    for (size_t i = 0; i < flows_.size(); ++i) {
        flows_[i].hits.swap(found[i].hits);
        flows_[i].named = found[i].named;
        if (query.isEmpty())
            flows_[i].searched.reset();
        else
            flows_[i].searched = texts[i].entry;
    }
    // hits_ holds the published hits by folder, swapped with the scan's for the same reason as the
    // per-flow hits.
    std::swap(hits_, scan.hits());
    // Flows published or renamed while a worker searched are looked at again as they are now.
    for (const QString& folder : std::as_const(changedWhileSearching_)) {
        // A noted folder that is not in the current list is skipped.
        if (const qsizetype at = flowAt_.value(folder, -1); at >= 0) {
            AppFlow& flow = flows_[static_cast<size_t>(at)];
            // searchFlow uses the query_ and needle_ set above, so these flows are searched with
            // the new query against their current entry.
            searchFlow(flow);
            flow.named = nameMatches(flow);
        }
    }
    changedWhileSearching_.clear();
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

// Counts every flow of the selected application, whether it passes or not.
qint64 GalleryModel::totalCount() const { return static_cast<qint64>(flows_.size()); }

qint64 GalleryModel::totalScreens() const
{
    qint64 n = 0;
    // Sums screenCount over every flow, whether it passes or not.
    for (const AppFlow& flow : flows_)
        n += flow.summary.screenCount;
    return n;
}

const std::vector<CategoryGroup>& GalleryModel::filtered()
{
    // Rebuilt only after listChanged has marked it stale; a caller holding the reference sees it
    // rebuilt in place.
    if (!filteredStale_)
        return filtered_;
    filtered_.clear();
    for (const ShownGroup& group : shownGroups()) {
        // shownGroups already drops the groups in which no flow passes, so every kept group has at
        // least one flow.
        CategoryGroup kept{*group.name, {}};
        kept.flows.reserve(group.flows.size());
        for (const FlowSummary* flow : group.flows)
            kept.flows.push_back(*flow);
        filtered_.push_back(std::move(kept));
    }
    filteredStale_ = false;
    return filtered_;
}

std::vector<GalleryModel::ShownGroup> GalleryModel::shownGroups() const
{
    std::vector<ShownGroup> out;
    // flows_ was built by walking groups_ in order, so the running index k maps each group's flows
    // onto flows_; this holds only while the two change together, as rebuildApp and summaryChanged
    // keep them.
    size_t k = 0;
    for (const CategoryGroup& group : groups_) {
        // These pointers into groups_ and flows_ stay valid only until those vectors change.
        ShownGroup kept{&group.name, {}};
        for (size_t i = 0; i < group.flows.size(); ++i, ++k) {
            if (flows_[k].passes)
                kept.flows.push_back(&flows_[k].summary);
        }
        if (!kept.flows.empty())
            out.push_back(std::move(kept));
    }
    return out;
}

void GalleryModel::syncApp()
{
    const QStringList& apps = library_.applications();
    // With no applications the selected one is left as it is.
    if (apps.isEmpty())
        return;
    const std::optional<QString> selected = settings_.selectedApp();
    // A stored application that is still listed is kept; otherwise the first one is chosen and the
    // category is cleared.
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

FlowsOutcome GalleryModel::renameCategory(const QString& from, const QString& to)
{
    // With no selected application nothing is renamed and an empty outcome is returned.
    if (const std::optional<QString> app = settings_.selectedApp())
        return renameCategory(*app, from, to);
    return {};
}

FlowsOutcome GalleryModel::renameCategory(const QString& application, const QString& from, const QString& to)
{
    FlowsOutcome outcome = library_.renameCategory(application, from, to);
    // The selected category follows the rename only when it is the renamed one of the selected
    // application; the library's outcome is returned as it is.
    if (settings_.selectedApp() == application && selectedCategory_ == from)
        setSelectedCategory(to);
    return outcome;
}

void GalleryModel::setPendingScrollFlow(const std::optional<QString>& folder)
{
    // A folder set here is consumed at once; an empty value only clears the pending one.
    pendingScroll_ = folder;
    consumePendingScroll();
}

void GalleryModel::consumePendingScroll()
{
    const std::optional<QString> pending = pendingScroll_;
    if (!pending)
        return;
    const QString folder = *pending;
    settleSearch();  // judged on the typed query's results
    bool shown = false;
    // The flow counts as shown when any group of the filtered list holds its folder.
    for (const CategoryGroup& group : filtered()) {
        for (const FlowSummary& flow : group.flows)
            shown = shown || flow.folderName == folder;
    }
    // Judged with the media filter still on: a flow it hides clears a search too.
    if (!query_.isEmpty() && !shown)
        setSearchText(QString());

    // Counts come from the media index, or from the flow's stored screens when it has no entry
    // there; with neither, the filter is kept.
    std::optional<MediaCounts> counts;
    const auto& index = library_.mediaIndex();
    if (const auto it = index.find(folder); it != index.end())
        counts = it->second;
    else if (const std::optional<FlowMeta> meta = library_.meta(folder))
        counts = MediaCounts::of(meta->screens);
    const MediaFilter media = settings_.mediaFilter();
    // Example: the filter is on videos and the flow has 0 videos, so the filter goes back to all.
    if (counts && media != MediaFilter::all &&
        (media == MediaFilter::images ? counts->images : counts->videos) < 1)
        settings_.setMediaFilter(MediaFilter::all);

    pendingScroll_.reset();
    const GalleryScrollRequest request = GalleryScrollRequest::toFlow(folder);
    // scrollAnnounced goes out at once, while the scroll target itself is set only after
    // timing_.pendingScrollMs.
    Q_EMIT scrollAnnounced(request);
    QTimer::singleShot(timing_.pendingScrollMs, this, [this, request] { setScrollTarget(request); });
}

void GalleryModel::revealUnfiltered(const FlowSummary& flow)
{
    QStringList paths;
    // Without a preload function, or when no screen has an image path, the reveal finishes at
    // once.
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
    // The flow is captured by value, so finishReveal does not depend on the list still holding it.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, flow] {
        watcher->deleteLater();
        finishReveal(flow);
    });
    watcher->setFuture(preload_(paths));
}

void GalleryModel::finishReveal(const FlowSummary& flow)
{
    const std::optional<QString> app = settings_.selectedApp();
    // Gaps are measured twice: in the list as it is filtered now, and in the application's full
    // category list, which is what the list shows once the search and filter are cleared below.
    const BandGaps now = GalleryReveal::categoryGaps(flow.folderName, filtered());
    const BandGaps then =
        GalleryReveal::categoryGaps(flow.folderName, app ? library_.categories(*app) : std::vector<CategoryGroup>{});
    std::optional<QRectF> frame;
    // A flow whose band frame is unknown passes no frame to predictedFrame.
    if (const auto it = bandFrames_.frames.find(flow.folderName); it != bandFrames_.frames.end())
        frame = it->second;
    const QPointF anchor =
        GalleryReveal::anchor(GalleryReveal::predictedFrame(frame, now, then), bandFrames_.viewportHeight);

    // The curtain goes up before the search and filter are cleared, and comes down after
    // timing_.curtainMs.
    setRevealCurtain(true);
    setSearchText(QString());
    settings_.setMediaFilter(MediaFilter::all);
    setScrollTarget(GalleryScrollRequest{flow.folderName, anchor, false});
    QTimer::singleShot(timing_.curtainMs, this, [this] { setRevealCurtain(false); });
}

void GalleryModel::rebuildApp()
{
    const std::optional<QString> app = settings_.selectedApp();
    // With no selected application the lists end empty.
    groups_ = app ? library_.categories(*app) : std::vector<CategoryGroup>{};
    flows_.clear();
    flowAt_.clear();
    texts_.reset();
    for (const CategoryGroup& group : groups_) {
        for (const FlowSummary& summary : group.flows) {
            AppFlow flow;
            flow.summary = summary;
            flow.nameLower = summary.name.toLower();
            if (summary.categoryL1)
                flow.categoryLower = summary.categoryL1->toLower();
            // flowAt_ maps each folder to its position in flows_, which follows groups_ order;
            // every lookup by folder goes through it.
            flowAt_.insert(summary.folderName, static_cast<qsizetype>(flows_.size()));
            flows_.push_back(std::move(flow));
        }
    }
    // Order matters: researchAll fills hits for the new flows, recount sets their media counts,
    // and refilter uses both to set passes.
    researchAll();
    recount();
    refilter();
    // listChanged runs even when refilter saw no flag change, because flows_ was replaced.
    listChanged();
    Q_EMIT categoriesChanged();
    flushResults();
}

void GalleryModel::researchAll()
{
    // Any background scan is dropped and the wanted query is scanned inline over the current
    // snapshot, whatever its size.
    abandonSearch();
    const QString query = wanted_;
    std::shared_ptr<SearchScan> scan = scanFor(query);
    if (!query.isEmpty())
        scan->run();
    takeResults(query, *scan);
    retire(std::move(scan));
}

void GalleryModel::searchFlow(AppFlow& flow)
{
    const auto entry = index_.entry(flow.summary.folderName);
    // Hits come only for a non-empty query and a flow with an index entry; the entry itself
    // answers for the needle.
    flow.hits = !query_.isEmpty() && entry ? entry->find(needle_) : nullptr;
    flow.searched = query_.isEmpty() ? nullptr : entry;
    // hits_ pairs a flow's hits with the file list they index, and loses the flow when it has
    // none.
    if (flow.hits)
        hits_.set(flow.summary.folderName, FlowHits(GallerySearchIndex::Entry::filesOf(entry), flow.hits));
    else
        hits_.remove(flow.summary.folderName);
}

bool GalleryModel::matches(const AppFlow& flow) const
{
    const MediaFilter media = settings_.mediaFilter();
    // A flow without a media index entry passes the media test; only a known zero count hides it,
    // such as images 0 under the images filter.
    if (media != MediaFilter::all) {
        const auto& index = library_.mediaIndex();
        const auto it = index.find(flow.summary.folderName);
        if (it != index.end() && (media == MediaFilter::images ? it->second.images : it->second.videos) < 1)
            return false;
    }
    // A name or category match passes whatever its screens are, once the flow has passed the media
    // test.
    if (query_.isEmpty() || flow.named)
        return true;
    if (!flow.hits)
        return false;
    // Otherwise the flow passes only when one of its hit screens passes the media filter too; the
    // hits index the files of the searched entry.
    for (const int i : *flow.hits) {
        if (GalleryScreenFilter::passesMedia(flow.searched->files[static_cast<size_t>(i)], media))
            return true;
    }
    return false;
}

bool GalleryModel::nameMatches(const AppFlow& flow) const
{
    // A substring test on the lowered name and level-one category; an empty query matches nothing
    // here, and matches handles that case itself.
    return !query_.isEmpty() &&
        (flow.nameLower.contains(query_) || (flow.categoryLower && flow.categoryLower->contains(query_)));
}

MediaCounts GalleryModel::countsOf(const FlowSummary& flow) const
{
    const auto& index = library_.mediaIndex();
    const auto it = index.find(flow.folderName);
    if (it != index.end())
        return it->second;
    // A flow missing from the media index counts all its screens as images, so 12 screens give
    // {12, 0}.
    return MediaCounts{static_cast<int>(flow.screenCount), 0};
}

void GalleryModel::recount()
{
    // Totals start from zero on every call, and mediaCountsChanged goes out only when they differ
    // from the last ones.
    GalleryMediaCounts counts;
    for (AppFlow& flow : flows_) {
        // Each flow keeps its own counts so that flowChanged can adjust the totals by the
        // difference.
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
    // The flow's text changed, so the next search rebuilds the snapshot.
    texts_.reset();

    const MediaCounts counted = countsOf(flow.summary);
    if (counted != flow.counted) {
        // Example: a flow counted {3, 1} and now {4, 1} adds 1 to the image total.
        counts_.images += counted.images - flow.counted.images;
        counts_.videos += counted.videos - flow.counted.videos;
        flow.counted = counted;
        Q_EMIT mediaCountsChanged();
    }

    // A worker answers from the text it was given, so noting the folder makes takeResults search
    // it again with its current entry.
    if (searching_)
        changedWhileSearching_.insert(folder);
    const SearchScan::Hits hitsBefore = flow.hits;
    const auto searchedBefore = flow.searched;
    // Under a shown query the flow is searched now, so its results do not wait for a worker.
    if (!query_.isEmpty())
        searchFlow(flow);
    const bool passes = matches(flow);
    // Hits changed when one side has none, when the hit indexes differ, or when the same indexes
    // now point into a different file list.
    const bool hitsChanged = !flow.hits != !hitsBefore || (flow.hits && *flow.hits != *hitsBefore) ||
        (flow.hits && searchedBefore && searchedBefore->files != flow.searched->files);
    const bool passChanged = passes != flow.passes;
    if (passChanged) {
        flow.passes = passes;
        listChanged();
    }
    if (passChanged || hitsChanged)
        scheduleResults();
}

void GalleryModel::summaryChanged(const QString& folder)
{
    const qsizetype at = flowAt_.value(folder, -1);
    if (at < 0)
        return;
    // The summary is read from the library's full list; a folder absent there leaves everything as
    // it is.
    const std::vector<FlowSummary>& all = library_.summaries();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const FlowSummary& s) { return s.folderName == folder; });
    if (found == all.end())
        return;
    AppFlow& flow = flows_[static_cast<size_t>(at)];
    flow.summary = *found;
    flow.nameLower = found->name.toLower();
    flow.named = nameMatches(flow);
    texts_.reset();  // a search holds the names it was asked with
    if (searching_)
        changedWhileSearching_.insert(folder);
    size_t k = 0;
    // groups_ holds its own copy of each summary; the running offset k finds the group holding
    // flows_ position `at`, as shownGroups walks them.
    for (CategoryGroup& group : groups_) {
        if (static_cast<size_t>(at) < k + group.flows.size()) {
            group.flows[static_cast<size_t>(at) - k] = *found;
            break;
        }
        k += group.flows.size();
    }
    // The list is marked stale whether or not the flow passes, because its shown summary changed.
    listChanged();
    const bool passes = matches(flow);
    // The flow's own row is announced at once; the results are throttled, and only when the flow
    // starts or stops passing.
    Q_EMIT flowUpdated(folder);
    if (passes != flow.passes) {
        flow.passes = passes;
        scheduleResults();
    }
}

void GalleryModel::refilter()
{
    bool changed = false;
    // Every flow is checked again, and listChanged runs once if any flag flipped.
    for (AppFlow& flow : flows_) {
        const bool passes = matches(flow);
        changed = changed || passes != flow.passes;
        flow.passes = passes;
    }
    if (changed)
        listChanged();
}

void GalleryModel::listChanged()
{
    // filtered() rebuilds from the flags on its next call, and listVersion_ counts each change of
    // the list.
    filteredStale_ = true;
    ++listVersion_;
}

void GalleryModel::scheduleResults()
{
    // Starting only when idle means the first change of a burst decides when the announcement goes
    // out, at most 100 ms later.
    if (!resultsTimer_.isActive())
        resultsTimer_.start();
}

void GalleryModel::flushResults()
{
    // Stopping the timer keeps a pending throttled announcement from repeating this one.
    resultsTimer_.stop();
    Q_EMIT resultsChanged();
}

}  // namespace zembra
