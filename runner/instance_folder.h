#pragma once

#include <QString>

namespace hl {

// Where this user's running instance listens. The socket only ever lives in a
// folder nobody else can enter or change: another local user who could put a
// socket there first would receive our launches' files and links.
struct InstanceSocketLocation {
    // Empty when there is no safe folder; problem then says why.
    QString socketPath;
    QString problem;
    // Set when XDG_RUNTIME_DIR was given but could not be used.
    QString warning;

    bool isUsable() const { return !socketPath.isEmpty(); }
};

// The private folder's mode: owner only.
inline constexpr unsigned kPrivateFolderMode = 0700;

// In runtimeDir (XDG_RUNTIME_DIR) when it passes the private-folder check,
// else in "harborline-<uid>" under tempDir, created with mode 0700 when
// missing and checked like the runtime folder.
InstanceSocketLocation locateInstanceSocket(const QString& runtimeDir, const QString& tempDir);
// The same from XDG_RUNTIME_DIR and the system's temporary folder.
InstanceSocketLocation locateInstanceSocket();

// Empty when folder is a real folder (not a symbolic link) owned by this user
// with mode 0700; otherwise why it is not safe, for the user to read.
QString privateFolderProblem(const QString& folder);

} // namespace hl
