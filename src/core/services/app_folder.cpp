/*
 * Helpers for the per-user data folder: locating it, filling it from a folder left under a former
 * name, and clearing temporaries from interrupted writes. migrateFromFormer looks only at siblings
 * of dir named in the list. It copies the first one holding settings.json using copyTree, and only
 * when dir has neither settings nor settings kept aside as damaged.
 */
#include "services/app_folder.h"

#include "services/settings_salvage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace hl::app_folder {

namespace {
const QString kSettingsFile = QStringLiteral("settings.json");
}

QString standardLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QStringList formerNames()
{
    return {QStringLiteral("harborline")};
}

bool copyTree(const QString& from, const QString& to)
{
    // The copy fails outright only when the target cannot be created. A failed entry lets the copy
    // go on, and the failure is reported through ok.
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Symbolic links are neither followed nor recreated.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            // The call comes before "&& ok" so that the recursion still runs after an earlier
            // failure.
            ok = copyTree(entry.absoluteFilePath(), target) && ok;
        } else if (entry.isFile()) {
            // QFile::copy does not overwrite, so an existing target file is removed first.
            QFile::remove(target);
            ok = QFile::copy(entry.absoluteFilePath(), target) && ok;
        }
    }
    return ok;
}

void migrateFromFormer(const QString& dir, const QStringList& names)
{
    const QDir current(dir);
    if (QFileInfo::exists(current.filePath(kSettingsFile)))
        return;
    // Settings kept aside as damaged mean this folder is in use: copying an
    // older folder over it would bring back stale files.
    if (!current.entryList({settings_salvage::keptFilePattern()}, QDir::Files).isEmpty())
        return;
    // The parent folder of dir, where the former names are looked for.
    const QString parent = QFileInfo(current.absolutePath()).absolutePath();
    const QString currentCanonical = QFileInfo(dir).canonicalFilePath();
    for (const QString& name : names) {
        const QString former = parent + QLatin1Char('/') + name;
        const QFileInfo formerInfo(former);
        // On a case-insensitive file system the former name may be this very folder.
        if (formerInfo.absoluteFilePath() == current.absolutePath()
            || (!currentCanonical.isEmpty() && formerInfo.canonicalFilePath() == currentCanonical))
            continue;
        // A candidate counts only if it is a folder that holds settings.json.
        if (!formerInfo.isDir() || !QFileInfo::exists(former + QLatin1Char('/') + kSettingsFile))
            continue;
        // The result is ignored, and only the first candidate is copied, even if the copy is
        // partial.
        copyTree(former, dir);
        return;
    }
}

void removeStaleTemporaries(const QString& dir)
{
    // This matches the six-character suffix that writeNow gives mkstemp, for example
    // "settings.json.tmp-a1B2c3".
    const QStringList leftovers = QDir(dir).entryList({QStringLiteral("*.tmp-??????")}, QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers)
        QFile::remove(dir + QLatin1Char('/') + name);
}

} // namespace hl::app_folder
