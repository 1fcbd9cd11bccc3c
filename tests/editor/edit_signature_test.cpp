/*
 * Pins the text EditSignature::of builds from zones and patches: each zone as kind|x,y,w,h joined
 * by semicolons, then a hash, then each patch keyed by its file or, when it has none, by its id in
 * upper case. Doubles keep every digit needed to tell them apart, and whole numbers gain a .0.
 */
#include "editor/edit_signature.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

RedactShape zone(RedactShape::Kind kind, NormRect rect)
{
    RedactShape s;
    s.kind = kind;
    s.rect = rect;
    return s;
}

}  // namespace

TEST(EditSignature, Table)
{
    const RedactShape a = zone(RedactShape::Kind::rect, {0.1, 0.2, 0.3, 0.4});
    // Its height does not print as 0.3, so the expected text shows that no digit is rounded away.
    const RedactShape b = zone(RedactShape::Kind::ellipse, {0, 0.5, 1, 0.30000000000000004});
    EditorPatch stored;
    stored.rect = {0.25, 0, 0.5, 0.125};
    stored.file = QStringLiteral("01.patch-1.png");
    EditorPatch fresh;
    fresh.id = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    fresh.rect = {1, 1, 0, 0};

    struct Case {
        const char* name;
        std::vector<RedactShape> shapes;
        std::vector<EditorPatch> patches;
        QString expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}, "#"},
        {"one zone", {a}, {}, "rect|0.1,0.2,0.3,0.4#"},
        {"two zones in order", {a, b}, {}, "rect|0.1,0.2,0.3,0.4;ellipse|0.0,0.5,1.0,0.30000000000000004#"},
        {"order matters", {b, a}, {}, "ellipse|0.0,0.5,1.0,0.30000000000000004;rect|0.1,0.2,0.3,0.4#"},
        {"stored patch by its file", {a}, {stored}, "rect|0.1,0.2,0.3,0.4#01.patch-1.png|0.25,0.0,0.5,0.125"},
        {"new patch by its upper-case id", {}, {fresh, stored},
         "#0F8FAD5B-D9CB-469F-A165-70867728950E|1.0,1.0,0.0,0.0;01.patch-1.png|0.25,0.0,0.5,0.125"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditSignature::of(c.shapes, c.patches), c.expected);
    }
}

TEST(EditSignature, AnyMoveChangesIt)
{
    RedactShape a = zone(RedactShape::Kind::rect, {0.1, 0.2, 0.3, 0.4});
    const QString before = EditSignature::of({a}, {});
    // The next double above 0.1 is the smallest move there is, and it must still give a different
    // string.
    a.rect.x = std::nextafter(0.1, 1.0);
    EXPECT_NE(EditSignature::of({a}, {}), before);
}
