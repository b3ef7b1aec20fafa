#pragma once

#include <QString>

#include "platform/faults/result.h"

struct stat;

namespace corvel::platform {

// Whether the path names a folder on a local disk that no link leads into:
// on Windows every component below the drive root is a directory without the
// reparse-point attribute; here the path is absolute and every component
// below the root is a directory and not a symbolic link.
bool isPlainLocalDirectory(const QString &path);

// Creates the folder and its missing parents so that only their owner can
// enter them; existing folders keep their mode. A path that is not absolute
// is refused ("mkdir" with EINVAL), a component that is no folder names
// "stat" with ENOTDIR; else the call that failed and its errno.
Status makeOwnerOnlyDirectories(const QString &path);

// Takes from everyone but its owner what the folder's mode gave them: a
// folder (not a link) of this process's user keeps only its owner's part.
// "lstat" with ENOTDIR when it is none, EPERM when it is another user's.
Status closeFolderToOthers(const QString &path);

// Removes a file without following a link at its place; "lstat" with
// EINVAL when the path is no regular file.
Status removePlainFile(const QString &path);

// Removes an empty folder that is no link; "lstat" with ENOTDIR when the
// path is no folder.
Status removePlainEmptyDirectory(const QString &path);

// Whether the status is that of a folder (not a link) owned by the user that
// no one else may read, write or enter: what a user's runtime folder
// ($XDG_RUNTIME_DIR) must be.
bool isOwnersOnlyFolder(const struct stat &status, quint32 userId);

// Whether the path is a regular file or folder itself, not a link to one.
bool isPlainFile(const QString &path);
bool isPlainDirectory(const QString &path);

} // namespace corvel::platform
