/*
 * Exercises SuggestField, a titled field around an editable combo box whose text is reported to
 * its owner through textChanged. Host builds a shown, active, focused field with three suggestions
 * and records each emitted text in writes and the last in value, so tests can tell which actions
 * report edits and which stay silent. The tests drive the inner line edit with QTest keys and
 * cover typing, inline completion, picking from the list, host-side setText, replacing the
 * suggestions and the title label.
 */
#include "views/common/suggest_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

// A host that keeps the bound value the way the sheets do.
struct Host {
    explicit Host(const QString& initial = QString())
    {
        field.setText(initial);
        value = initial;
        // The initial text is set before this connect, so it never appears in writes;
        // setSuggestions comes after it, so any write it caused would show.
        QObject::connect(&field, &SuggestField::textChanged, [this](const QString& t) {
            value = t;
            writes.append(t);
        });
        field.setSuggestions({"Checkout", "Account", "Onboarding"});
        field.show();
        // Inline completion runs only in a focused box.
        field.activateWindow();
        // The wait's failure is reported but the constructor carries on to focusing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&field));
        field.comboBox()->setFocus();
    }

    QLineEdit* edit() const { return field.comboBox()->lineEdit(); }

    // A member initialiser, so the field exists before the constructor body touches it; the second
    // string is the placeholder shown while empty.
    SuggestField field{QStringLiteral("Category"), QStringLiteral("e.g. Checkout")};
    QString value;
    QStringList writes;
};

}  // namespace

TEST(SuggestField, ShowsTheBoundTextOrThePlaceholder)
{
    Host empty;
    // Filling the suggestions must not pull the first one into an empty box.
    EXPECT_EQ(empty.edit()->text(), QString());  // not the first suggestion
    EXPECT_EQ(empty.edit()->placeholderText(), QStringLiteral("e.g. Checkout"));
    EXPECT_EQ(empty.field.comboBox()->accessibleName(), QStringLiteral("Category"));
    EXPECT_EQ(empty.field.title(), QStringLiteral("Category"));
    EXPECT_TRUE(empty.writes.isEmpty());

    Host filled(QStringLiteral("Payments"));
    EXPECT_EQ(filled.edit()->text(), QStringLiteral("Payments"));
    EXPECT_TRUE(filled.writes.isEmpty());  // filling the list did not overwrite the value
}

TEST(SuggestField, WritesTheTextBackOnEveryEdit)
{
    Host host;
    QTest::keyClicks(host.edit(), QStringLiteral("Pay"));
    // One write per key, each carrying the whole text so far.
    EXPECT_EQ(host.writes, (QStringList{"P", "Pa", "Pay"}));
    EXPECT_EQ(host.value, QStringLiteral("Pay"));
    QTest::keyClick(host.edit(), Qt::Key_Backspace);
    EXPECT_EQ(host.value, QStringLiteral("Pa"));
    QTest::keyClick(host.edit(), Qt::Key_Return);  // Enter does not add the text to the list
    EXPECT_EQ(host.field.suggestions(), (QStringList{"Checkout", "Account", "Onboarding"}));
    EXPECT_EQ(host.value, QStringLiteral("Pa"));
}

TEST(SuggestField, TypingAPrefixCompletesAndTheValueFollowsTheBox)
{
    Host host;
    QTest::keyClicks(host.edit(), QStringLiteral("ch"));
    // Compared without case, since only the completion to Checkout is required; the completed tail
    // stays selected so further typing replaces it.
    EXPECT_EQ(host.edit()->text().compare(QStringLiteral("Checkout"), Qt::CaseInsensitive), 0);
    EXPECT_EQ(host.edit()->selectedText(), QStringLiteral("eckout"));
    // value tracks the box's text, the completed part included.
    EXPECT_EQ(host.value, host.edit()->text());
    // Accepting takes the suggestion's own spelling.
    QTest::keyClick(host.edit(), Qt::Key_Return);
    EXPECT_EQ(host.value, QStringLiteral("Checkout"));
}

TEST(SuggestField, PickingASuggestionSetsTheValue)
{
    Host host(QStringLiteral("typed"));
    host.field.comboBox()->setCurrentIndex(1);  // what choosing from the popup does
    // Changing the index writes through with no key typed, replacing the earlier value typed.
    EXPECT_EQ(host.value, QStringLiteral("Account"));
    EXPECT_EQ(host.edit()->text(), QStringLiteral("Account"));
}

TEST(SuggestField, HostUpdatesReplaceOnlyADifferentText)
{
    Host host;
    QTest::keyClicks(host.edit(), QStringLiteral("Paym"));
    host.edit()->setCursorPosition(2);
    // An equal text leaves the edit untouched, so the caret set at 2 survives.
    host.field.setText(QStringLiteral("Paym"));  // equal: caret stays
    EXPECT_EQ(host.edit()->cursorPosition(), 2);
    host.writes.clear();
    host.field.setText(QString());  // the host resets the value
    EXPECT_EQ(host.edit()->text(), QString());
    // A different text from the host still emits once, here with the empty string.
    EXPECT_EQ(host.writes, QStringList{QString()});
}

TEST(SuggestField, NewSuggestionsReplaceTheListButKeepTheText)
{
    Host host;
    QTest::keyClicks(host.edit(), QStringLiteral("Zz"));
    host.writes.clear();
    // rowsRemoved counts how often the model's list is actually replaced.
    QSignalSpy reset(host.field.comboBox()->model(), &QAbstractItemModel::rowsRemoved);

    host.field.setSuggestions({"Checkout", "Account", "Onboarding"});  // equal: untouched
    EXPECT_EQ(reset.count(), 0);
    host.field.setSuggestions({"Account", "Checkout", "Onboarding"});  // order counts
    EXPECT_EQ(host.field.suggestions(), (QStringList{"Account", "Checkout", "Onboarding"}));
    EXPECT_EQ(reset.count(), 1);
    // Even a list made of the typed text itself must not change the box or emit.
    host.field.setSuggestions({"Zz"});
    EXPECT_EQ(host.field.suggestions(), QStringList{"Zz"});

    // Across all three replacements, the text, caret and value stay as typed and nothing is
    // written.
    EXPECT_EQ(host.edit()->text(), QStringLiteral("Zz"));
    EXPECT_EQ(host.edit()->cursorPosition(), 2);
    EXPECT_TRUE(host.writes.isEmpty());
    EXPECT_EQ(host.value, QStringLiteral("Zz"));
}

TEST(SuggestField, TitleIsPlainText)
{
    SuggestField field(QStringLiteral("<b>App</b>"), QString());
    auto* label = field.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // Plain text makes markup in the title show literally, so the <b> tags appear as written.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}
