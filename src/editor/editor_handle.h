#pragma once

#include <QPointF>

#include <array>

namespace zembra {

// The eight resize handles of a rectangle. allHandles is the order they are hit-tested and drawn in.
enum class EditorHandle { tl, t, tr, r, br, b, bl, l };

inline constexpr std::array<EditorHandle, 8> allHandles{EditorHandle::tl, EditorHandle::t,  EditorHandle::tr,
                                                        EditorHandle::r,  EditorHandle::br, EditorHandle::b,
                                                        EditorHandle::bl, EditorHandle::l};

// Where the handle sits, as fractions of the rectangle's width and height from its top left.
constexpr QPointF handleFraction(EditorHandle h)
{
    switch (h) {
    case EditorHandle::tl: return {0, 0};
    case EditorHandle::t: return {0.5, 0};
    case EditorHandle::tr: return {1, 0};
    case EditorHandle::r: return {1, 0.5};
    case EditorHandle::br: return {1, 1};
    case EditorHandle::b: return {0.5, 1};
    case EditorHandle::bl: return {0, 1};
    case EditorHandle::l: return {0, 0.5};
    }
    return {0, 0};
}

constexpr bool isCorner(EditorHandle h)
{
    return h == EditorHandle::tl || h == EditorHandle::tr || h == EditorHandle::br || h == EditorHandle::bl;
}

// The handle across the rectangle: tl ↔ br, tr ↔ bl, t ↔ b, l ↔ r.
constexpr EditorHandle oppositeHandle(EditorHandle h)
{
    switch (h) {
    case EditorHandle::tl: return EditorHandle::br;
    case EditorHandle::t: return EditorHandle::b;
    case EditorHandle::tr: return EditorHandle::bl;
    case EditorHandle::r: return EditorHandle::l;
    case EditorHandle::br: return EditorHandle::tl;
    case EditorHandle::b: return EditorHandle::t;
    case EditorHandle::bl: return EditorHandle::tr;
    case EditorHandle::l: return EditorHandle::r;
    }
    return h;
}

}  // namespace zembra
