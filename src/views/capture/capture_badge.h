#pragma once

#include <QColor>
#include <QWidget>

namespace zembra {

// A dark capsule over the live picture: a coloured dot, a word, and a clock or a checkmark.
class CaptureBadge : public QWidget {
    Q_OBJECT
public:
    enum class Kind { captured, recording };

    explicit CaptureBadge(Kind kind, QWidget* parent = nullptr);

    // The running clip's clock; empty shows none.
    void setClock(const QString& clock);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QString clock_;
};

}  // namespace zembra
