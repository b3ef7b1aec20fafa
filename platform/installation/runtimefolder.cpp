#include "platform/installation/runtimefolder.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvel {

namespace {

constexpr mode_t kFolderMode = 0755;

bool isOurs(const struct stat &status)
{
    return status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')).toStdString();
}

// Removes a folder someone else made, with what lies directly in it, never
// following a link; a folder inside must be empty.
platform::Status removeForeignFolder(const QByteArray &name)
{
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return platform::Failure::system("open", errno);
    DIR *entries = ::fdopendir(folder);
    if (!entries) {
        const int error = errno;
        ::close(folder);
        return platform::Failure::system("fdopendir", error);
    }
    platform::Status removed;
    while (const dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (::unlinkat(folder, entry->d_name, 0) != 0 && ::unlinkat(folder, entry->d_name, AT_REMOVEDIR) != 0 && removed)
            removed = platform::Failure::system("unlinkat", errno);
    }
    ::closedir(entries);
    if (!removed)
        return removed;
    if (::rmdir(name.constData()) != 0)
        return platform::Failure::system("rmdir", errno);
    return {};
}

} // namespace

platform::Status RuntimeFolder::prepare(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (!path.startsWith(QLatin1Char('/')))
        return platform::Failure::refused("run-time folder", "no absolute path");

    struct stat status {};
    if (::lstat(name.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            // Clients of every user must reach the sockets inside.
            if (isOurs(status)) {
                if ((status.st_mode & 07777) != kFolderMode && ::chmod(name.constData(), kFolderMode) != 0)
                    return platform::Failure::system("chmod", errno);
                return {};
            }
            // Shared by root with others (a temporary folder): not the
            // service's, and not the service's to empty either.
            if (status.st_uid == geteuid())
                return platform::Failure::refused("run-time folder", "open to other users (mode " + modeText(status.st_mode) + ")");
            // Made by someone else: never reused.
            if (const platform::Status removed = removeForeignFolder(name); !removed)
                return removed;
        } else if (::unlink(name.constData()) != 0) {
            // A link or a file: removed itself, never followed.
            return platform::Failure::system("unlink", errno);
        }
    } else if (errno != ENOENT) {
        return platform::Failure::system("lstat", errno);
    }

    if (::mkdir(name.constData(), kFolderMode) != 0)
        return platform::Failure::system("mkdir", errno);
    // The creation mask may have taken bits away; what is there must be ours.
    if (::chmod(name.constData(), kFolderMode) != 0)
        return platform::Failure::system("chmod", errno);
    if (::lstat(name.constData(), &status) != 0)
        return platform::Failure::system("lstat", errno);
    if (!S_ISDIR(status.st_mode) || !isOurs(status))
        return platform::Failure::refused("run-time folder", "changed while it was made");
    return {};
}

platform::Status RuntimeFolder::clearForeignEntry(const QString &socketPath)
{
    const QByteArray name = QFile::encodeName(socketPath);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return errno == ENOENT ? platform::Status() : platform::Failure::system("lstat", errno);
    if (S_ISSOCK(status.st_mode) && status.st_uid == geteuid())
        return {};
    if (::unlink(name.constData()) != 0)
        return platform::Failure::system("unlink", errno);
    return {};
}

} // namespace corvel
