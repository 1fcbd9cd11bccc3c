#pragma once

#include "redaction/redact_style.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;

namespace zembra {

class AppSettings;

// The light and dark blur presets side by side, each with a live preview of a mock screen
// frosted on its right half, a colour well, and opacity and blur sliders. Every change is
// stored at once.
class RedactionSettingsPane : public QWidget {
    Q_OBJECT
public:
    static QString footerText();

    // `pickColor` asks for a colour starting at the given one; none when cancelled. The
    // desktop's colour dialog when null.
    using ColorPicker = std::function<std::optional<QColor>(QWidget* parent, const QColor& start)>;

    explicit RedactionSettingsPane(AppSettings& settings, ColorPicker pickColor = {}, QWidget* parent = nullptr);

    // One column's controls; `dark` picks the dark-captures column.
    struct Column {
        QWidget* preview = nullptr;
        QImage image;  // what the preview shows; null when it could not be made
        QPushButton* colorWell = nullptr;
        QSlider* opacity = nullptr;
        QLabel* opacityValue = nullptr;
        QSlider* blur = nullptr;
        QLabel* blurValue = nullptr;
    };
    const Column& column(bool dark) const { return dark ? dark_ : light_; }

    // What the colour well writes: the colour's sRGB red, green and blue, opacity and blur kept.
    void setPresetColor(bool dark, const QColor& color);

private:
    QWidget* buildColumn(const QString& title, bool dark, Column& column);
    RedactStyle preset(bool dark) const;
    void store(bool dark, const RedactStyle& style);
    void refresh(bool dark);

    AppSettings& settings_;
    ColorPicker pickColor_;
    Column light_;
    Column dark_;
};

}  // namespace zembra
