#pragma once

#include <QMainWindow>

class QTreeWidget;
class QLabel;

namespace zembra {

// A plain window listing the flows of index.json by application and category.
class LibraryOutlineWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit LibraryOutlineWindow(QString root, QWidget* parent = nullptr);

    void reload();
    QTreeWidget* tree() const { return tree_; }

private:
    QString root_;
    QTreeWidget* tree_;
    QLabel* status_;
};

}  // namespace zembra
