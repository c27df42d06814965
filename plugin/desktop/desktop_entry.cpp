/*
 * Turns a desktop id such as "app.desktop" into the name a user sees. It searches the XDG
 * application folders for the matching .desktop file, including the vendor-subfolder form, and
 * reads its Name key from the [Desktop Entry] group. When no file or name is found, the id without
 * its ".desktop" suffix is shown instead.
 */
#include "plugin/desktop/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hl::desktop {

namespace {

// A desktop file is a few kilobytes; anything much larger is not one.
constexpr qint64 maxDesktopFileBytes = 1024 * 1024;

bool isSafeDesktopId(const QString& id)
{
    // Ids with '/' or equal to "." or ".." are rejected, so joining one to a folder never reaches
    // outside that folder.
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && id != QLatin1String(".") && id != QLatin1String("..");
}

} // namespace

QStringList applicationFolders()
{
    QStringList dataDirs;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    // The user's data home comes first, so a user-installed entry is found before a system one
    // with the same id.
    dataDirs << dataHome;
    QString systemDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (systemDirs.isEmpty())
        systemDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : systemDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dataDirs << dir;

    QStringList folders;
    for (const QString& dir : dataDirs) {
        // Relative entries are invalid under the XDG rules.
        if (!QDir::isAbsolutePath(dir))
            continue;
        // cleanPath makes "/usr/share/" and "/usr/share" give the same folder, so the contains
        // check drops the duplicate.
        const QString folder = QDir::cleanPath(dir + QStringLiteral("/applications"));
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QString findDesktopFile(const QString& desktopId)
{
    if (!isSafeDesktopId(desktopId))
        return {};
    QStringList candidates{desktopId};
    // "vendor-app.desktop" may be installed as "vendor/app.desktop".
    for (qsizetype dash = desktopId.indexOf(QLatin1Char('-')); dash > 0;
         dash = desktopId.indexOf(QLatin1Char('-'), dash + 1)) {
        QString nested = desktopId;
        nested[dash] = QLatin1Char('/');
        candidates << nested;
    }
    // Folders form the outer loop, so any match in an earlier folder wins over every candidate in
    // a later one.
    for (const QString& folder : applicationFolders()) {
        for (const QString& candidate : candidates) {
            const QFileInfo info(folder + QLatin1Char('/') + candidate);
            if (info.isFile())
                return info.filePath();
        }
    }
    return {};
}

QString desktopEntryName(const QString& filePath)
{
    QFile file(filePath);
    // For a missing file, size() is 0 and open fails, so the result is empty.
    if (file.size() > maxDesktopFileBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header, such as an action group, turns reading off until [Desktop
            // Entry] appears again.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // Only the plain "Name" key matches. Localized keys like "Name[de]" have a different key
        // and are skipped.
        if (line.left(equals).trimmed() == QLatin1String("Name"))
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

QString applicationDisplayName(const QString& desktopId)
{
    const QString id = desktopId.trimmed();
    if (id.isEmpty())
        return {};
    const QString file = findDesktopFile(id);
    const QString name = file.isEmpty() ? QString() : desktopEntryName(file);
    if (!name.isEmpty())
        return name;
    // chopped(8) removes exactly the 8 characters of ".desktop".
    return id.endsWith(QLatin1String(".desktop")) ? id.chopped(8) : id;
}

} // namespace hl::desktop
