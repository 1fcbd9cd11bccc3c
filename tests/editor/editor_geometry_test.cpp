/*
 * Checks the editor's view arithmetic. frame fits a picture into the area, scales it about the
 * centre by zoom and shifts it by pan. clampPan and setZoom keep that pan within the room the
 * zoomed picture leaves, and setZoom also holds an anchor point still. normRect, resize, squared,
 * keptInside and handlePoint move between view points and normalised rectangles.
 */
#include "editor/editor_geometry.h"

#include <gtest/gtest.h>

using namespace zembra;
namespace G = zembra::EditorGeometry;

namespace {

// View rectangles are compared within 1e-9 and normalised ones within 1e-12, so rounding in the
// arithmetic does not fail a case.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

void expectNorm(const NormRect& actual, const NormRect& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.width, expected.width, 1e-12);
    EXPECT_NEAR(actual.height, expected.height, 1e-12);
}

}  // namespace

TEST(EditorGeometry, FrameFitsCentresZoomsAndPans)
{
    struct Case {
        const char* name;
        QSizeF container;
        QSizeF content;
        double zoom;
        QPointF pan;
        QRectF expected;
    };
    // A 100 × 200 picture in a 400 × 400 area scales by the smaller ratio, 400 / 200 = 2, to 200 ×
    // 400, centred at x 100. Zoom 2 makes it 400 × 800 about the centre, so y is 200 − 400 = −200.
    // Pan then adds to x and y.
    const Case cases[] = {
        {"tall picture fits the height", {400, 400}, {100, 200}, 1, {}, {100, 0, 200, 400}},
        {"wide picture fits the width", {400, 400}, {200, 100}, 1, {}, {0, 100, 400, 200}},
        {"zoom grows about the centre", {400, 400}, {100, 200}, 2, {}, {0, -200, 400, 800}},
        {"pan moves the centre", {400, 400}, {100, 200}, 2, {30, -40}, {30, -240, 400, 800}},
        {"content without size is empty at the pan", {400, 400}, {0, 200}, 3, {10, 20}, {10, 20, 0, 0}},
        {"negative content is empty too", {400, 400}, {-5, 10}, 1, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(G::frame(c.container, c.content, c.zoom, c.pan), c.expected);
    }
}

TEST(EditorGeometry, ClampPanKeepsTheZoomedPictureOverTheArea)
{
    const QSizeF area(400, 400);
    const QSizeF picture(100, 200);  // fitted 200 × 400
    struct Case {
        const char* name;
        QPointF pan;
        double zoom;
        std::optional<QSizeF> image;
        QSizeF container;
        QPointF expected;
    };
    // Room is half the overflow. At zoom 3 the fit becomes 600 × 1200, so x may move ±(600 − 400)
    // / 2 = 100 and y ±(1200 − 400) / 2 = 400, and −150 clamps on x only. Without a still or a
    // measured area the pan comes back as given.
    const Case cases[] = {
        {"fitted: no room either way", {50, 50}, 1, picture, area, {0, 0}},
        {"zoom 2: x room 0, y room 200", {50, 500}, 2, picture, area, {0, 200}},
        {"zoom 3: x room 100, y room 400", {-150, -150}, 3, picture, area, {-100, -150}},
        {"no still: unchanged", {999, -999}, 3, std::nullopt, area, {999, -999}},
        {"area not measured: unchanged", {999, 5}, 3, picture, QSizeF(0, 0), {999, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(G::clampPan(c.pan, c.container, c.image, c.zoom), c.expected);
    }
}

TEST(EditorGeometry, SetZoomKeepsThePointUnderTheAnchor)
{
    const QSizeF area(400, 400);
    const QSizeF picture(100, 200);
    const G::ZoomPan fitted{1, {}};
    const QPointF anchor(250, 100);
    const QRectF before = G::frame(area, picture, 1, {});
    // The anchor as a fraction of the picture: (250 − 100) / 200 = 0.75 across and 100 / 400 =
    // 0.25 down.
    const QPointF norm = G::toNorm(anchor, before);

    // At zoom 2 the frame is {0, −200, 400, 800}, which puts that point at (300, 0). Holding it
    // needs pan 100 on y, within its room of 200, and −50 on x, where the room is 0.
    const G::ZoomPan z = G::setZoom(2, anchor, fitted, area, picture);
    EXPECT_EQ(z.zoom, 2);
    const QRectF after = G::frame(area, picture, z.zoom, z.pan);
    // x has no room to pan at zoom 2 (the picture is exactly as wide as the area), y keeps the point.
    EXPECT_NEAR(G::toView(norm, after).y(), anchor.y(), 1e-9);
    EXPECT_EQ(z.pan.x(), 0);

    // At zoom 3 both axes have room, so the point stays put on both.
    const G::ZoomPan z3 = G::setZoom(3, anchor, fitted, area, picture);
    const QPointF back = G::toView(norm, G::frame(area, picture, z3.zoom, z3.pan));
    EXPECT_NEAR(back.x(), anchor.x(), 1e-9);
    EXPECT_NEAR(back.y(), anchor.y(), 1e-9);
}

TEST(EditorGeometry, SetZoomLimitsAndResetsThePan)
{
    const QSizeF area(400, 400);
    const QSizeF picture(100, 200);
    struct Case {
        const char* name;
        double wanted;
        std::optional<QPointF> anchor;
        G::ZoomPan current;
        std::optional<QSizeF> image;
        G::ZoomPan expected;
    };
    // The wanted zoom is held to 1…6. At 6 the fit is 1200 × 2400, giving y a room of (2400 − 400)
    // / 2 = 1000. Without an anchor the old pan is only clamped. Without a still the anchor is
    // ignored and the pan is kept.
    const Case cases[] = {
        {"below 1 is 1 with no pan", 0.2, QPointF(0, 0), {2, {0, 100}}, picture, {1, {0, 0}}},
        {"above 6 is 6, pan clamped", 9, std::nullopt, {6, {0, 5000}}, picture, {6, {0, 1000}}},
        {"same zoom only clamps", 2, QPointF(10, 10), {2, {0, 900}}, picture, {2, {0, 200}}},
        {"no anchor keeps the centre", 3, std::nullopt, {2, {0, 50}}, picture, {3, {0, 50}}},
        {"no still: no anchor, pan as is", 3, QPointF(0, 0), {2, {70, 80}}, std::nullopt, {3, {70, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const G::ZoomPan z = G::setZoom(c.wanted, c.anchor, c.current, area, c.image);
        EXPECT_EQ(z.zoom, c.expected.zoom);
        EXPECT_EQ(z.pan, c.expected.pan);
    }
}

TEST(EditorGeometry, NormRectSpansTwoPointsClampedOntoThePicture)
{
    const QRectF r(100, 50, 200, 400);
    struct Case {
        const char* name;
        QPointF a;
        QPointF b;
        NormRect expected;
    };
    // With r at (100, 50) and 200 × 400, the first case gives x (150 − 100) / 200 = 0.25, y (150 −
    // 50) / 400 = 0.25, width 0.5 and height 0.25. In the last case both x values clamp to 1, so
    // the width is 0.
    const Case cases[] = {
        {"inside", {150, 150}, {250, 250}, {0.25, 0.25, 0.5, 0.25}},
        {"order does not matter", {250, 250}, {150, 150}, {0.25, 0.25, 0.5, 0.25}},
        {"outside clamps to the edges", {0, 0}, {500, 600}, {0, 0, 1, 1}},
        {"both beyond one edge give a flat rectangle", {400, 100}, {500, 300}, {1, 0.125, 0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNorm(G::normRect(c.a, c.b, r), c.expected);
    }
}

TEST(EditorGeometry, ResizeMovesTheHandlesEdgesAndMirrorsPastTheOppositeEdge)
{
    const NormRect n{0.2, 0.2, 0.4, 0.4};  // edges 0.2 … 0.6
    struct Case {
        EditorHandle handle;
        QPointF p;
        NormRect expected;
    };
    // A handle moves only its own edges: t takes y 0.3 and ignores x, leaving height 0.6 − 0.3 =
    // 0.3. Past the fixed corner the rectangle spans the two points: tl at (0.9, 0.8) against
    // (0.6, 0.6) gives width 0.3 and height 0.2.
    const Case cases[] = {
        {EditorHandle::tl, {0.1, 0.1}, {0.1, 0.1, 0.5, 0.5}},
        {EditorHandle::t, {0.9, 0.3}, {0.2, 0.3, 0.4, 0.3}},
        {EditorHandle::tr, {0.7, 0.1}, {0.2, 0.1, 0.5, 0.5}},
        {EditorHandle::r, {0.5, 0.9}, {0.2, 0.2, 0.3, 0.4}},
        {EditorHandle::br, {0.8, 0.7}, {0.2, 0.2, 0.6, 0.5}},
        {EditorHandle::b, {0.0, 0.25}, {0.2, 0.2, 0.4, 0.05}},
        {EditorHandle::bl, {0.3, 0.9}, {0.3, 0.2, 0.3, 0.7}},
        {EditorHandle::l, {0.5, 0.0}, {0.5, 0.2, 0.1, 0.4}},
        // tl dragged past br flips about the fixed corner instead of going negative
        {EditorHandle::tl, {0.9, 0.8}, {0.6, 0.6, 0.3, 0.2}},
        // an edge dragged exactly onto the opposite edge leaves a zero-width zone
        {EditorHandle::l, {0.6, 0.5}, {0.6, 0.2, 0.0, 0.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.handle));
        expectNorm(G::resize(n, c.handle, c.p), c.expected);
    }
}

TEST(EditorGeometry, SquaredTakesTheLargerSideInTheDragsDirection)
{
    const QPointF a(100, 100);
    EXPECT_EQ(G::squared({130, 110}, a, false), QPointF(130, 110));
    // With square on, the shorter side takes the longer side's length but keeps its own sign. From
    // (100, 100), +30/+10 becomes +30/+30, −10/+50 becomes −50/+50 and −40/−20 becomes −40/−40.
    EXPECT_EQ(G::squared({130, 110}, a, true), QPointF(130, 130));
    EXPECT_EQ(G::squared({90, 150}, a, true), QPointF(50, 150));
    EXPECT_EQ(G::squared({60, 80}, a, true), QPointF(60, 60));
}

TEST(EditorGeometry, KeptInsideStopsEachEdgeAtThePicture)
{
    // The size is kept and the rectangle slides back: 0.9 + 0.3 passes 1, so x becomes 0.7.
    expectNorm(G::keptInside({0.9, -0.2, 0.3, 0.1}), {0.7, 0, 0.3, 0.1});
    expectNorm(G::keptInside({-0.5, 0.95, 0.2, 0.2}), {0, 0.8, 0.2, 0.2});
    expectNorm(G::keptInside({0.1, 0.2, 0.3, 0.4}), {0.1, 0.2, 0.3, 0.4});
}

TEST(EditorGeometry, HandlePointsFollowTheImageRectangle)
{
    const QRectF r(10, 20, 200, 400);
    const NormRect n{0.25, 0.5, 0.5, 0.25};
    // Points are r.x + n.x × r.width and r.y + n.y × r.height. tl is (10 + 50, 20 + 200), r is at
    // (160, 270) and b is at (110, 320).
    EXPECT_EQ(G::handlePoint(EditorHandle::tl, n, r), QPointF(60, 220));
    EXPECT_EQ(G::handlePoint(EditorHandle::r, n, r), QPointF(160, 270));
    EXPECT_EQ(G::handlePoint(EditorHandle::b, n, r), QPointF(110, 320));
}
