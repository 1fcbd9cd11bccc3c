#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QScrollArea;
class QSlider;

namespace zembra {

class AfterFlowWork;
class GalleryModel;
class SidebarList;

// The library's left column: the application chooser, the selected application's categories
// and flows with their counts (reordered by drag), and a footer slider for the height of the
// gallery's thumbnails. Holds no library data: it draws the model and forwards gestures to it.
class GallerySidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr double minThumbHeight = 150;
    static constexpr double maxThumbHeight = 300;
    // Slider steps per point, so the height takes fractional values.
    static constexpr int sliderScale = 10;

    explicit GallerySidebar(GalleryModel& model, QWidget* parent = nullptr);

    QComboBox* appChooser() const { return apps_; }
    SidebarList* list() const { return list_; }
    QSlider* sizeSlider() const { return slider_; }
    // The chooser's items: the applications, or "No application" alone.
    static QStringList chooserItems(const QStringList& applications);
    // A flow dropped while its work is under way moves once that is done, through the window's
    // runner; without one it moves at once.
    void setAfterWork(AfterFlowWork* work) { afterWork_ = work; }
    // Tells the user of a dropped flow that stayed where it was, or whose move the library's next
    // open finishes; without it a plain warning box does.
    using Report = std::function<void(const QString& message, const QString& informative)>;
    void setReport(Report report) { report_ = std::move(report); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refillApps();
    void refillList();
    void restyle();
    void moveFlow(const QString& folder, const std::optional<QString>& before, const QString& category);
    void tell(const QString& message, const std::optional<QString>& problem);

    GalleryModel& model_;
    QScrollArea* scroller_;
    QComboBox* apps_;
    SidebarList* list_;
    QSlider* slider_;
    QWidget* footer_;
    AfterFlowWork* afterWork_ = nullptr;
    Report report_;
};

}  // namespace zembra
