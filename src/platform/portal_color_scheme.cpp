#include "platform/portal_color_scheme.h"

#include <QDBusMessage>

namespace zembra {
namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant (older portals) or a plain variant: take what is inside.
QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

}  // namespace

PortalColorScheme::PortalColorScheme(QObject* parent)
    : PortalColorScheme(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.portal.Desktop"),
                        defaultTimeoutMs, parent)
{
}

PortalColorScheme::PortalColorScheme(const QDBusConnection& bus, const QString& service, int timeoutMs,
                                     QObject* parent)
    : QObject(parent)
{
    if (!bus.isConnected())
        return;
    // The slot is matched by type name: a type not yet registered by name would never be delivered.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection connection = bus;
    connection.connect(service, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    // Read once, bounded: a missing portal answers at once, a hung one must not hold up the start.
    QDBusMessage call = QDBusMessage::createMethodCall(service, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        scheme_ = fromPortalValue(reply.arguments().constFirst());
}

ColorScheme PortalColorScheme::fromPortalValue(const QVariant& value)
{
    const QVariant inner = unwrap(value);
    bool ok = false;
    const uint v = inner.toUInt(&ok);
    return ok && v == 1 ? ColorScheme::dark : ColorScheme::light;
}

void PortalColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    const ColorScheme next = fromPortalValue(value.variant());
    if (next == scheme_)
        return;
    scheme_ = next;
    Q_EMIT schemeChanged(next);
}

}  // namespace zembra
