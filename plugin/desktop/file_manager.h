#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace hl::desktop {

// Opens a file or folder with its default application.
bool openLocalPath(const QString& path);

// Asks the file manager (org.freedesktop.FileManager1) to show the item
// selected; reports whether it accepted. Answers false at once without a
// connected bus, and after the time-out when the file manager stays silent.
void showInFileManager(const QDBusConnection& bus, const QString& path, int timeoutMs, QObject* context,
                       std::function<void(bool shown)> done);

} // namespace hl::desktop
