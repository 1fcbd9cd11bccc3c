// A clip saved in one window while another window moves or deletes it: the save puts nothing
// in place and leaves nothing behind in either flow, and a clip that later takes its number
// keeps its own bytes and plays its own frames.
#include "views/redaction/library_editor.h"

#include "editor/screen_editor.h"
#include "library/library_harness.h"
#include "platform/file_steps.h"
#include "redaction/clip_save_error.h"
#include "storage/app_settings.h"
#include "support/future_wait.h"
#include "support/test_clips.h"
#include "views/redaction/editor_top_bar.h"
#include "views/redaction/screen_editor_window.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kPay = QStringLiteral("shop/checkout/pay");
const QString kLogin = QStringLiteral("shop/checkout/login");
const QSize kZSize{64, 128};
const QSize kYSize{96, 48};
constexpr int kYFrames = 9;

RedactShape zone()
{
    return RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.5}};
}

// The box of that name once it shows, clicked on its button `label`.
bool answer(QWidget& window, const char* name, const char* label)
{
    QMessageBox* box = nullptr;
    if (!eventually([&] { return (box = window.findChild<QMessageBox*>(QLatin1String(name))) && box->isVisible(); }))
        return false;
    QPushButton* button = box->findChild<QPushButton*>(QLatin1String(label));
    if (!button)
        return false;
    button->click();
    return true;
}

// The texts of the message boxes the window shows, once the one named `name` is up.
QStringList boxesShownWith(QWidget& window, const char* name)
{
    if (!eventually([&] {
            auto* box = window.findChild<QMessageBox*>(QLatin1String(name));
            return box && box->isVisible();
        }))
        return {};
    QApplication::processEvents();
    QStringList texts;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible())
            texts << box->text();
    }
    return texts;
}

// Another window's model of the same library.
struct OtherWindow {
    TestSettings settings;
    FlowLibrary library;
    explicit OtherWindow(const TempLibrary& lib)
        : settings(lib.root()), library(*settings, std::make_shared<CountingRecognizer>())
    {
    }
    ~OtherWindow() { waitForIndexing(library); }
};

// Holds a clip save of `library` once it has copied the capture aside, until released.
class HeldSave {
public:
    explicit HeldSave(FlowLibrary& library) : library_(library)
    {
        library.adjustEditingStore = [this](FlowStore& store) {
            store.fileCopier = [this, copy = store.fileCopier](const QString& from, const QString& to) {
                copy(from, to);
                entered_.release();
                gate_.acquire();
            };
        };
    }
    ~HeldSave()
    {
        library_.adjustEditingStore = nullptr;
        gate_.release(16);  // a failed step must not leave the encoder waiting
    }
    bool waitUntilHeld() { return eventually([this] { return entered_.tryAcquire(); }); }
    void release()
    {
        library_.adjustEditingStore = nullptr;
        gate_.release();
    }

private:
    FlowLibrary& library_;
    QSemaphore entered_;
    QSemaphore gate_;
};

