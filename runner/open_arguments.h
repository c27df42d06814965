#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace hl {

// Something the desktop asked the app to open: a .torrent file or a magnet link.
struct OpenArgument {
    enum class Kind { torrentFile, magnet };

    Kind kind = Kind::torrentFile;
    // An absolute path for a file, the link for a magnet (its scheme in lower case).
    QString text;

    bool operator==(const OpenArgument&) const = default;
};

// Why an argument is not opened.
enum class RefusalReason {
    notTorrentOrMagnet,
    tooLong,
    noSuchFile,
    notAFile,
    relativePath,
    notLocal,
    tooMany,
};

// An argument the app did not take, as the user is shown it.
struct RefusedArgument {
    RefusalReason reason = RefusalReason::notTorrentOrMagnet;
    // Shortened to kMaxShownLength characters, control characters replaced.
    QString shown;

    bool operator==(const RefusedArgument&) const = default;
};

struct ParsedOpenArguments {
    QList<OpenArgument> accepted;
    QList<RefusedArgument> refused;
};

// Longest path or link taken from the command line or another launch.
inline constexpr qsizetype kMaxOpenArgumentLength = 64 * 1024;
// Longest text shown for a refused argument; longer ones keep their start and end.
inline constexpr qsizetype kMaxShownLength = 80;

// An existing regular file ending in .torrent (a path, relative ones taken
// from baseDir, or a file:// URL) or a text starting with "magnet:?" in any
// case. Anything else is refused, with the reason. With an empty baseDir
// relative paths are refused: they only mean something in the process that
// was given them.
std::variant<OpenArgument, RefusalReason> parseOpenArgument(const QString& argument, const QString& baseDir);
ParsedOpenArguments parseOpenArguments(const QStringList& arguments, const QString& baseDir);

// The texts to hand to another instance, which parses them again.
QStringList openArgumentTexts(const QList<OpenArgument>& arguments);

// An argument made safe and short enough to show in a notice or on a terminal.
QString shownArgument(const QString& argument);

} // namespace hl
