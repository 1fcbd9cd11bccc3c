#pragma once

#include <QScrollArea>
#include <QString>

#include <vector>

class QHBoxLayout;
class QPropertyAnimation;

namespace zembra {

class PhoneThumbnail;
class ScreenEditor;

// The strip of every screen of the list along the editor's bottom: the current one ringed,
// the others dimmed until hovered; a click moves there (asking about unsaved changes first).
// The current screen is kept centred; a saved or reverted screen's thumbnail is made again.
class EditorFilmstrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int stripHeight = 88;
    static constexpr int thumbnailHeight = 72;

    explicit EditorFilmstrip(ScreenEditor& editor, QWidget* parent = nullptr);

    int count() const { return int(items_.size()); }
    QWidget* item(int index) const { return items_.at(size_t(index)); }
    PhoneThumbnail* thumbnail(int index) const;

protected:
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The scroll position that centres the item, as far as the content allows.
    int centredPosition(int index) const;
    void scrollTo(int index, bool animated);
    // Items for the screens of the list that have none yet (screens join while it is open).
    void addItems();
    // The list's files renamed, reordered, dropped or joined in another window.
    void followScreens();
    void reload(const QString& url);
    void refreshTips();

    ScreenEditor& editor_;
    QWidget* row_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    std::vector<QWidget*> items_;
    QPropertyAnimation* scrolling_ = nullptr;
    QString marked_;  // the file of the last thumbnail made afresh
    bool shown_ = false;
    bool userScrolled_ = false;
};

}  // namespace zembra
