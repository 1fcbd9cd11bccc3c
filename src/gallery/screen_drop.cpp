/*
 * Computes drop zones for dragged screens, reorders a flow's file list around the dropped block,
 * and encodes and checks the plain-text payload of a screen drag. Zones are positions in the
 * flow's full list; placeholderIndex turns one into a position among the visible, non-carried
 * screens through GalleryScreenFilter.
 */
#include "gallery/screen_drop.h"

#include "gallery/gallery_screen_filter.h"
#include "library/flow_library.h"
#include "platform/library_paths.h"
#include "platform/unsafe_name_error.h"

#include <algorithm>

namespace zembra::ScreenDrop {

// Exactly half-way goes right: card 3 of width 100 gives 3 at x 49 and 4 at x 50.
int zoneOnCard(int index, double x, double cardWidth) { return x < cardWidth * 0.5 ? index : index + 1; }

std::vector<QString> reordered(const std::vector<QString>& order, const QSet<QString>& carried, int zone)
{
    std::vector<QString> moving;
    std::vector<QString> rest;
    // Carried screens before the zone leave the list, shifting the insertion point left by their
    // count.
    int before = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (carried.contains(order[i])) {
            moving.push_back(order[i]);
            if (int(i) < zone)
                ++before;
        } else {
            rest.push_back(order[i]);
        }
    }
    // When none of the carried names is in the order, it is returned unchanged.
    if (moving.empty())
        return order;
    // Order a b c d, carried {a, c}, zone 3: before is 2, rest is b d, at is 1, giving b a c d.
    // The clamp keeps zones outside 0..size in range.
    const int at = std::clamp(zone - before, 0, int(rest.size()));
    rest.insert(rest.begin() + at, moving.begin(), moving.end());
    return rest;
}

int zoneInRow(const std::vector<RowCard>& cards, double x, int screenCount, double gap)
{
    for (const RowCard& card : cards) {
        // Cards are checked left to right; x in the space before a card gives that card's
        // position.
        if (x < card.left)
            return card.offset;
        if (x < card.left + card.width + gap)
            return zoneOnCard(card.offset, x - card.left, card.width);
    }
    return screenCount;
}

int placeholderIndex(const std::vector<ScreenRef>& screens, const QString& folder, const SearchHits& hits,
                     MediaFilter media, const QSet<QString>& carried, int zone)
{
    return GalleryScreenFilter::insertionIndex(zone, GalleryScreenFilter::visible(screens, folder, hits, media),
                                               carried);
}

QSet<ScreenID> carried(const ScreenID& grabbed, const QSet<ScreenID>& selection)
{
    // A one-screen selection, or a grab outside the selection, carries the grabbed screen alone.
    if (selection.contains(grabbed) && selection.size() >= 2)
        return selection;
    return {grabbed};
}

QString payloadText(const ScreenID& id) { return id.folder + QLatin1Char('|') + id.filename; }

std::optional<ScreenID> resolvePayload(const FlowLibrary& library, const QString& text)
{
    const qsizetype bar = text.lastIndexOf(QLatin1Char('|'));
    // Splitting at the last bar lets a folder name hold '|'; no bar, or a bar first (empty
    // folder), gives nothing.
    if (bar <= 0)
        return std::nullopt;
    const ScreenID id{text.left(bar), text.mid(bar + 1)};
    try {
        const QString root = library.store().root();
        // The resolved paths are discarded; the calls serve only to throw UnsafeNameError on a
        // rejected name.
        LibraryPaths::resolveFile(LibraryPaths::resolveFolder(root, id.folder), id.filename);
    } catch (const UnsafeNameError&) {
        return std::nullopt;
    }
    const auto& flows = library.summaries();
    const bool listed = std::any_of(flows.begin(), flows.end(), [&](const FlowSummary& flow) {
        return flow.folderName == id.folder;
    });
    if (!listed)
        return std::nullopt;
    return id;
}

bool fromLibraryDrag(const FlowLibrary& library, const std::optional<ScreenID>& dragged, const QString& text)
{
    // Any payload not resolving to exactly the grabbed screen fails.
    return dragged && resolvePayload(library, text) == dragged;
}

}  // namespace zembra::ScreenDrop