// The folder's files beside its record (hidden ones too), sorted.
QStringList filesIn(const TempLibrary& lib, const QString& folder)
{
    QStringList names = QDir(lib.path(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(QStringLiteral("meta.json"));
    names.removeAll(QStringLiteral("ocr.json"));
    return names;
}

// What the record lists: each screen, and the original of each screen with stored zones.
QStringList listedIn(const TempLibrary& lib, const QString& folder)
{
    QStringList names;
    for (const ScreenRef& screen : lib.store().readMeta(folder).screens) {
        names << screen.filename;
        if (screen.redactions)
            names << FlowStore::originalFilename(screen.filename);
    }
    names.sort();
    return names;
}

class ClipSaveRace : public ::testing::Test {
protected:
    ClipSaveRace()
    {
        pay = addScreensFlow(lib, kPay, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                             {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 80}});
        // Z, the clip being saved, and Y, a shorter clip of another size in another flow.
        writeClip(lib.path(kPay + QStringLiteral("/03.mov")), kZSize, 60, 30, false);
        pay.screens.push_back(clipRef(QStringLiteral("03.mov")));
        lib.store().writeMeta(pay, kPay);
        FlowMeta login = addScreensFlow(lib, kLogin, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                        {{QStringLiteral("01.png"), 70}});
        writeClip(lib.path(kLogin + QStringLiteral("/02.mov")), kYSize, kYFrames, 30, false);
        login.screens.push_back(clipRef(QStringLiteral("02.mov")));
        lib.store().writeMeta(login, kLogin);
        zBytes = lib.readFile(kPay + QStringLiteral("/03.mov"));
        yBytes = lib.readFile(kLogin + QStringLiteral("/02.mov"));
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<CountingRecognizer>());
    }
    ~ClipSaveRace() override { waitForIndexing(*library); }

    static ScreenRef clipRef(const QString& name)
    {
        ScreenRef clip;
        clip.filename = name;
        return clip;
    }

    // A blur zone drawn on the screen shown, saved with Ctrl+S.
    static void zoneAndSave(ScreenEditorWindow& window)
    {
        window.editor().snapshot();
        window.editor().setShapes({zone()});
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    }

    ScreenEditorWindow* open(const QString& folder, int index)
    {
        ScreenEditorWindow* w =
            openLibraryEditor(*library, *settings, folder, *library->meta(folder), index, nullptr, {});
        if (w)
            eventually([&] { return w->editor().loadState() == ScreenEditor::LoadState::loaded; });
        return w;
    }

    // Y moved into the clip's flow by the other window takes the clip's old number, and is only
    // ever itself there: its bytes, its frames in the editor, its own capture when saved.
    void expectYTakesNumberThree(OtherWindow& other)
    {
        other.library.moveScreens(kLogin, {QStringLiteral("02.mov")}, kPay, 99);
        const QString y = kPay + QStringLiteral("/03.mov");
        ASSERT_EQ(lib.readFile(y), yBytes);
        EXPECT_EQ(filesIn(lib, kPay), listedIn(lib, kPay));
        EXPECT_FALSE(library->hasOriginal(kPay, QStringLiteral("03.mov")));
        EXPECT_EQ(library->editingSourceURL(kPay, QStringLiteral("03.mov")), lib.path(y));

        QPointer<ScreenEditorWindow> window = open(kPay, 2);
        ASSERT_TRUE(window);
        const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
        ScreenEditor& editor = window->editor();
        EXPECT_EQ(editor.sourceURL(), lib.path(y));
        ASSERT_TRUE(eventually([&] { return editor.videoSize().has_value(); }));
        EXPECT_EQ(editor.videoSize()->toSize(), kYSize) << "the editor plays Y's own frames";
        EXPECT_LT(editor.videoDuration(), 1.0);

        zoneAndSave(*window);
        ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));
        EXPECT_FALSE(editor.problem().has_value()) << editor.problem().value_or(QString()).toStdString();
        EXPECT_EQ(lib.readFile(kPay + QStringLiteral("/03.orig.mov")), yBytes) << "Y's own capture is kept";
        const ClipFacts baked = clipFacts(lib.path(y));
        EXPECT_EQ(baked.size, kYSize) << "Y is baked from Y";
        EXPECT_EQ(baked.framePts.size(), size_t(kYFrames));
        EXPECT_EQ(filesIn(lib, kPay), listedIn(lib, kPay));
    }

    TempLibrary lib;
    TestSettings settings{lib.root()};
    FlowMeta pay;
    QByteArray zBytes;
    QByteArray yBytes;
    std::unique_ptr<FlowLibrary> library;
};

}  // namespace

