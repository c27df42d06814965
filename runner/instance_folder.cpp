#include "runner/instance_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {

namespace {

const QString kSocketName = QStringLiteral("harborline.sock");

// Makes the fallback folder when it is not there yet. Whatever is in the way
// is left alone: the check that follows tells whether it can be used.
void createPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 || errno != ENOENT)
        return;
    if (::mkdir(path.constData(), kPrivateFolderMode) != 0)
        return;
    // The umask may have taken bits away; the folder is ours, so put them back
    // (through the folder itself, never through a link put in its place).
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fchmod(fd, kPrivateFolderMode);
    ::close(fd);
}

} // namespace

QString privateFolderProblem(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QCoreApplication::translate("InstanceFolder", "“%1” is not an absolute path").arg(folder);
    struct stat info {};
    // lstat: a symbolic link could point anywhere, someone else's folder included.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        return QCoreApplication::translate("InstanceFolder", "cannot use “%1”: %2").arg(folder, reason);
    }
    if (S_ISLNK(info.st_mode))
        return QCoreApplication::translate("InstanceFolder", "“%1” is a symbolic link").arg(folder);
    if (!S_ISDIR(info.st_mode))
        return QCoreApplication::translate("InstanceFolder", "“%1” is not a folder").arg(folder);
    if (info.st_uid != ::geteuid())
        return QCoreApplication::translate("InstanceFolder", "“%1” belongs to another user").arg(folder);
    const unsigned mode = info.st_mode & 07777;
    if (mode != kPrivateFolderMode)
        return QCoreApplication::translate("InstanceFolder", "“%1” has mode %2 instead of 0700")
            .arg(folder, QStringLiteral("0%1").arg(mode, 0, 8));
    return {};
}

InstanceSocketLocation locateInstanceSocket(const QString& runtimeDir, const QString& tempDir)
{
    InstanceSocketLocation location;
    if (!runtimeDir.isEmpty()) {
        const QString problem = privateFolderProblem(runtimeDir);
        if (problem.isEmpty()) {
            location.socketPath = QDir(runtimeDir).filePath(kSocketName);
            return location;
        }
        location.warning =
            QCoreApplication::translate("InstanceFolder", "XDG_RUNTIME_DIR is not usable (%1)").arg(problem);
    }
    if (tempDir.isEmpty() || !QDir::isAbsolutePath(tempDir)) {
        location.problem = QCoreApplication::translate("InstanceFolder", "no temporary folder for the instance socket");
        return location;
    }
    const QString folder = QDir(tempDir).filePath(QStringLiteral("harborline-%1").arg(::geteuid()));
    createPrivateFolder(folder);
    location.problem = privateFolderProblem(folder);
    if (location.problem.isEmpty())
        location.socketPath = QDir(folder).filePath(kSocketName);
    return location;
}

InstanceSocketLocation locateInstanceSocket()
{
    return locateInstanceSocket(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
}

} // namespace hl
