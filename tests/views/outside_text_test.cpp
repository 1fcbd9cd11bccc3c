// Names, comments and messages from files and from Figma are shown as written, everywhere.
#include "app/shell_fixture.h"
#include "editor/screen_editor.h"
#include "support/future_wait.h"
#include "views/comments/comment_pin_preview_card.h"
#include "views/comments/comment_pin_shape.h"
#include "views/comments/comment_thread_panel.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/screen_card.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_comment_layer.h"
#include "views/redaction/editor_title_field.h"
#include "views/redaction/screen_editor_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kFolder = QStringLiteral("shop/checkout/pay");

// A text as Qt shows it in a place that takes `format`: markup is read, not shown.
QString asShown(const QString& text, Qt::TextFormat format)
{
    // Plain text, and auto text that Qt does not guess to be markup, is shown exactly as set.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    // Markup is rendered, and the plain text is what the user reads. For example, "<b>Bold</b> &
    // <i>more</i>" reads "Bold & more", which no longer contains the written text.
    document.setHtml(text);
    return document.toPlainText();
}

// An action's or button's text as shown: "&&" is "&", a lone "&" marks the shortcut.
QString withoutMnemonics(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the '&' and keeps the character after it, so "&&" gives "&" and "&Pay" gives
        // "Pay"; a trailing '&' is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// `where` names the widget's class and object name, `raw` is the text as set and `shown` is what
// is read after markup and mnemonics.
struct Place {
    QString where;
    QString raw;
    QString shown;
};

// Every text the user can read in the window: labels, tooltips, buttons, fields, menu items.
std::vector<Place> places(const QWidget& window)
{
    std::vector<Place> found;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // `findChildren` returns only descendants, so the window itself is added first.
    widgets.prepend(const_cast<QWidget*>(&window));
    for (QWidget* w : widgets) {
        const QString name = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        if (!w->toolTip().isEmpty())
            found.push_back({QStringLiteral("tooltip of ") + name, w->toolTip(), asShown(w->toolTip(), Qt::AutoText)});
        if (auto* label = qobject_cast<QLabel*>(w))
            found.push_back({name, label->text(), asShown(label->text(), label->textFormat())});
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            found.push_back({name, button->text(), withoutMnemonics(button->text())});
        if (auto* field = qobject_cast<QLineEdit*>(w))
            found.push_back({name, field->text(), field->text()});
        // Covers the items of every widget's actions, menus included.
        for (QAction* action : w->actions())
            found.push_back({QStringLiteral("action of ") + name, action->text(), withoutMnemonics(action->text())});
    }
    return found;
}

// No place takes the text for markup or for shortcut marks: wherever it is put, it is shown.
::testing::AssertionResult shownAsWritten(const QWidget& window, const QString& text)
{
    for (const Place& p : places(window)) {
        // Only places whose set text contains the text are checked; each of them must still
        // contain it once shown.
        if (p.raw.contains(text) && !p.shown.contains(text))
            return ::testing::AssertionFailure() << p.where.toStdString() << " shows \"" << p.shown.toStdString()
                                                 << "\" for \"" << p.raw.toStdString() << '"';
    }
    return ::testing::AssertionSuccess();
}

// Some place of the window shows the text (a long one at least its start).
bool showsSomewhere(const QWidget& window, const QString& text)
{
    // Only the first 24 characters are sought, because a long text can be elided. The
    // 360-character case would otherwise never match.
    const QString start = text.left(24);
    for (const Place& p : places(window))
        if (p.shown.contains(start))
            return true;
    return false;
}

// One flow whose name, category, screen name, pin and pulled thread all carry `text`.
void writeFlow(const TempLibrary& lib, const QString& text)
{
    FlowMeta meta = sampleMeta(text, 0);
    meta.application = QStringLiteral("Shop");
    // An empty text leaves the category unset rather than empty.
    meta.categoryL1 = text.isEmpty() ? std::nullopt : std::optional(text);
    for (const QString& file : {QStringLiteral("01.png"), QStringLiteral("02.png")}) {
        ScreenRef screen;
        screen.filename = file;
        screen.name = text;
        writeScreen(lib, kFolder + QLatin1Char('/') + file, 200);
        meta.screens.push_back(screen);
    }
    ScreenComment pin;
    pin.id = QStringLiteral("pin");
    pin.x = 0.3;
    pin.y = 0.5;
    pin.text = text;
    // The pin and the Figma thread go only on the first screen, the one the editor opens on.
    meta.screens[0].comments = std::vector<ScreenComment>{pin};
    FigmaThread thread;
    thread.rootId = QStringLiteral("7");
    thread.x = 0.7;
    thread.y = 0.5;
    thread.text = text;
    thread.authorHandle = text;
    // The reply carries the text in two of its fields.
    thread.replies.push_back(FigmaReply{QStringLiteral("8"), text, text, {}, {}, {}});
    meta.screens[0].figmaThreads = std::vector<FigmaThread>{thread};
    const FlowStore store = lib.store();
    QDir().mkpath(lib.path(kFolder));
    // The record is written and then its summary is added to the index, so the library lists the
    // flow when it opens.
    store.writeMeta(meta, kFolder);
    store.appendToIndex(FlowStore::summary(meta, kFolder));
}

}  // namespace

