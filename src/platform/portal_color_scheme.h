#pragma once

#include "design/color_scheme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace zembra {

// The desktop's light or dark preference, read from the settings portal
// ("org.freedesktop.appearance" "color-scheme") and followed while it changes.
// Light when no portal answers or the desktop states no preference.
class PortalColorScheme : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 1000;

    explicit PortalColorScheme(QObject* parent = nullptr);
    // `service` is the portal's bus name; tests stand in a portal of their own.
    PortalColorScheme(const QDBusConnection& bus, const QString& service, int timeoutMs, QObject* parent = nullptr);

    ColorScheme scheme() const { return scheme_; }

    // Portal value: 1 prefers dark; 0 (no preference), 2 (prefers light) and anything else are light.
    static ColorScheme fromPortalValue(const QVariant& value);

Q_SIGNALS:
    void schemeChanged(zembra::ColorScheme scheme);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    ColorScheme scheme_ = ColorScheme::light;
};

}  // namespace zembra
