#include "open_arguments.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace hl {

namespace {

std::optional<OpenArgument> torrentFile(const QString& path, const QString& baseDir)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    QString absolute;
    if (QDir::isAbsolutePath(path))
        absolute = path;
    else if (!baseDir.isEmpty())
        absolute = QDir(baseDir).absoluteFilePath(path);
    else
        return std::nullopt;
    absolute = QDir::cleanPath(absolute);
    if (!absolute.endsWith(QLatin1String(".torrent"), Qt::CaseInsensitive))
        return std::nullopt;
    const QFileInfo info(absolute);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return OpenArgument{OpenArgument::Kind::torrentFile, absolute};
}

} // namespace

std::optional<OpenArgument> parseOpenArgument(const QString& argument, const QString& baseDir)
{
    if (argument.isEmpty() || argument.size() > kMaxOpenArgumentLength)
        return std::nullopt;
    if (argument.startsWith(QLatin1String("magnet:?")))
        return OpenArgument{OpenArgument::Kind::magnet, argument};
    // File managers hand files over as URLs (the desktop entry's %U).
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        return torrentFile(url.toLocalFile(), {});
    }
    return torrentFile(argument, baseDir);
}

QList<OpenArgument> parseOpenArguments(const QStringList& arguments, const QString& baseDir)
{
    QList<OpenArgument> out;
    for (const QString& argument : arguments)
        if (std::optional<OpenArgument> parsed = parseOpenArgument(argument, baseDir))
            out.append(std::move(*parsed));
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

} // namespace hl
