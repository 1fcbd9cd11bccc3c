#pragma once

#include "gallery/gallery_band_frames.h"
#include "gallery/gallery_media_counts.h"
#include "gallery/gallery_scroll_request.h"
#include "gallery/gallery_search_index.h"
#include "gallery/gallery_selection.h"
#include "gallery/search_hits.h"
#include "gallery/search_scan.h"
#include "library/category_group.h"
#include "library/flows_outcome.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zembra {

class AppSettings;
class FlowLibrary;

// The state of one library section: selected category, search text, pending scroll, band
// frames, reveal curtain and screen selection, and what follows from them for the selected
// application (the categories and flows to show, the search hits, the media counts). Lives as
// long as the section is shown. A published flow updates that flow only; the lists it changes
// are refreshed at most ten times a second. A search through much text runs on a worker; the
// newest query's answer is taken when it comes, older ones are dropped. Main thread only.
class GalleryModel : public QObject {
    Q_OBJECT
public:
    GalleryModel(FlowLibrary& library, AppSettings& settings, const GallerySearchIndex& searchIndex,
                 QObject* parent = nullptr);
    ~GalleryModel() override;

    FlowLibrary& library() const { return library_; }
    AppSettings& settings() const { return settings_; }

    const std::optional<QString>& selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(const std::optional<QString>& name);
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    const std::optional<GalleryScrollRequest>& scrollTarget() const { return scrollTarget_; }
    void setScrollTarget(const std::optional<GalleryScrollRequest>& request);
    GalleryBandFrames& bandFrames() { return bandFrames_; }
    bool revealCurtain() const { return revealCurtain_; }
    void setRevealCurtain(bool on);
    GallerySelection& selection() { return selection_; }

    // The trimmed, lower-cased search text whose results are shown: the search text's, once
    // its answer has come.
    const QString& query() const { return query_; }
    // The selected application's categories and flows, unfiltered (the sidebar's lists).
    const std::vector<CategoryGroup>& categories() const { return groups_; }
    qint64 totalCount() const;
    qint64 totalScreens() const;
    // The categories and flows that pass the media filter and the search, empty groups dropped.
    const std::vector<CategoryGroup>& filtered();
    // What filtered() lists, without copies: each group's name and its flows, valid until the
    // model changes next.
    struct ShownGroup {
        const QString* name;
        std::vector<const FlowSummary*> flows;
    };
    std::vector<ShownGroup> shownGroups() const;
    // Changes whenever filtered() would list other flows or other summaries; the same number
    // means the same list, whatever the hits.
    quint64 listVersion() const { return listVersion_; }
    // Every screen of the selected application whose text holds the query.
    const SearchHits& searchHits() const { return hits_; }
    const GalleryMediaCounts& mediaCounts() const { return counts_; }

    // Keeps the selected application pointing at one the library has.
    void syncApp();
    void selectApp(const QString& application);
    void openFlow(const QString& folderName);
    void openCategory(const QString& name);
    // A category of the selected application, or of `application`.
    // What the library did to each flow of the category.
    FlowsOutcome renameCategory(const QString& from, const QString& to);
    FlowsOutcome renameCategory(const QString& application, const QString& from, const QString& to);

    // The waits of the pending scroll and of the reveal; tests shorten them.
    struct Timing {
        int pendingScrollMs = 350;
        int curtainMs = 100;
        // A search through less text than this runs at once, on the main thread: it takes well
        // under a millisecond, less than a trip to a worker.
        qsizetype inlineSearchBytes = 256 * 1024;
    };
    void setTiming(Timing timing) { timing_ = timing; }
    // Loads the pictures of these screen files into the memory cache, off the main thread.
    // Without it the reveal goes on without preloading.
    using Preload = std::function<QFuture<void>(const QStringList& paths)>;
    void setPreload(Preload preload) { preload_ = std::move(preload); }

