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

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Removes a folder someone else made, with what lies directly in it, never
// following a link; a folder inside must be empty.
bool removeForeignFolder(const QByteArray &name)
{
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    DIR *entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return false;
    }
    bool removed = true;
    while (const dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (::unlinkat(folder, entry->d_name, 0) != 0 && ::unlinkat(folder, entry->d_name, AT_REMOVEDIR) != 0)
            removed = false;
    }
    ::closedir(entries);
    return removed && ::rmdir(name.constData()) == 0;
}

} // namespace

bool RuntimeFolder::prepare(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const auto fail = [error, &path](const QString &why) {
        if (error)
            *error = QStringLiteral("the run-time folder %1 %2").arg(path, why);
        return false;
    };
    if (!path.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("is no absolute path"));

    struct stat status {};
    if (::lstat(name.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            // Clients of every user must reach the sockets inside.
            if (isOurs(status))
                return (status.st_mode & 07777) == kFolderMode || ::chmod(name.constData(), kFolderMode) == 0
                       || fail(QStringLiteral("cannot be opened to clients: %1").arg(systemError()));
            // Shared by root with others (a temporary folder): not the
            // service's, and not the service's to empty either.
            if (status.st_uid == geteuid())
                return fail(QStringLiteral("is open to other users (mode %1)")
                                .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0')));
            // Made by someone else: never reused.
            if (!removeForeignFolder(name))
                return fail(QStringLiteral("was not made by the service (owner %1, mode %2) and cannot be removed: %3")
                                .arg(status.st_uid)
                                .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'))
                                .arg(systemError()));
        } else if (::unlink(name.constData()) != 0) {
            // A link or a file: removed itself, never followed.
            return fail(QStringLiteral("is no folder and cannot be removed: %1").arg(systemError()));
        }
    } else if (errno != ENOENT) {
        return fail(QStringLiteral("cannot be looked at: %1").arg(systemError()));
    }

    if (::mkdir(name.constData(), kFolderMode) != 0)
        return fail(QStringLiteral("cannot be made: %1").arg(systemError()));
    // The creation mask may have taken bits away; what is there must be ours.
    if (::chmod(name.constData(), kFolderMode) != 0 || ::lstat(name.constData(), &status) != 0
        || !S_ISDIR(status.st_mode) || !isOurs(status))
        return fail(QStringLiteral("was changed while it was made"));
    return true;
}

bool RuntimeFolder::clearForeignEntry(const QString &socketPath)
{
    const QByteArray name = QFile::encodeName(socketPath);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return errno == ENOENT;
    if (S_ISSOCK(status.st_mode) && status.st_uid == geteuid())
        return true;
    return ::unlink(name.constData()) == 0;
}

} // namespace corvel
