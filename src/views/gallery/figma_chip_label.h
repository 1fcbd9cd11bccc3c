#pragma once

#include <QDateTime>
#include <QWidget>
#include <optional>

namespace zembra {

// What the export chip shows: a capsule in the accent colour with the send symbol, "Drag to
// Figma" and, when known, the time the archive was written.
class FigmaChipLabel : public QWidget {
    Q_OBJECT
public:
    explicit FigmaChipLabel(QWidget* parent = nullptr);

    void setExportedAt(const std::optional<QDateTime>& when);
    QString timeText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Day, abbreviated month, hour and minute in the user's locale.
    static QString formatTime(const QDateTime& when);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    QFont timeFont() const;

    std::optional<QDateTime> exportedAt_;
};

}  // namespace zembra
