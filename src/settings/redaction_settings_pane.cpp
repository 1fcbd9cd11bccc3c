/*
 * Builds a page that edits two redaction presets side by side, one for light captures and one for
 * dark. Each column has a rendered preview, a colour well, and opacity and blur sliders, and its
 * widgets are held in a Column struct (light_ or dark_). An edit reads the column's current preset
 * from AppSettings, changes one field and stores the whole style back. AppSettings'
 * redactLightChanged or redactDarkChanged then calls refresh for that column, which re-renders the
 * preview and resets the well, the value labels and the sliders with the sliders' signals blocked.
 * The colour picker is a hook that defaults to QColorDialog.
 */
#include "settings/redaction_settings_pane.h"

#include "redaction/redaction_preview.h"
#include "settings/settings_section.h"
#include "storage/app_settings.h"
#include "views/common/small_print_label.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace zembra {
namespace {

// Opacity position 250 stores 0.25; blur position 500 stores 500 × 100 / 1000 = 50.
constexpr int opacitySteps = 1000;  // slider positions over 0…1
constexpr int blurSteps = 1000;     // over 0…100
constexpr double maxBlur = 100;
constexpr int previewHeight = 92;

// The preview picture fitted into its frame, clipped to rounded corners and outlined; a grey
// fill when there is no picture.
QPixmap framed(const QImage& image, const QSize& size, const QColor& separator, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels inside the pixmap.
    const QRectF frame(0.5, 0.5, size.width() - 1, size.height() - 1);
    QPainterPath rounded;
    rounded.addRoundedRect(frame, 8, 8);
    p.setClipPath(rounded);
    if (image.isNull()) {
        // An alpha of 51 is 20% of 255, giving a faint grey.
        p.fillRect(frame, QColor(128, 128, 128, 51));
    } else {
        // The image is fitted and centred: a 400×200 image in a 300×92 frame becomes 184×92,
        // placed at x = 58.
        const QSize fitted = image.size().scaled(size, Qt::KeepAspectRatio);
        const QRectF target((size.width() - fitted.width()) / 2.0, (size.height() - fitted.height()) / 2.0,
                            fitted.width(), fitted.height());
        p.drawImage(target, image);
    }
    // The outline is drawn unclipped, so its full stroke shows over the rounded edge.
    p.setClipping(false);
    p.setPen(QPen(separator, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded);
    return pixmap;
}

// The preview picture scaled to fit the whole frame width, drawn at paint time so it follows
// the column's width.
class PreviewFrame : public QWidget {
public:
    explicit PreviewFrame(QWidget* parent) : QWidget(parent) {}
    void setImage(const QImage& image)
    {
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The pixmap is rebuilt at every paint from the current size, the Mid colour and the pixel
        // ratio.
        p.drawPixmap(0, 0, framed(image_, size(), palette().color(QPalette::Mid), devicePixelRatioF()));
    }

private:
    QImage image_;
};

// 36×18 matches the well's icon size, so the swatch is shown unscaled.
QIcon wellIcon(const QColor& color)
{
    QPixmap swatch(36, 18);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(color);
    // The half-pixel inset keeps the 1-pixel border inside the 36×18 pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, 35, 17), 3, 3);
    return QIcon(swatch);
}

// Assigns the new slider and value label through the reference parameters, filling the caller's
// Column fields, and returns the row that holds them.
QWidget* sliderRow(const QString& title, QSlider*& slider, QLabel*& value, int steps, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(title, row));
    line->addStretch(1);
    // The caption size of the window's own face, whose digits share one width: a monospace face
    // this small is drawn in strokes too thin to read on the secondary grey.
    value = new SmallPrintLabel(QString(), row);
    QFont digits = value->font();
    // Ten thirteenths of the label's size, so 13 pt becomes 10 pt.
    digits.setPointSizeF(digits.pointSizeF() * 10.0 / 13.0);
    value->setFont(digits);
    line->addWidget(value);
    column->addLayout(line);
    slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(0, steps);
    column->addWidget(slider);
    return row;
}

}  // namespace

QString RedactionSettingsPane::footerText()
{
    return QStringLiteral(
        "Presets for blurring sensitive areas — device light vs dark mode usually needs different values. Pick the "
        "matching preset in the blur editor (top-right).");
}

RedactionSettingsPane::RedactionSettingsPane(AppSettings& settings, ColorPicker pickColor, QWidget* parent)
    : QWidget(parent), settings_(settings), pickColor_(std::move(pickColor))
{
    if (!pickColor_) {
        // QColorDialog returns an invalid colour on cancel, which becomes nullopt so the preset is
        // left alone.
        pickColor_ = [](QWidget* parent, const QColor& start) -> std::optional<QColor> {
            const QColor chosen = QColorDialog::getColor(start, parent, QStringLiteral("Color"));
            return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
        };
    }
    auto* pane = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* columns = new QHBoxLayout(frame);
    columns->setSpacing(24);
    // buildColumn both fills light_ or dark_ and returns the column's widget.
    columns->addWidget(buildColumn(QStringLiteral("Light captures"), false, light_), 1, Qt::AlignTop);
    auto* divider = new QFrame(frame);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    columns->addWidget(divider);
    columns->addWidget(buildColumn(QStringLiteral("Dark captures"), true, dark_), 1, Qt::AlignTop);
    pane->addWidget(frame);
    addSettingsFooter(*pane, this, footerText());
    pane->addStretch(1);

    connect(&settings_, &AppSettings::redactLightChanged, this, [this] { refresh(false); });
    connect(&settings_, &AppSettings::redactDarkChanged, this, [this] { refresh(true); });
    // Both columns are filled once here; afterwards each column refreshes only on its own preset's
    // signal.
    refresh(false);
    refresh(true);
}

