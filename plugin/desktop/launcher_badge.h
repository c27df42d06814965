#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

namespace hl::desktop {

// The properties of a launcher entry update for a badge text: a number shows
// as the count, "" hides the badge, and other text hides it too, because
// docks show numbers only.
QVariantMap launcherBadgeProperties(const QString& label);

// Broadcasts the badge as a Unity LauncherEntry update, which common Linux
// docks honour. Without a connected bus this does nothing.
void sendLauncherBadge(const QDBusConnection& bus, const QString& label);

} // namespace hl::desktop