    // The flow this window's capture or new-flow sheet made, to scroll to; it belongs to this
    // window alone. Taken up at once.
    const std::optional<QString>& pendingScrollFlow() const { return pendingScroll_; }
    void setPendingScrollFlow(const std::optional<QString>& folder);
    // Takes up the pending flow: lifts a search or a media filter that would hide it, and
    // scrolls to it a moment later. Nothing when no flow is pending.
    void consumePendingScroll();
    // Lifts search and media filter behind the curtain, keeping the flow's band where it is
    // on screen, then lowers the curtain.
    void revealUnfiltered(const FlowSummary& flow);

Q_SIGNALS:
    void selectedCategoryChanged();
    void searchTextChanged();
    void scrollTargetChanged();
    // A scroll request is on its way (the pending flow's, after its wait): the list may move
    // close to the target now, so that only the last stretch of the glide is left for later.
    void scrollAnnounced(const GalleryScrollRequest& request);
    void revealCurtainChanged();
    // The application, its categories or its flows changed.
    void categoriesChanged();
    // filtered() or searchHits() changed.
    void resultsChanged();
    void mediaCountsChanged();
    // One flow's summary changed in place (its name, its screen count): what shows it can follow that flow
    // alone. Its place in the lists is unchanged.
    void flowUpdated(const QString& folder);

private:
    struct AppFlow {
        FlowSummary summary;
        QString nameLower;
        std::optional<QString> categoryLower;
        std::shared_ptr<const GallerySearchIndex::Entry> searched;  // the entry `hits` came from
        SearchScan::Hits hits;  // indexes into searched->files; null: none
        bool named = false;     // the name or category holds the query shown
        MediaCounts counted;    // what this flow adds to the media counts
        bool passes = true;
    };

    void rebuildApp();
    void finishReveal(const FlowSummary& flow);
    void search(const QString& query);
    void settleSearch();
    void abandonSearch();
    std::shared_ptr<const SearchScan::Texts> texts();
    std::shared_ptr<SearchScan> scanFor(const QString& query);
    void takeResults(const QString& query, SearchScan& scan);
    void researchAll();
    void searchFlow(AppFlow& flow);
    bool matches(const AppFlow& flow) const;
    bool nameMatches(const AppFlow& flow) const;
    MediaCounts countsOf(const FlowSummary& flow) const;
    void recount();
    void flowChanged(const QString& folder);
    void summaryChanged(const QString& folder);
    void refilter();
    void listChanged();
    void scheduleResults();
    void flushResults();

    FlowLibrary& library_;
    AppSettings& settings_;
    const GallerySearchIndex& index_;

    std::optional<QString> selectedCategory_;
    QString searchText_;
    QString query_;
    QByteArray needle_;
    QString wanted_;  // the search text's query, whose answer may still be on its way
    // Bumped by each search; a worker stops once it no longer holds its own number.
    std::shared_ptr<std::atomic<quint64>> latest_ = std::make_shared<std::atomic<quint64>>(0);
    bool searching_ = false;
    QSet<QString> changedWhileSearching_;  // flows published while a worker searched
    std::shared_ptr<const SearchScan::Texts> texts_;  // the flows' texts; null once one changed
    qsizetype textBytes_ = 0;
    std::optional<GalleryScrollRequest> scrollTarget_;
    std::optional<QString> pendingScroll_;
    GalleryBandFrames bandFrames_;
    bool revealCurtain_ = false;
    GallerySelection selection_;
    Timing timing_;
    Preload preload_;

    std::vector<CategoryGroup> groups_;
    std::vector<AppFlow> flows_;  // the groups' flows in display order
    QHash<QString, qsizetype> flowAt_;
    SearchHits hits_;
    GalleryMediaCounts counts_;
    std::vector<CategoryGroup> filtered_;
    bool filteredStale_ = true;
    quint64 listVersion_ = 0;
    QTimer resultsTimer_;
};

}  // namespace zembra