TEST_F(ClipSaveRace, AClipMovedToAnotherFlowWhileItsSaveRunsGetsNothingPutInPlaceAndCanBeSavedWhereItWent)
{
    OtherWindow other(lib);
    QPointer<ScreenEditorWindow> window = open(kPay, 2);
    ASSERT_TRUE(window);
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    ScreenEditor& editor = window->editor();
    HeldSave held(*library);

    zoneAndSave(*window);
    ASSERT_TRUE(held.waitUntilHeld());
    // The other window moves Z to the end of Login while it encodes; the editor goes with it.
    other.library.moveScreens(kPay, {QStringLiteral("03.mov")}, kLogin, 99);
    ASSERT_TRUE(eventually([&] { return window->windowTitle() == QStringLiteral("login"); }));
    held.release();
    ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));

    // Nothing was put in place, the user is told why in one message, and nothing stays behind
    // in either flow.
    EXPECT_EQ(boxesShownWith(*window, "editorProblem"),
              QStringList{QStringLiteral("Couldn't save: This screen changed in another window. Nothing was saved.")});
    EXPECT_TRUE(editor.hasUnsavedChanges());
    EXPECT_EQ(lib.readFile(kLogin + QStringLiteral("/03.mov")), zBytes);
    EXPECT_EQ(filesIn(lib, kPay), (QStringList{QStringLiteral("01.png"), QStringLiteral("02.png")}));
    EXPECT_EQ(filesIn(lib, kLogin), listedIn(lib, kLogin));
    EXPECT_FALSE(library->isSavingClip(kPay));

    // Saving again saves Z where it is now.
    ASSERT_TRUE(answer(*window, "editorProblem", "OK"));
    auto* save = window->topBar().findChild<QPushButton*>(QStringLiteral("editorSave"));
    ASSERT_TRUE(save && save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(editor.working());
    ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));
    EXPECT_FALSE(editor.problem().has_value()) << editor.problem().value_or(QString()).toStdString();
    EXPECT_EQ(lib.readFile(kLogin + QStringLiteral("/03.orig.mov")), zBytes);
    EXPECT_TRUE(lib.store().readMeta(kLogin).screens.at(2).redactions.has_value());
    EXPECT_EQ(filesIn(lib, kLogin), listedIn(lib, kLogin));
    window->close();

    expectYTakesNumberThree(other);
}

TEST_F(ClipSaveRace, AClipDeletedWhileItsSaveRunsLeavesNoOriginalBehind)
{
    OtherWindow other(lib);
    QPointer<ScreenEditorWindow> window = open(kPay, 2);
    ASSERT_TRUE(window);
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    HeldSave held(*library);

    zoneAndSave(*window);
    ASSERT_TRUE(held.waitUntilHeld());
    other.library.deleteScreens(kPay, {QStringLiteral("03.mov")});
    // The editor closes and says so; the encode goes on to its end.
    ASSERT_TRUE(eventually([&] { return window.isNull(); }));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QStringLiteral("editorGoneNote"))
            top->deleteLater();
    }
    held.release();
    ASSERT_TRUE(eventually([&] { return !library->isSavingClip(kPay); }, 5 * waitCeilingMs));

    EXPECT_EQ(filesIn(lib, kPay), (QStringList{QStringLiteral("01.png"), QStringLiteral("02.png")}))
        << "the deleted clip's unblurred original must not come back";
    expectYTakesNumberThree(other);
}

// A clip save refused for a full disk says so, once.
TEST_F(ClipSaveRace, AClipSaveRefusedForSpaceSaysWhy)
{
    QPointer<ScreenEditorWindow> window = open(kPay, 2);
    ASSERT_TRUE(window);
    const auto closeOnExit = qScopeGuard([&] { delete window.data(); });
    ScreenEditor& editor = window->editor();
    // The disk fills as the capture is copied aside.
    const QString root = lib.root() + QLatin1Char('/');
    FileSteps::setHook([root](FileSteps::Step step, const QString& path) {
        return step == FileSteps::Step::write && path.startsWith(root) && !path.mid(root.size()).contains(QLatin1Char('/'))
            ? ENOSPC
            : 0;
    });
    const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });

    zoneAndSave(*window);
    ASSERT_TRUE(eventually([&] { return !editor.working(); }, 5 * waitCeilingMs));
    EXPECT_EQ(boxesShownWith(*window, "editorProblem"),
              QStringList{QStringLiteral("Couldn't save: ") + ClipSaveError::describe(ClipSaveError::Kind::noSpace)});
    EXPECT_EQ(lib.readFile(kPay + QStringLiteral("/03.mov")), zBytes);
    EXPECT_EQ(filesIn(lib, kPay), listedIn(lib, kPay));
}
