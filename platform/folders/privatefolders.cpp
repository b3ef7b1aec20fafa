/*
 * Tells what a path names, and makes, closes or removes folders and files. The plain checks go
 * through lstatMode, so a symbolic link at the end of a path counts as a link and not as its
 * target; both removals ask them before they act. Work on a whole path goes through
 * componentPrefixes, from the top folder down.
 */
#include "platform/folders/privatefolders.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::platform {

namespace {

bool lstatMode(const QString &path, mode_t *mode)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *mode = status.st_mode;
    return true;
}

// The prefixes "/a", "/a/b", ... of an absolute path, empty components and
// "." skipped; empty when the path is not absolute.
QStringList componentPrefixes(const QString &path)
{
    // "/srv//a/./b" gives "/srv", "/srv/a" and "/srv/a/b". "/" alone gives nothing, so callers
    // refuse it like a relative path.
    if (!path.startsWith(u'/'))
        return {};
    QStringList prefixes;
    QString prefix;
    for (const QString &component : path.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u'.')
            continue;
        prefix += u'/' + component;
        prefixes << prefix;
    }
    return prefixes;
}

} // namespace

bool isOwnersOnlyFolder(const struct stat &status, quint32 userId)
{
    // 0700 and 0500 pass, 0710 does not; the set-id and sticky bits are not looked at.
    return S_ISDIR(status.st_mode) && status.st_uid == userId && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool isPlainDirectory(const QString &path)
{
    mode_t mode = 0;
    return lstatMode(path, &mode) && S_ISDIR(mode);
}

bool isPlainFile(const QString &path)
{
    mode_t mode = 0;
    return lstatMode(path, &mode) && S_ISREG(mode);
}

bool isPlainLocalDirectory(const QString &path)
{
    // ".." could climb out of a checked folder into an unchecked one.
    if (path.split(u'/').contains(QStringLiteral("..")))
        return false;
    const QStringList prefixes = componentPrefixes(path);
    if (prefixes.isEmpty())
        return false;
    // lstat spares only the last name from being followed, so each folder on the way is asked in
    // turn to find a link higher up.
    for (const QString &prefix : prefixes) {
        if (!isPlainDirectory(prefix))
            return false;
    }
    return true;
}

// Folders that exist keep their owner and mode; only new ones get 0700. After a failure, those
// already made stay.
Status makeOwnerOnlyDirectories(const QString &path)
{
    const QStringList prefixes = componentPrefixes(path);
    if (prefixes.isEmpty())
        return Failure::system("mkdir", EINVAL);
    for (const QString &prefix : prefixes) {
        const QByteArray native = QFile::encodeName(prefix);
        if (::mkdir(native.constData(), 0700) == 0) {
            // The mode asked for is narrowed by the umask, never widened.
            if (::chmod(native.constData(), 0700) != 0)
                return Failure::system("chmod", errno);
            continue;
        }
        if (errno != EEXIST)
            return Failure::system("mkdir", errno);
        // EEXIST comes for anything that holds the name, so it must still prove to be a directory.
        // stat follows links, so a link to a directory passes.
        struct stat status {};
        if (::stat(native.constData(), &status) != 0)
            return Failure::system("stat", errno);
        if (!S_ISDIR(status.st_mode))
            return Failure::system("stat", ENOTDIR);
    }
    return {};
}

Status closeFolderToOthers(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0)
        return Failure::system("lstat", errno);
    if (!S_ISDIR(status.st_mode))
        return Failure::system("lstat", ENOTDIR);
    if (status.st_uid != ::geteuid())
        return Failure::system("lstat", EPERM);
    // Only takes rights away: 0755 becomes 0700 and 0550 becomes 0500. Comparing all of 07777
    // makes set-id and sticky bits go too.
    const mode_t ownersOnly = status.st_mode & S_IRWXU;
    if ((status.st_mode & 07777) != ownersOnly && ::chmod(native.constData(), ownersOnly) != 0)
        return Failure::system("chmod", errno);
    return {};
}

Status removePlainFile(const QString &path)
{
    if (!isPlainFile(path))
        return Failure::system("lstat", EINVAL);
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return Failure::system("unlink", errno);
    return {};
}

Status removePlainEmptyDirectory(const QString &path)
{
    if (!isPlainDirectory(path))
        return Failure::system("lstat", ENOTDIR);
    // rmdir fails on a folder that still has entries, so no contents are lost.
    if (::rmdir(QFile::encodeName(path).constData()) != 0)
        return Failure::system("rmdir", errno);
    return {};
}

} // namespace corvel::platform
