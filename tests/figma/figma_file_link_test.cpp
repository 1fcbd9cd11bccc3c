#include "figma/figma_auto_link.h"
#include "figma/figma_file_link.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {
using Opt = std::optional<QString>;
// An absent expectation; EXPECT_EQ on std::optional tells an absent value apart from a present
// one.
const Opt none = std::nullopt;
}  // namespace

TEST(FigmaFileLink, ReadsKeyNodeAndCanonicalForm)
{
    // One row: the pasted text and the three results it must give; the node id can be absent while
    // the key and canonical form are present.
    struct Case {
        const char* link;
        Opt key;
        Opt nodeId;
        Opt canonical;
    };
    // The rows show that a file path becomes design in the canonical form, and that the title
    // segment and other query items are dropped. Dash ids turn into colon ids (1-2 gives 1:2,
    // I1-2;3-4 gives I1:2;3:4), while %3A reads as a colon (12%3A34 gives 12:34). A port and
    // doubled slashes are passed over, and an empty or valueless node-id reads as none.
    const std::vector<Case> cases = {
        {"https://www.figma.com/design/AbC123/Some-Title?node-id=1-2", "AbC123", "1:2",
         "https://www.figma.com/design/AbC123?node-id=1-2"},
        {"https://www.figma.com/file/AbC123/Some-Title?node-id=1-2", "AbC123", "1:2",
         "https://www.figma.com/design/AbC123?node-id=1-2"},
        {"figma.com/design/AbC123", none, none, none},  // no host without a scheme
        {"https://FIGMA.com/design/K1?zembra=F&node-id=12%3A34", "K1", "12:34",
         "https://www.figma.com/design/K1?node-id=12:34"},
        {"http://figma.com:8080//file///K2/", "K2", none, "https://www.figma.com/design/K2"},
        {" \thttps://figma.com/design/K3?node-id=I1-2;3-4&node-id=9-9\t ", "K3", "I1:2;3:4",
         "https://www.figma.com/design/K3?node-id=I1-2;3-4"},
        {"https://figma.com/design/K4?node-id=", "K4", none, "https://www.figma.com/design/K4"},
        {"https://figma.com/design/K5?node-id", "K5", none, "https://www.figma.com/design/K5"},
        {"https://figma.com/design/K6#frag", "K6", none, "https://www.figma.com/design/K6"},
        {"https://figma.com/File/K7", none, none, none},
        {"https://figma.com/Design/K7", none, none, none},
        {"https://figma.com/file", none, none, none},
        {"https://figma.com/file/", none, none, none},
        {"https://figma.com/proto/K8", none, none, none},
        {"https://figma.com/board/K8", none, none, none},
        {"https://api.figma.com/design/K9", none, none, none},
        {"https://evil.com/design/K9", none, none, none},
        {"https://figma.com.evil.com/design/K9", none, none, none},
        {"https://figma.com/design/K9\n", none, none, none},  // only blanks are trimmed here
        {"not a link", none, none, none},
        {"", none, none, none},
    };
    // Every row checks all three functions, so a link refused by one must be refused by all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(FigmaFileLink::key(c.link), c.key);
        EXPECT_EQ(FigmaFileLink::nodeId(c.link), c.nodeId);
        EXPECT_EQ(FigmaFileLink::canonicalURL(c.link), c.canonical);
    }
}

TEST(FigmaAutoLink, AdoptsOnlyALinkCarryingTheFlowId)
{
    using Action = FigmaAutoLink::Action;
    const QString flow = QStringLiteral("3F2A-11");
    const QString link = QStringLiteral("https://www.figma.com/design/AbC123/T?node-id=1-2&zembra=3F2A-11");
    // current is the link the item already holds: absent means unset, and any present value, the
    // empty one included, counts as already linked.
    struct Case {
        const char* name;
        Opt clipboard;
        Opt current;
        Action expected;
    };
    // An adopted link is the clipboard text with the surrounding blanks and newline trimmed, not a
    // canonical form; the last row keeps its second zembra item. The value must match the flow id
    // exactly, with the same letter case and no percent-encoded padding, and only the first zembra
    // item is compared.
    const std::vector<Case> cases = {
        {"blanks and a line break around it", "  " + link + "\n", none, Action::adopt(link)},
        {"already linked", link, QString(), Action::none()},
        {"already linked elsewhere", link, QStringLiteral("https://www.figma.com/design/Other"), Action::none()},
        {"no clipboard", none, none, Action::none()},
        {"not a figma link", QStringLiteral("https://example.com/design/A?zembra=3F2A-11"), none, Action::none()},
        {"no query", QStringLiteral("https://figma.com/design/A"), none, Action::none()},
        {"no zembra item", QStringLiteral("https://figma.com/design/A?node-id=1-2"), none, Action::none()},
        {"zembra without value", QStringLiteral("https://figma.com/design/A?zembra"), none, Action::none()},
        {"other case", QStringLiteral("https://figma.com/design/A?zembra=3f2a-11"), none, Action::none()},
        {"padded value", QStringLiteral("https://figma.com/design/A?zembra=%203F2A-11"), none, Action::none()},
        {"first item counts", QStringLiteral("https://figma.com/design/A?zembra=X&zembra=3F2A-11"), none, Action::none()},
        {"first item matches", QStringLiteral("https://figma.com/design/A?zembra=3F2A-11&zembra=X"), none,
         Action::adopt(QStringLiteral("https://figma.com/design/A?zembra=3F2A-11&zembra=X"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kind and link are compared one field at a time.
        const Action action = FigmaAutoLink::decide(c.clipboard, flow, c.current);
        EXPECT_EQ(action.kind, c.expected.kind);
        EXPECT_EQ(action.link, c.expected.link);
    }
}
