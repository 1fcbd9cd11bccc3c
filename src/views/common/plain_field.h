#pragma once

#include <QLineEdit>
#include <QStaticText>

namespace zembra {

// A text field drawn as plain text: no frame and no fill, so it reads as a label until typed
// in. Only the fill is fixed, so the text keeps following the light or dark palette. While it
// is not being edited it paints a text laid out once: a line edit lays its text out again at
// every paint, and a list of bands repaints hundreds of these on each scroll step.
class PlainField : public QLineEdit {
public:
    explicit PlainField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor placeholderInk() const;

    QStaticText shown_;
    QString shownSource_;
    int shownWidth_ = -1;
    int shownHeight_ = 0;
};

}  // namespace zembra
