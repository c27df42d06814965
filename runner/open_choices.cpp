/*
 * Two helpers for another launch's add options: one checks a save folder path and returns a phrase
 * for the user, the other copies a preset's folder and start state into an add request.
 */
#include "open_choices.h"

#include "open_arguments.h"

#include "state/torrent_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace hl {

std::optional<QString> saveFolderProblem(const QString& path)
{
    // The length cap and NUL check run before any file-system query, so a path longer than 64 *
    // 1024 characters is refused without touching the disk.
    if (path.isEmpty() || path.size() > kMaxOpenArgumentLength || path.contains(QChar(u'\0')))
        return QCoreApplication::translate("OpenChoices", "not a usable folder name");
    // A relative path means something only where it was typed.
    if (!QDir::isAbsolutePath(path))
        return QCoreApplication::translate("OpenChoices", "not an absolute path");
    const QFileInfo info(path);
    if (!info.exists())
        return QCoreApplication::translate("OpenChoices", "no such folder");
    if (!info.isDir())
        return QCoreApplication::translate("OpenChoices", "not a folder");
    return std::nullopt;
}

AddRequest addRequestFor(const AddPreset& preset)
{
    AddRequest request;
    request.savePath = preset.savePath;
    request.startPaused = preset.startPaused;
    return request;
}

} // namespace hl
