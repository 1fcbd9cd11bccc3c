#pragma once

#include "editor/editor_task_runner.h"
#include "editor/screen_editor.h"
#include "storage/app_settings.h"

#include <QColor>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace zembra::test {

// Holds the editor's background work until the test runs it, in the order it chooses.
class ManualTaskRunner {
public:
    EditorTaskRunner runner();
    size_t pending() const { return work_.size(); }
    // Runs the held work at `position` (0 = oldest), then delivers what it sent to the main thread.
    void run(size_t position = 0);
    // Runs everything held, including work the results start, until nothing is left.
    void runAll();

private:
    std::deque<std::function<void()>> work_;
};

// Preferences in a temporary file and a folder for screen files.
class EditorFixture {
public:
    EditorFixture();

    QString path(const QString& name) const { return dir_.filePath(name); }
    // An opaque still of the size, `color` on the left half and white on the right.
    QString writeStill(const QString& name, QSize size = {200, 400}, QColor color = Qt::black) const;
    // A short generated clip.
    QString writeClip(const QString& name, QSize size = {64, 128}) const;

    AppSettings& settings() { return *settings_; }
    ManualTaskRunner& tasks() { return tasks_; }

    // An editor over `files` with the host given, running its work through tasks().
    std::unique_ptr<ScreenEditor> editor(const QStringList& files, ScreenEditorHost host = {}, int index = 0);
    // The same with a still of 200 × 400 loaded into a 200 × 400 canvas area, so the image
    // rectangle is (0, 0, 200, 400) and a view point is (x / 200, y / 400) on the picture.
    std::unique_ptr<ScreenEditor> loadedEditor(ScreenEditorHost host = {});
    // Runs the held work and waits until the current screen is loaded or failed (an editable
    // clip opens in a player of its own), then runs what that load started. False on a timeout.
    bool finishLoading(ScreenEditor& editor);

private:
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> store_;
    std::unique_ptr<AppSettings> settings_;
    ManualTaskRunner tasks_;
};

RedactShape zone(NormRect rect, RedactShape::Kind kind = RedactShape::Kind::rect);

// A press, one move and the release at view points, as the canvas feeds the drag engine.
void drag(ScreenEditor& e, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Normalised rectangles equal up to rounding.
void expectNorm(const NormRect& actual, const NormRect& expected);

}  // namespace zembra::test
