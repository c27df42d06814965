#pragma once

#include <QString>
#include <QStringList>

namespace hl::desktop {

// The folders that hold .desktop files, most important first: the user's
// data folder, then the system's data folders (XDG base directory rules).
QStringList applicationFolders();

// The path of the desktop file with this id, or "" when none is installed.
// An id such as "kde-foo.desktop" may also live at "kde/foo.desktop".
QString findDesktopFile(const QString& desktopId);

// The untranslated Name= of the [Desktop Entry] group, or "" when missing.
QString desktopEntryName(const QString& filePath);

// What the user knows the application as: its Name=, else the id without
// ".desktop"; "" for an empty id.
QString applicationDisplayName(const QString& desktopId);

} // namespace hl::desktop
