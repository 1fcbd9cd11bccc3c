/*
 * Builds the export-and-link segment of a band's action bar and keeps it in step with one
 * FlowBandFigma. bind swaps the state and its signal connections. refresh reads the state's flags
 * to show or hide the export button, link menu, spinner, chip, note and popover. Clicks, menu
 * items, chip drops and note taps are forwarded to the bound state when there is one. The note
 * lies on the band itself, so the band's resizes are watched and the note is moved after the event
 * loop turns.
 */
#include "views/gallery/band_figma_controls.h"

#include "design/palette.h"
#include "gallery/flow_band_figma.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/gallery/draggable_figma_chip.h"
#include "views/gallery/figma_chip_label.h"
#include "views/gallery/figma_link_popover.h"
#include "views/gallery/publish_toast.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace zembra {
namespace {

// Each segment is 38 by 32; the note sits 40 pixels below the bar's top.
constexpr int segmentWidth = 38;
constexpr int segmentHeight = 32;
constexpr int noteDrop = 40;

// The small turning arc shown in place of the link menu while a sync runs.
class SyncSpinner : public QWidget {
public:
    explicit SyncSpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this))
    {
        setFixedSize(segmentWidth, segmentHeight);
        setToolTip(QStringLiteral("Syncing with Figma…"));
        setObjectName(QStringLiteral("figmaSyncSpinner"));
        timer_->setInterval(50);
        connect(timer_, &QTimer::timeout, this, [this] {
            // Steps 30 degrees every 50 ms: 12 steps make a turn, so a full revolution takes 600
            // ms.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the spinner is visible, so a hidden spinner does not repaint.
    void showEvent(QShowEvent*) override { timer_->start(); }
    void hideEvent(QHideEvent*) override { timer_->stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14);
        QColor track = Palette::textSecondary().resolved(widgetColorScheme(*this));
        track.setAlphaF(0.25);
        p.setPen(QPen(track, 2));
        p.drawEllipse(box);
        p.setPen(QPen(Palette::textSecondary().resolved(widgetColorScheme(*this)), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree; the negative start moves the 100-degree arc
        // clockwise as angle_ grows.
        p.drawArc(box, -angle_ * 16, 100 * 16);
    }

private:
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace

BandFigmaControls::BandFigmaControls(QWidget* band)
    : QWidget(band), band_(band), export_(new QToolButton(this)), link_(new QToolButton(this)),
      menu_(new QMenu(this)), spinner_(new SyncSpinner(this)), chip_(new DraggableFigmaChip(this)),
      chipLabel_(new FigmaChipLabel), note_(new PublishToast(band)), popover_(new FigmaLinkPopover(band))
{
    setObjectName(QStringLiteral("figmaControls"));
    auto* items = new QHBoxLayout(this);
    items->setContentsMargins(1, 0, 0, 0);
    items->setSpacing(1);  // the dividers are drawn in these gaps

    export_->setObjectName(QStringLiteral("exportForFigma"));
    export_->setAutoRaise(true);
    export_->setFixedSize(segmentWidth, segmentHeight);
    export_->setIconSize(QSize(14, 14));
    export_->setToolTip(QStringLiteral("Export for Figma"));
    export_->setFocusPolicy(Qt::NoFocus);

    link_->setObjectName(QStringLiteral("figmaLinkMenu"));
    link_->setAutoRaise(true);
    link_->setFixedSize(segmentWidth, segmentHeight);
    link_->setIconSize(QSize(14, 14));
    link_->setToolTip(QStringLiteral("Linked to Figma"));
    link_->setFocusPolicy(Qt::NoFocus);
    link_->setPopupMode(QToolButton::InstantPopup);
    // Hides the menu arrow so the link button keeps the same width as the other segments.
    link_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    link_->setMenu(menu_);
    menu_->setObjectName(QStringLiteral("figmaLinkItems"));

    chip_->setObjectName(QStringLiteral("figmaChip"));
    chip_->setContent(chipLabel_);
    chip_->setToolTip(QStringLiteral("Drag onto the Zembra Import plugin window in Figma"));
    chip_->setContentsMargins(6, 0, 6, 0);
    chip_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    items->addWidget(export_);
    items->addWidget(link_);
    items->addWidget(spinner_);
    items->addWidget(chip_);

    connect(export_, &QToolButton::clicked, this, [this] {
        // state_ is a QPointer, so with no state bound, or after the state is deleted, the click
        // does nothing.
        if (state_)
            state_->exportFlow();
    });
    menu_->addAction(QStringLiteral("Open in Figma"), this, [this] {
        if (state_)
            state_->openInFigma();
    });
    menu_->addAction(QStringLiteral("Resync"), this, [this] {
        if (state_)
            state_->resync();
    });
    menu_->addAction(QStringLiteral("Relink…"), this, [this] {
        if (state_)
            state_->relink();
    });
    menu_->addAction(QStringLiteral("Unlink"), this, [this] {
        if (state_)
            state_->unlink();
    });
    chip_->setOnDropCompleted([this] {
        if (state_)
            state_->dismissFigmaChip();
    });
    connect(note_, &PublishToast::tapped, this, [this] {
        if (state_)
            state_->tapNote();
    });
    band_->installEventFilter(this);
    updateIcons();
    refresh();
}

BandFigmaControls::~BandFigmaControls() = default;

void BandFigmaControls::bind(FlowBandFigma* state)
{
    // Rebinding the same state leaves its connections and the popover as they are.
    if (state == state_)
        return;
    // The previous state's connections are dropped first, so its signals no longer refresh this
    // bar.
    disconnect(stateConnection_);
    disconnect(chipConnection_);
    // The popover belongs to the flow shown; a recycled band never carries it to another.
    popover_->bind(nullptr);
    popover_->hide();
    state_ = state;
    popover_->bind(state);
    if (state) {
        stateConnection_ = connect(state, &FlowBandFigma::changed, this, &BandFigmaControls::refresh);
        // chipChanged only sets a flag, so refresh fades in a chip only after this signal and not
        // one that a newly bound state already has.
        chipConnection_ = connect(state, &FlowBandFigma::chipChanged, this, [this] { chipArrived_ = true; });
    }
    refresh();
}

void BandFigmaControls::refresh()
{
    FlowBandFigma* s = state_;
    const bool linked = s && s->link();
    const bool publishing = s && s->publishing();
    export_->setEnabled(s && !s->exporting());
    link_->setVisible(linked && !publishing);
    spinner_->setVisible(publishing);
    const bool chip = s && s->zipPath();
    // The flag is cleared on every refresh, so only the refresh right after chipChanged can start
    // the fade.
    const bool appearing = chip && chip_->isHidden() && chipArrived_;
    chipArrived_ = false;
    chip_->setVisible(chip);
    if (appearing) {
        // Comes in as the archive is written; a recycled band showing a kept chip does not fade.
        auto* fade = new QGraphicsOpacityEffect(chip_);
        chip_->setGraphicsEffect(fade);
        auto* in = new QPropertyAnimation(fade, "opacity", chip_);
        in->setDuration(220);
        in->setStartValue(0.0);
        in->setEndValue(1.0);
        in->setEasingCurve(QEasingCurve::OutCubic);
        // The opacity effect is removed once the fade ends; the animation deletes itself when it
        // stops.
        connect(in, &QPropertyAnimation::finished, chip_, [this] { chip_->setGraphicsEffect(nullptr); });
        in->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (chip) {
        chip_->setUrl(QUrl::fromLocalFile(*s->zipPath()));
        chipLabel_->setExportedAt(s->exportedAt());
        chipLabel_->adjustSize();
        chip_->adjustSize();
    }
    if (s && s->note()) {
        note_->show(*s->note(), s->noteIsError());
        placeNote();
    } else {
        note_->hide();
    }
    // When the state asks for the popover it is presented; a visible popover that is no longer
    // asked for is hidden; a hidden one is only refreshed.
    if (s && s->linkPopover())
        popover_->present(this);
    else if (popover_->isVisible())
        popover_->hide();
    else
        popover_->refresh();
    // Which segments are shown changes the bar's width, so its size hint and size are renewed.
    updateGeometry();
    adjustSize();
    update();
}

void BandFigmaControls::placeNote()
{
    if (note_->isHidden())
        return;
    // Over the header's top-trailing corner, 40 down.
    const QPoint barTopRight = parentWidget()->mapTo(band_, parentWidget()->rect().topRight());
    // Right-aligned at the bar's top-right corner in band coordinates and clamped at 0: a corner
    // at x=600 and a note 220 wide give x=380, with y at the corner's y plus 40.
    note_->move(std::max(0, barTopRight.x() - note_->width()), barTopRight.y() + noteDrop);
    note_->raise();
}

bool BandFigmaControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == band_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QTimer::singleShot(0, this, &BandFigmaControls::placeNote);
    return QWidget::eventFilter(watched, event);
}

void BandFigmaControls::paintEvent(QPaintEvent*)
{
    // A divider before each item shown.
    QPainter p(this);
    const QColor rule = Palette::separator().resolved(widgetColorScheme(*this));
    for (QWidget* item : {static_cast<QWidget*>(export_), static_cast<QWidget*>(link_), spinner_,
                          static_cast<QWidget*>(chip_)}) {
        if (item->isHidden())
            continue;
        // Each divider fills the one-pixel layout gap to the left of a visible item; it is 16
        // pixels tall and vertically centered.
        const int x = item->geometry().left() - 1;
        p.fillRect(QRect(x, (height() - 16) / 2, 1, 16), rule);
    }
}

void BandFigmaControls::updateIcons()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    export_->setIcon(symbolIcon(Symbol::share, Palette::textSecondary().resolved(scheme), 14));
    // The link icon takes the palette's highlight color, so a palette change redraws both icons.
    link_->setIcon(symbolIcon(Symbol::link, palette().color(QPalette::Highlight), 14));
}

void BandFigmaControls::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    QWidget::changeEvent(event);
}

}  // namespace zembra
