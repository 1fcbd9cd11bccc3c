#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMimeData;
class QScrollArea;
class QHBoxLayout;

namespace zembra {

class CaptureTile;

// The strip of the running session's staged files: a header with their count, one tile per
// file in capture order and a live marker after the last, toward which the strip scrolls when
// a file is added or removed. Hovering a tile offers its delete button, a click opens it, and
// a tile drags out as its file.
class CaptureFilmstrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileHeight = 150;

    struct Actions {
        std::function<void(const QString& path)> onDelete;
        // Opens the staged files at a position; absent: tiles don't open.
        std::function<void(const QStringList& paths, int index)> onOpen;
    };

    CaptureFilmstrip(Actions actions, QWidget* parent = nullptr);

    // Tiles keep their identity (the file path) and picture across updates.
    void setFiles(const QStringList& files, qint64 screenCount, double aspect);
    const QStringList& files() const { return files_; }
    QString headerCount() const;
    // Shows a staged file's picture again after it was rewritten in place.
    void refreshTile(const QString& path);
    QList<CaptureTile*> tiles() const;
    QWidget* liveMarker() const { return live_; }
    QScrollArea* scrollArea() const { return scroll_; }
    std::optional<QString> hovered() const { return hovered_; }

    // What a tile's drag carries: the file while it exists, nothing otherwise.
    static QMimeData* dragPayload(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CaptureTile;
    void setHovered(const QString& path, bool entered);
    void open(const QString& path);
    void scrollToLive();
    void applyColors();

    Actions actions_;
    QLabel* title_;
    QLabel* count_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QWidget* live_;
    QLabel* liveWord_;
    QWidget* liveDot_;
    QStringList files_;
    double aspect_ = 9.0 / 19.5;
    std::optional<QString> hovered_;
    bool shown_ = false;
};

// One staged file in the strip.
class CaptureTile : public QWidget {
    Q_OBJECT
public:
    CaptureTile(CaptureFilmstrip& strip, const QString& path, double aspect, QWidget* parent);

    const QString& path() const { return path_; }
    QWidget* deleteButton() const { return delete_; }
    void setAspect(double aspect);
    void setHovered(bool hovered);
    void reload();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CaptureFilmstrip& strip_;
    QString path_;
    class PhoneThumbnail* thumbnail_;
    QWidget* delete_;
    QPoint pressAt_;
    bool pressed_ = false;
};

}  // namespace zembra
