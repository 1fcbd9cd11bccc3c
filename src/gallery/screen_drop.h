#pragma once

#include "gallery/screen_id.h"
#include "gallery/search_hits.h"
#include "models/media_filter.h"
#include "models/screen_ref.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace zembra {

class FlowLibrary;

// Where dragged screens land in a band. A zone is a boundary in the flow's full screen list:
// the drop goes before the screen at that position, the screen count meaning after the last.
namespace ScreenDrop {

// A card's zone for a point `x` across it: its own position on its left half, the next one
// on its right half.
int zoneOnCard(int index, double x, double cardWidth);

// The flow's order after dropping the carried screens (kept in flow order, as one block) at
// `zone`. The carried screens before the zone no longer count.
std::vector<QString> reordered(const std::vector<QString>& order, const QSet<QString>& carried, int zone);

// What a drag carries: the whole selection when the grabbed screen is in it and it holds at
// least two screens, otherwise the grabbed screen alone.
QSet<ScreenID> carried(const ScreenID& grabbed, const QSet<ScreenID>& selection);

// A card of a band's row: its screen's position in the flow and its place across the row.
struct RowCard {
    int offset = 0;
    double left = 0;
    double width = 0;
};

// The zone under `x` in a row of cards laid left to right with `gap` after each: a card and
// the gap after it follow the card's rule; left of the first card is that card's position;
// past the last card, and in a row without cards, the end of the flow.
int zoneInRow(const std::vector<RowCard>& cards, double x, int screenCount, double gap);

// Where the placeholder opens for `zone`: its position among the screens the band shows that
// are not being carried out of it.
int placeholderIndex(const std::vector<ScreenRef>& screens, const QString& folder, const SearchHits& hits,
                     MediaFilter media, const QSet<QString>& carried, int zone);

// The plain text a screen's drag offers other programs: "<folder>|<file>".
QString payloadText(const ScreenID& id);
// The screen a dropped text names, when it names one in this library: the folder must be a
// flow the library lists and both names must pass the library's name checks. Text from any
// other source ("../x|y", absolute paths, another library's folders) gives nothing.
std::optional<ScreenID> resolvePayload(const FlowLibrary& library, const QString& text);
// Whether a drop comes from the library's own screen drag: one is under way and the dropped
// text names its grabbed screen. Anything else a band refuses.
bool fromLibraryDrag(const FlowLibrary& library, const std::optional<ScreenID>& dragged, const QString& text);

}  // namespace ScreenDrop

}  // namespace zembra
