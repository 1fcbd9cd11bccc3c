#pragma once

#include <QWidget>

namespace zembra {

// The band's one-line result note: a capsule with a checkmark, or an orange warning
// triangle, and the text. A click runs the note's action.
class PublishToast : public QWidget {
    Q_OBJECT
public:
    explicit PublishToast(QWidget* parent = nullptr);

    void show(const QString& text, bool warning);
    const QString& text() const { return text_; }
    bool isWarning() const { return warning_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont noteFont() const;

    QString text_;
    bool warning_ = false;
};

}  // namespace zembra
