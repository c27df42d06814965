#include "open_arguments.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace hl {

namespace {

const QString kMagnetPrefix = QStringLiteral("magnet:?");

std::variant<OpenArgument, RefusalReason> torrentFile(const QString& path, const QString& baseDir)
{
    if (!path.endsWith(QLatin1String(".torrent"), Qt::CaseInsensitive))
        return RefusalReason::notTorrentOrMagnet;
    QString absolute;
    if (QDir::isAbsolutePath(path))
        absolute = path;
    else if (!baseDir.isEmpty())
        absolute = QDir(baseDir).absoluteFilePath(path);
    else
        return RefusalReason::relativePath;
    absolute = QDir::cleanPath(absolute);
    const QFileInfo info(absolute);
    if (!info.exists())
        return RefusalReason::noSuchFile;
    if (!info.isFile())
        return RefusalReason::notAFile;
    return OpenArgument{OpenArgument::Kind::torrentFile, absolute};
}

// Characters that would disturb a notice or a terminal: controls (escape
// sequences, line breaks), invisible formatting (direction overrides) and
// unpaired surrogates.
bool shownAsIs(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

} // namespace

std::variant<OpenArgument, RefusalReason> parseOpenArgument(const QString& argument, const QString& baseDir)
{
    if (argument.size() > kMaxOpenArgumentLength)
        return RefusalReason::tooLong;
    // Arguments are NUL-ended on the command line and in the hand-over message.
    if (argument.isEmpty() || argument.contains(QChar(u'\0')))
        return RefusalReason::notTorrentOrMagnet;
    // A URI's scheme is case-insensitive; the engines expect it in lower case.
    if (argument.startsWith(kMagnetPrefix, Qt::CaseInsensitive))
        return OpenArgument{OpenArgument::Kind::magnet, kMagnetPrefix + argument.mid(kMagnetPrefix.size())};
    // File managers hand files over as URLs (the desktop entry's %U).
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (!url.isValid())
            return RefusalReason::notTorrentOrMagnet;
        if (!url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost")))
            return RefusalReason::notLocal;
        return torrentFile(url.path(), {});
    }
    // Web addresses are added from the add-URL dialog, not from here.
    if (argument.contains(QLatin1String("://")))
        return RefusalReason::notTorrentOrMagnet;
    return torrentFile(argument, baseDir);
}

ParsedOpenArguments parseOpenArguments(const QStringList& arguments, const QString& baseDir)
{
    ParsedOpenArguments out;
    for (const QString& argument : arguments) {
        std::variant<OpenArgument, RefusalReason> parsed = parseOpenArgument(argument, baseDir);
        if (auto* accepted = std::get_if<OpenArgument>(&parsed))
            out.accepted.append(std::move(*accepted));
        else
            out.refused.append(RefusedArgument{std::get<RefusalReason>(parsed), shownArgument(argument)});
    }
    return out;
}

QStringList openArgumentTexts(const QList<OpenArgument>& arguments)
{
    QStringList out;
    out.reserve(arguments.size());
    for (const OpenArgument& argument : arguments)
        out.append(argument.text);
    return out;
}

QString shownArgument(const QString& argument)
{
    // Count and cut whole characters, never half a surrogate pair.
    QList<uint> codePoints = argument.toUcs4();
    for (uint& codePoint : codePoints)
        if (!shownAsIs(codePoint))
            codePoint = QChar::ReplacementCharacter;
    if (codePoints.size() > kMaxShownLength) {
        const qsizetype tail = (kMaxShownLength - 1) / 3;
        const qsizetype head = kMaxShownLength - 1 - tail;
        codePoints = codePoints.first(head) + QList<uint>{0x2026} + codePoints.last(tail);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size());
}

} // namespace hl
