#pragma once

#include "shell/new_flow_entry_context.h"
#include "views/gallery/gallery_parts.h"

#include <QWidget>

class QAction;
class QLineEdit;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;

namespace zembra {

class GalleryModel;
class MediaPicker;
class SelectionBar;

// The library section: a toolbar (Capture, media picker, New flow, search) over a split view
// with the sidebar on the left and the content on the right. Owns its model: leaving the
// section discards search, selection and scroll state with it.
class GalleryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimumWidth = 220;
    static constexpr int sidebarIdealWidth = 280;
    static constexpr int sidebarMaximumWidth = 420;

    // Takes ownership of `model`.
    GalleryView(GalleryModel* model, GalleryActions actions, const GalleryParts& parts,
                NewFlowEntryContext newFlow, QWidget* parent = nullptr);

    GalleryModel& model() const { return *model_; }
    void setNewFlowEntry(const NewFlowEntryContext& context);
    void setSidebarVisible(bool visible);
    bool isSidebarVisible() const;

    QToolBar* toolbar() const { return toolbar_; }
    QToolButton* captureButton() const { return captureButton_; }
    QToolButton* newFlowButton() const { return newFlowButton_; }
    MediaPicker* mediaPicker() const { return mediaPicker_; }
    QLineEdit* searchField() const { return searchField_; }
    QWidget* sidebar() const { return sidebar_; }
    QWidget* content() const { return content_; }
    SelectionBar* selectionBar() const { return selectionBar_; }

    static QString newFlowHelp(bool enabled);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildToolbar();
    void updateIcons();

    GalleryModel* model_;
    GalleryActions actions_;
    NewFlowEntryContext newFlow_;
    QToolBar* toolbar_ = nullptr;
    QToolButton* captureButton_ = nullptr;
    QToolButton* newFlowButton_ = nullptr;
    MediaPicker* mediaPicker_ = nullptr;
    QTimer* searchLater_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QAction* searchIcon_ = nullptr;
    QAction* clearSearch_ = nullptr;
    QSplitter* split_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QWidget* content_ = nullptr;
    SelectionBar* selectionBar_ = nullptr;
};

}  // namespace zembra