QWidget* RedactionSettingsPane::buildColumn(const QString& title, bool dark, Column& column)
{
    auto* box = new QWidget(this);
    box->setObjectName(dark ? QStringLiteral("darkColumn") : QStringLiteral("lightColumn"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);

    auto* heading = new QLabel(title, box);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    rows->addWidget(heading);

    column.preview = new PreviewFrame(box);
    column.preview->setObjectName(QStringLiteral("preview"));
    column.preview->setFixedHeight(previewHeight);
    column.preview->setMinimumWidth(120);
    column.preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows->addWidget(column.preview);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(QStringLiteral("Color"), box));
    colorRow->addStretch(1);
    column.colorWell = new QPushButton(box);
    column.colorWell->setObjectName(QStringLiteral("colorWell"));
    column.colorWell->setAccessibleName(QStringLiteral("Color"));
    column.colorWell->setIconSize(QSize(36, 18));
    // The dialog opens on the preset's current colour, parented to the top-level window; a
    // cancelled pick changes nothing.
    connect(column.colorWell, &QPushButton::clicked, this, [this, dark] {
        const RedactStyle style = preset(dark);
        if (const std::optional<QColor> chosen = pickColor_(window(), QColor::fromRgbF(style.red, style.green, style.blue)))
            setPresetColor(dark, *chosen);
    });
    colorRow->addWidget(column.colorWell);
    rows->addLayout(colorRow);

    rows->addWidget(sliderRow(QStringLiteral("Opacity"), column.opacity, column.opacityValue, opacitySteps, box));
    column.opacity->setObjectName(QStringLiteral("opacitySlider"));
    // Stores on every position change; the blocker in refresh keeps refresh's own setValue from
    // reaching this handler.
    connect(column.opacity, &QSlider::valueChanged, this, [this, dark](int position) {
        RedactStyle style = preset(dark);
        style.opacity = double(position) / opacitySteps;
        store(dark, style);
    });
    rows->addWidget(sliderRow(QStringLiteral("Blur"), column.blur, column.blurValue, blurSteps, box));
    column.blur->setObjectName(QStringLiteral("blurSlider"));
    connect(column.blur, &QSlider::valueChanged, this, [this, dark](int position) {
        RedactStyle style = preset(dark);
        // Position 372 stores 372 × 100 / 1000 = 37.2.
        style.blur = double(position) * maxBlur / blurSteps;
        store(dark, style);
    });
    return box;
}

RedactStyle RedactionSettingsPane::preset(bool dark) const
{
    return dark ? settings_.redactDark() : settings_.redactLight();
}

void RedactionSettingsPane::store(bool dark, const RedactStyle& style)
{
    if (dark)
        settings_.setRedactDark(style);
    else
        settings_.setRedactLight(style);
}

void RedactionSettingsPane::setPresetColor(bool dark, const QColor& color)
{
    // Colours in other specs, such as HSV, are converted to RGB so that redF, greenF and blueF
    // give channels in 0…1; a colour that does not convert falls back to white.
    QColor srgb = color.convertTo(QColor::Rgb);
    if (!srgb.isValid())
        srgb = Qt::white;
    RedactStyle style = preset(dark);
    style.red = srgb.redF();
    style.green = srgb.greenF();
    style.blue = srgb.blueF();
    store(dark, style);
}

void RedactionSettingsPane::refresh(bool dark)
{
    Column& column = dark ? dark_ : light_;
    const RedactStyle style = preset(dark);
    // The light column always previews the light mock screen, whatever this window's scheme.
    column.image = RedactionPreview::render(style, dark);
    // The cast holds because buildColumn always creates the preview as a PreviewFrame.
    static_cast<PreviewFrame*>(column.preview)->setImage(column.image);
    column.colorWell->setIcon(wellIcon(QColor::fromRgbF(style.red, style.green, style.blue)));
    column.opacityValue->setText(RedactionPreview::opacityText(style.opacity));
    column.blurValue->setText(RedactionPreview::blurText(style.blur));
    // Both blockers last until the end of refresh, so setting the sliders does not store their
    // values back.
    const QSignalBlocker quietOpacity(column.opacity);
    column.opacity->setValue(int(std::lround(std::clamp(style.opacity, 0.0, 1.0) * opacitySteps)));
    const QSignalBlocker quietBlur(column.blur);
    // The blur is clamped to 0…100 first: 37.25 gives lround(372.5) = 373, and 150 gives 1000.
    column.blur->setValue(int(std::lround(std::clamp(style.blur, 0.0, maxBlur) * blurSteps / maxBlur)));
}

}  // namespace zembra
