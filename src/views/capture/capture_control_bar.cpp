/*
 * Builds the bar that starts and runs a capture flow. A Start button shows while not recording.
 * While recording, a red Stop button with the clock, a flat Cancel, a divider and three status
 * labels show instead. setState switches visibility from isRecording and rewrites the clock and
 * count from the start time and the given now; the clock only advances when setState is called
 * again. applyColors derives every colour from the widget's scheme and runs again on each palette
 * change.
 */
#include "views/capture/capture_control_bar.h"

#include "capture/capture_keys.h"
#include "capture/capture_wording.h"
#include "design/contrast.h"
#include "design/palette.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QAction>
#include <QEvent>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zembra {
namespace {

// The red capsule with a white square and the clock.
class StopButton : public QPushButton {
public:
    explicit StopButton(QWidget* parent) : QPushButton(parent)
    {
        QFont font = this->font();
        font.setBold(true);
        // Bold and a tenth larger, matching the Start button's headline font.
        font.setPointSizeF(font.pointSizeF() * 1.1);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Room for the widest clock, so the button does not grow every ten minutes.
        const int text = fm.horizontalAdvance(QStringLiteral("Stop flow · 000:00"));
        // 26 left padding, 14 for the square, a 10 gap, room for the widest text and 26 on the
        // right: a 150-pixel text gives a width of 226.
        return QSize(26 + 14 + 10 + text + 26, fm.height() + 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The signal red, deepened as far as the white title needs on it.
        QColor fill = Contrast::readableOn(Palette::recording(), Qt::white);
        // A darker shade while the button is held down.
        if (isDown())
            fill = fill.darker(115);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The 14-pixel square sits 26 pixels from the left edge, centred vertically.
        const QRectF square(26, r.center().y() - 7, 14, 14);
        p.setBrush(Qt::white);
        p.drawRoundedRect(square, 3, 3);
        p.setPen(Qt::white);
        // The title starts 10 pixels past the square and stops 20 pixels short of the right edge.
        p.drawText(QRectF(square.right() + 10, 0, width() - square.right() - 10 - 20, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

}  // namespace

CaptureControlBar::CaptureControlBar(std::function<void()> onStart, std::function<void()> onStop,
                                     std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("captureControlBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 18, 24, 18);
    row->setSpacing(20);
    row->addStretch(1);

    start_ = new QPushButton(QStringLiteral("Start a flow"), this);
    start_->setObjectName(QStringLiteral("startFlowButton"));
    // The tooltip shows the same shortcut bound below, in the platform's native notation.
    start_->setToolTip(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N).toString(QKeySequence::NativeText));
    start_->setIconSize(QSize(18, 18));
    QFont headline = start_->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    start_->setFont(headline);
    start_->setFocusPolicy(Qt::NoFocus);
    // Each callback is copied into its lambda and called on click; an empty std::function would
    // throw std::bad_function_call there.
    connect(start_, &QPushButton::clicked, this, [onStart] { onStart(); });
    row->addWidget(start_);

    stop_ = new StopButton(this);
    stop_->setObjectName(QStringLiteral("stopFlowButton"));
    connect(stop_, &QPushButton::clicked, this, [onStop] { onStop(); });
    row->addWidget(stop_);

    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelFlowButton"));
    cancel_->setFlat(true);
    cancel_->setFocusPolicy(Qt::NoFocus);
    connect(cancel_, &QPushButton::clicked, this, [onCancel] { onCancel(); });
    row->addWidget(cancel_);

    divider_ = new QFrame(this);
    divider_->setFixedSize(1, 36);
    divider_->setAutoFillBackground(true);
    row->addWidget(divider_);

    auto* status = new QVBoxLayout;
    status->setSpacing(2);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("sessionCount"));
    QFont title = count_->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.35);
    count_->setFont(title);
    clock_ = new QLabel(this);
    clock_->setObjectName(QStringLiteral("sessionClock"));
    QFont mono = clock_->font();
    mono.setPointSizeF(mono.pointSizeF() * 0.9);
    clock_->setFont(mono);
    keys_ = new QLabel(CaptureKeys::hint(), this);
    keys_->setObjectName(QStringLiteral("captureKeysHint"));
    keys_->setFont(mono);
    status->addWidget(count_);
    status->addWidget(clock_);
    status->addWidget(keys_);
    row->addLayout(status);
    row->addStretch(1);

    // A key acts only while its button shows (and, for Start, is enabled).
    const auto bindKey = [this](QPushButton* button, const QKeySequence& keys) {
        auto* action = new QAction(button);
        action->setShortcut(keys);
        // The shortcut is live anywhere in the window, so the check below keeps Escape or the Stop
        // keys from acting while their button is hidden.
        action->setShortcutContext(Qt::WindowShortcut);
        button->addAction(action);
        connect(action, &QAction::triggered, button, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    };
    bindKey(start_, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    bindKey(stop_, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    bindKey(cancel_, QKeySequence(Qt::Key_Escape));

    applyColors();
    // The default state goes through setState once so the initial visibility and texts are
    // applied.
    setState(state_, Date::now());
}

void CaptureControlBar::setState(const State& state, Date now)
{
    state_ = state;
    const bool recording = state.isRecording;
    start_->setVisible(!recording);
    start_->setEnabled(state.canStart);
    // Everything but Start belongs to the recording view and shows only while recording.
    for (QWidget* w : {static_cast<QWidget*>(stop_), static_cast<QWidget*>(cancel_), static_cast<QWidget*>(divider_),
                       static_cast<QWidget*>(count_), static_cast<QWidget*>(clock_), static_cast<QWidget*>(keys_)})
        w->setVisible(recording);
    // One clock string feeds both the Stop title and the session label, so the two always agree.
    const QString clock = CaptureWording::clock(state.startedAt, now);
    stop_->setText(QStringLiteral("Stop flow · ") + clock);
    count_->setText(CaptureWording::screens(state.screenCount));
    clock_->setText(QStringLiteral("Session · ") + clock);
}

QString CaptureControlBar::countText() const { return count_->text(); }

QString CaptureControlBar::sessionClockText() const { return clock_->text(); }

void CaptureControlBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change, such as a switch between light and dark, recomputes every colour.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void CaptureControlBar::applyColors()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    const QColor secondary = Palette::textSecondary().resolved(scheme);
    const QColor primary = Palette::textPrimary().resolved(scheme);
    // The prominent filled button in the accent colour.
    const QColor accent = palette().color(QPalette::Highlight);
    QIcon record = symbolIcon(Symbol::record, Qt::white, 18);
    // Disabled pixmaps at scale 1 and 2 draw the symbol in the secondary colour instead of white,
    // on normal and high-density screens.
    for (const int ratio : {1, 2})
        record.addPixmap(symbolIcon(Symbol::record, secondary, 18).pixmap(QSize(18, 18), ratio), QIcon::Disabled);
    start_->setIcon(record);
    // The separator and secondary colours use ARGB names so their alpha survives into the style
    // sheet.
    start_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                         " padding: 13px 22px; }"
                                         "QPushButton:pressed { background: %2; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(accent.name(), accent.darker(115).name(),
                                   Palette::separator().resolved(scheme).name(QColor::HexArgb),
                                   secondary.name(QColor::HexArgb)));
    // The secondary grey of a text, deepened (or lightened) as far as text of its size needs to
    // be read on the window under the bar.
    const QColor ground = Palette::windowBackground().resolved(scheme);
    const auto secondaryOf = [&](const QWidget& text) {
        // The required contrast ratio depends on the text's pixel size, so each label is adjusted
        // against the window background at its own font size.
        return Contrast::readableOn(secondary, ground, Contrast::secondaryTextRatioAt(QFontInfo(text.font()).pixelSize()))
            .name();
    };
    cancel_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; }").arg(secondaryOf(*cancel_)));
    QPalette pal = divider_->palette();
    pal.setColor(QPalette::Window, Palette::separator().resolved(scheme));
    divider_->setPalette(pal);
    count_->setStyleSheet(QStringLiteral("color: %1;").arg(primary.name(QColor::HexArgb)));
    clock_->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryOf(*clock_)));
    keys_->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryOf(*keys_)));
}

}  // namespace zembra
