#include "plugin/desktop/launcher_badge.h"

#include "plugin/desktop/default_handlers.h"

#include <QCoreApplication>
#include <QDBusMessage>

namespace hl::desktop {

QVariantMap launcherBadgeProperties(const QString& label)
{
    bool isNumber = false;
    const qint64 count = label.trimmed().toLongLong(&isNumber);
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), isNumber ? count : qint64(0));
    properties.insert(QStringLiteral("count-visible"), isNumber);
    return properties;
}

void sendLauncherBadge(const QDBusConnection& bus, const QString& label)
{
    if (!bus.isConnected())
        return;
    // Docks match the entry by the application URI; the path only has to be
    // ours and stable for the process.
    const QString path =
        QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(QCoreApplication::applicationPid());
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << QStringLiteral("application://%1").arg(appDesktopId) << launcherBadgeProperties(label);
    bus.send(signal);
}

} // namespace hl::desktop
