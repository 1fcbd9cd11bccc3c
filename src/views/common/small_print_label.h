#pragma once

#include <QLabel>

namespace zembra {

// A caption, footer or value in the secondary grey, deepened (or lightened) as far as text of
// its size needs to read on its window, in either appearance.
class SmallPrintLabel : public QLabel {
public:
    explicit SmallPrintLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
};

}  // namespace zembra
