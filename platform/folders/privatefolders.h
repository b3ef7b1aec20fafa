#pragma once

#include <QString>

struct stat;

namespace corvel::platform {

// Whether the path names a folder on a local disk that no link leads into:
// on Windows every component below the drive root is a directory without the
// reparse-point attribute; here the path is absolute and every component
// below the root is a directory and not a symbolic link.
bool isPlainLocalDirectory(const QString &path);

// Creates the folder and its missing parents so that only their owner can
// enter them (the per-user data folder gives that on Windows). False when a
// component is not a folder or cannot be made; existing folders keep their
// mode.
bool makeOwnerOnlyDirectories(const QString &path);

// Takes from everyone but its owner what the folder's mode gave them: a
// folder (not a link) of this process's user keeps only its owner's part.
// False when it is none, or its mode cannot be changed.
bool closeFolderToOthers(const QString &path);

// Removes a file without following a link at its place: false when the path
// is no regular file or cannot be removed.
bool removePlainFile(const QString &path);

// Removes an empty folder that is no link.
bool removePlainEmptyDirectory(const QString &path);

// Whether the status is that of a folder (not a link) owned by the user that
// no one else may read, write or enter: what a user's runtime folder
// ($XDG_RUNTIME_DIR) must be.
bool isOwnersOnlyFolder(const struct stat &status, quint32 userId);

// Whether the path is a regular file or folder itself, not a link to one.
bool isPlainFile(const QString &path);
bool isPlainDirectory(const QString &path);

} // namespace corvel::platform
