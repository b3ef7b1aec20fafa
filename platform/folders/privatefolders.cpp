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
    for (const QString &prefix : prefixes) {
        if (!isPlainDirectory(prefix))
            return false;
    }
    return true;
}

bool makeOwnerOnlyDirectories(const QString &path)
{
    const QStringList prefixes = componentPrefixes(path);
    if (prefixes.isEmpty())
        return false;
    for (const QString &prefix : prefixes) {
        const QByteArray native = QFile::encodeName(prefix);
        if (::mkdir(native.constData(), 0700) == 0) {
            // The mode asked for is narrowed by the umask, never widened.
            if (::chmod(native.constData(), 0700) != 0)
                return false;
            continue;
        }
        if (errno != EEXIST)
            return false;
        struct stat status {};
        if (::stat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
    }
    return true;
}

bool closeFolderToOthers(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    const mode_t ownersOnly = status.st_mode & S_IRWXU;
    return (status.st_mode & 07777) == ownersOnly || ::chmod(native.constData(), ownersOnly) == 0;
}

bool removePlainFile(const QString &path)
{
    return isPlainFile(path) && ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool removePlainEmptyDirectory(const QString &path)
{
    return isPlainDirectory(path) && ::rmdir(QFile::encodeName(path).constData()) == 0;
}

} // namespace corvel::platform
