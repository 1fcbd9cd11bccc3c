/*
 * Implements the editor test fixture: a task runner that queues background work until the test
 * runs it, and a fixture that keeps settings in a temporary INI file and writes test stills and
 * clips. It also adds small helpers for shapes, drags and rectangle checks. Editors made here run
 * their work through the fixture's queue, so loading advances only when the test calls run, runAll
 * or finishLoading.
 */
#include "support/editor_fixture.h"

#include "support/future_wait.h"
#include "support/test_clips.h"

#include <QCoreApplication>
#include <QPainter>

#include "editor/drag_engine.h"

#include <gtest/gtest.h>

namespace zembra::test {

EditorTaskRunner ManualTaskRunner::runner()
{
    return [this](std::function<void()> work) { work_.push_back(std::move(work)); };
}

void ManualTaskRunner::run(size_t position)
{
    if (position >= work_.size())
        return;
    // The work is taken out and erased before it runs, so work it queues lands on a settled deque
    // and the positions stay meaningful.
    auto work = std::move(work_[position]);
    work_.erase(work_.begin() + qsizetype(position));
    work();
    // Posted events carry the results the work sent back to the main thread; delivering them here
    // lets them queue follow-up work.
    QCoreApplication::sendPostedEvents();
}

void ManualTaskRunner::runAll()
{
    // The loop tests for emptiness, not a count, so work added while running is run too.
    while (!work_.empty())
        run(0);
}

EditorFixture::EditorFixture()
{
    store_ = std::make_unique<QSettings>(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings_ = std::make_unique<AppSettings>(*store_);
}

QString EditorFixture::writeStill(const QString& name, QSize size, QColor color) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), color);
    const QString file = path(name);
    image.save(file, "PNG");
    return file;
}

QString EditorFixture::writeClip(const QString& name, QSize size) const
{
    const QString file = path(name);
    test::writeClip(file, size, 3, 10, false);
    return file;
}

std::unique_ptr<ScreenEditor> EditorFixture::editor(const QStringList& files, ScreenEditorHost host, int index)
{
    // One empty optional per file.
    return std::make_unique<ScreenEditor>(files, std::vector<std::optional<QString>>(size_t(files.size())), index,
                                          std::move(host), *settings_, tasks_.runner());
}

std::unique_ptr<ScreenEditor> EditorFixture::loadedEditor(ScreenEditorHost host)
{
    auto e = editor({writeStill(QStringLiteral("loaded.png"))}, std::move(host));
    e->setContainerSize({200, 400});
    e->loadCurrent();
    tasks_.runAll();
    return e;
}

bool EditorFixture::finishLoading(ScreenEditor& editor)
{
    tasks_.runAll();
    // Work can be queued while waiting, so the queue is drained at each poll and once more after
    // the load settles.
    const bool done = waitUntil([&] {
        tasks_.runAll();
        return editor.loadState() != ScreenEditor::LoadState::loading;
    });
    tasks_.runAll();
    return done;
}

RedactShape zone(NormRect rect, RedactShape::Kind kind)
{
    RedactShape s;
    s.kind = kind;
    s.rect = rect;
    return s;
}

void drag(ScreenEditor& e, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers)
{
    e.drag().press(from);
    e.drag().move(to, modifiers);
    e.drag().release(to, modifiers);
}

void expectNorm(const NormRect& actual, const NormRect& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

}  // namespace zembra::test
