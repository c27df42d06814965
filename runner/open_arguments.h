#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace hl {

// Something the desktop asked the app to open: a .torrent file or a magnet link.
struct OpenArgument {
    enum class Kind { torrentFile, magnet };

    Kind kind = Kind::torrentFile;
    // An absolute path for a file, the link as given for a magnet.
    QString text;

    bool operator==(const OpenArgument&) const = default;
};

// Longest path or link taken from the command line or another launch.
inline constexpr qsizetype kMaxOpenArgumentLength = 64 * 1024;

// An existing regular file ending in .torrent (a path, relative ones taken
// from baseDir, or a file:// URL) or a text starting with "magnet:?".
// Anything else is not for us. With an empty baseDir relative paths are
// refused: they only mean something in the process that was given them.
std::optional<OpenArgument> parseOpenArgument(const QString& argument, const QString& baseDir);
QList<OpenArgument> parseOpenArguments(const QStringList& arguments, const QString& baseDir);

// The texts to hand to another instance, which parses them again.
QStringList openArgumentTexts(const QList<OpenArgument>& arguments);

} // namespace hl
