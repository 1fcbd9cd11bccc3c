#pragma once

#include <QLabel>

namespace zembra {

// A caption in the secondary grey, deepened (or lightened) as far as text of its size below the
// body size needs to read on its window, in either appearance.
class SmallPrintLabel : public QLabel {
public:
    explicit SmallPrintLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
};

}  // namespace zembra