TEST(OutsideText, NamesCommentsAndMessagesAreShownAsWrittenEverywhere)
{
    struct Case {
        const char* name;
        QString text;
    };
    // The cases cover markup, an image tag, a long text, a right-to-left text and an empty text.
    const Case cases[] = {
        {"plain", QStringLiteral("Checkout")},
        {"markup", QStringLiteral("<b>Bold</b> & <i>more</i>")},
        {"image", QStringLiteral("<img src=\"/usr/share/pixmaps/debian-logo.png\">Card")},
        {"very long", QStringLiteral("Pay").repeated(120)},
        {"right to left", QStringLiteral("\u05EA\u05E9\u05DC\u05D5\u05DD \u05D1\u05DB\u05E8\u05D8\u05D9\u05E1")},
        {"empty", QString()},
    };
    // Holds the canvas width from the first case, the plain one; every later case must match it.
    std::optional<int> plainCanvasWidth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh library and a fresh window.
        ShellFixture f;
        writeFlow(f.lib, c.text);
        // Selects "Shop", the application `writeFlow` sets, so the gallery shows the flow.
        f.settings->setSelectedApp(QStringLiteral("Shop"));
        MainWindow* main = f.open();
        main->show();
        auto* gallery = main->root().gallery()->findChild<GalleryMain*>();
        ASSERT_TRUE(gallery);
        // Waits until the band is live with both of its cards.
        ASSERT_TRUE(eventually([&] {
            const FlowBand* band = gallery->liveBand(kFolder);
            return band && band->cards().size() == 2;
        }));

        // The library: band name, category heading, card names and their tooltips.
        FlowBand& band = *gallery->liveBand(kFolder);
        EXPECT_EQ(band.nameField()->text(), c.text);
        EXPECT_EQ(band.cards().front()->nameField()->text(), c.text);
        EXPECT_TRUE(shownAsWritten(*main, c.text));
        // An empty text has nothing to find, so it only gets the as-written check.
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(showsSomewhere(*main, c.text));
        }

        // The editor: title, filmstrip, pins' card and the thread panel.
        QTest::mouseDClick(band.cards().front()->tile(), Qt::LeftButton);
        // `QPointer` turns null once the window is deleted, which the final wait relies on.
        QPointer<ScreenEditorWindow> window;
        ASSERT_TRUE(eventually([&] {
            window = main->findChild<ScreenEditorWindow*>();
            return window && window->isVisible() && window->editor().loadState() == ScreenEditor::LoadState::loaded;
        }));
        ScreenEditor& editor = window->editor();
        const QLabel& title = window->titleRow().label();
        // An empty name falls back to "Screen 1". A name over 100 characters is elided to
        // `maximumTitleWidth`, as the 360-character case is; any other name shows in full.
        EXPECT_EQ(asShown(title.text(), title.textFormat()),
                  c.text.isEmpty()   ? QStringLiteral("Screen 1")
                  : c.text.size() > 100 ? title.fontMetrics().elidedText(c.text, Qt::ElideRight,
                                                                         EditorTitleField::maximumTitleWidth)
                                        : c.text);
        EXPECT_TRUE(shownAsWritten(*window, c.text));

        // A long name never takes room from the picture.
        QCoreApplication::processEvents();
        if (!plainCanvasWidth)
            plainCanvasWidth = window->canvas().width();
        EXPECT_EQ(window->canvas().width(), *plainCanvasWidth);

        EditorCommentLayer& layer = window->commentLayer();
        ASSERT_EQ(layer.localPins().size(), 1u);
        CommentPinShape* pin = layer.localPins().front();
        // Hovering the centre of the local pin brings up its preview card.
        QTest::mouseMove(&window->canvas(), pin->mapTo(&window->canvas(), pin->square().center().toPoint()));
        ASSERT_TRUE(layer.card());
        EXPECT_TRUE(shownAsWritten(*window, c.text));
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(showsSomewhere(*layer.card(), c.text));
        }

        ASSERT_EQ(layer.remotePins().size(), 1u);
        CommentPinShape* remote = layer.remotePins().front();
        // Clicking the remote pin opens the thread panel.
        QTest::mouseClick(remote, Qt::LeftButton, {}, remote->square().center().toPoint());
        ASSERT_TRUE(layer.panel());
        EXPECT_TRUE(shownAsWritten(*window, c.text));
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(showsSomewhere(*layer.panel(), c.text));
        }
        // Neither the hover nor the click moved the editor off the first screen.
        EXPECT_EQ(editor.index(), 0);

        window->close();
        // Waits until the window is destroyed before the next case builds its fixture.
        ASSERT_TRUE(eventually([&] { return window.isNull(); }));
    }
}
