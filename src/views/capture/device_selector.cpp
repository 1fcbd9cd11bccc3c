/*
 * Shows the current capture source as a fixed-size tool button whose pop-up menu lists the
 * DeviceManager's devices. Picking an entry selects that device by id, and Refresh asks the
 * manager to look again. The menu is rebuilt on devicesChanged, and the fixed size is recomputed
 * from the label whenever the list or the selection changes. setConnected only repaints the status
 * dot. Painting and sizeHint share the same padding constants, so the dot, text and chevron fit
 * the hinted size.
 */
#include "views/capture/device_selector.h"

#include "capture/device_manager.h"
#include "capture/device_selector_rules.h"
#include "design/palette.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"
#include "views/common/plain_text.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace zembra {
namespace {

// Pixel sizes summed by sizeHint and reused by paintEvent. With a 100px label the text slot is 102
// and the width is 14+8+8+102+8+10+14 = 164.
constexpr int padX = 14;
constexpr int padY = 9;
constexpr int gap = 8;
constexpr int dot = 8;
constexpr int chevron = 10;
constexpr int maximumTextWidth = 320;

QFont labelFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

DeviceSelector::DeviceSelector(DeviceManager& devices, QWidget* parent) : QToolButton(parent), devices_(devices)
{
    setObjectName(QStringLiteral("deviceSelector"));
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuildMenu();
    connect(&devices_, &DeviceManager::devicesChanged, this, &DeviceSelector::rebuildMenu);
    connect(&devices_, &DeviceManager::selectedIDChanged, this, [this] {
        // A new selection changes the label width, so the fixed size is recomputed.
        setFixedSize(sizeHint());
        update();
    });
}

void DeviceSelector::setConnected(bool connected)
{
    // An unchanged state skips the repaint.
    if (connected == connected_)
        return;
    connected_ = connected;
    update();
}

QString DeviceSelector::label() const { return DeviceSelectorRules::label(devices_.devices(), devices_.selectedID()); }

void DeviceSelector::rebuildMenu()
{
    QMenu* m = menu();
    m->clear();
    // An empty list shows a disabled placeholder entry, while Refresh is still offered below it.
    if (devices_.devices().empty()) {
        QAction* none = m->addAction(DeviceSelectorRules::noDevice);
        none->setEnabled(false);
    }
    for (const DeviceInfo& device : devices_.devices()) {
        QAction* item = m->addAction(PlainText::actionText(device.name));
        // The id is captured by value, so each entry selects its own device.
        const QString id = device.id;
        connect(item, &QAction::triggered, this, [this, id] { devices_.select(id); });
    }
    m->addSeparator();
    QAction* refresh = m->addAction(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("refreshDevices"));
    connect(refresh, &QAction::triggered, this, [this] { devices_.refresh(); });
    setFixedSize(sizeHint());
    update();
}

QSize DeviceSelector::sizeHint() const
{
    const QFontMetrics fm(labelFont(font()), this);
    // Two pixels of slack are added, and the width is capped at 320; longer names are elided when
    // painted.
    const int text = std::min(fm.horizontalAdvance(label()) + 2, maximumTextWidth);
    return QSize(padX + dot + gap + text + gap + chevron + padX, fm.height() + 2 * padY);
}

void DeviceSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = widgetColorScheme(*this);
    // A half-pixel inset puts the one-pixel outline on pixel centres so it draws crisply.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 9, 9);
    p.fillPath(shape, Palette::surface().resolved(scheme));
    p.setPen(QPen(Palette::separator().resolved(scheme), 1));
    p.drawPath(shape);

    const double mid = r.center().y();
    double x = padX;
    p.setPen(Qt::NoPen);
    p.setBrush(connected_ ? Palette::connected() : Palette::textSecondary().resolved(scheme));
    p.drawEllipse(QRectF(x, mid - dot / 2.0, dot, dot));
    x += dot + gap;

    const QFont font = labelFont(this->font());
    p.setFont(font);
    const QFontMetrics fm(font, this);
    // The text takes whatever width is left between the dot and the chevron, so a fixed size
    // smaller than the label still elides it.
    const int textWidth = width() - int(x) - gap - chevron - padX;
    p.setPen(Palette::textPrimary().resolved(scheme));
    p.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(label(), Qt::ElideRight, textWidth));
    const QIcon icon = symbolIcon(Symbol::chevronDown, Palette::textSecondary().resolved(scheme), chevron);
    icon.paint(&p, QRect(width() - padX - chevron, int(mid - chevron / 2.0), chevron, chevron));
}

}  // namespace zembra
