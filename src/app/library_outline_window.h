#pragma once

#include <QMainWindow>

class QTreeWidget;
class QLabel;

namespace zembra {

class FlowLibrary;

// A plain window listing the library's flows by application and category, with each
// flow's count of stills and clips once the indexing pass has seen it.
class LibraryOutlineWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit LibraryOutlineWindow(FlowLibrary& library, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tree_; }

private:
    void rebuild();

    FlowLibrary& library_;
    QTreeWidget* tree_;
    QLabel* status_;
};

}  // namespace zembra
