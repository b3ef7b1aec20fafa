/*
 * Brings each named state file into the data folder from its newest acceptable earlier copy, then
 * removes the acceptable copies. takeableCopy() decides which files count; the others are neither
 * compared, moved nor removed. When a move fails, the removal is skipped for that name.
 */
#include "platform/installation/earlierstatemove.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel {

namespace {

bool ownedAndClosed(const struct stat &status)
{
    // Mode 0755 passes, 0775 does not.
    return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The copy's modification time when it may be taken; nothing otherwise.
std::optional<qint64> takeableCopy(const QString &folder, const QString &path)
{
    struct stat folderStatus {};
    struct stat fileStatus {};
    // lstat() describes a link itself, so a link in place of the folder or the file fails the type
    // check.
    if (::lstat(QFile::encodeName(folder).constData(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)
        || !ownedAndClosed(folderStatus))
        return std::nullopt;
    if (::lstat(QFile::encodeName(path).constData(), &fileStatus) != 0 || !S_ISREG(fileStatus.st_mode)
        || fileStatus.st_uid != ::geteuid() || fileStatus.st_nlink != 1)
        return std::nullopt;
    // In nanoseconds, so that copies written within the same second can still be ordered.
    return qint64(fileStatus.st_mtim.tv_sec) * 1000000000 + fileStatus.st_mtim.tv_nsec;
}

struct Copy
{
    QString folder;
    QString path;
    qint64 modified = 0;
};

} // namespace

int moveEarlierState(const QString &dataFolder, const QStringList &earlierFolders, const QStringList &fileNames)
{
    const QString target = QDir::cleanPath(dataFolder);
    QStringList folders;
    for (const QString &folder : earlierFolders) {
        const QString cleaned = QDir::cleanPath(folder);
        // Were the target kept in the list, the state file in place would count as an earlier copy
        // and be removed below. Cleaning first lets "/a/b/" and "/a//b" compare equal.
        if (QDir::isAbsolutePath(cleaned) && cleaned != target && !folders.contains(cleaned))
            folders << cleaned;
    }

    int moved = 0;
    for (const QString &name : fileNames) {
        QList<Copy> copies;
        for (const QString &folder : std::as_const(folders)) {
            const QString path = folder + QLatin1Char('/') + name;
            if (const std::optional<qint64> modified = takeableCopy(folder, path))
                copies.append({ folder, path, *modified });
        }
        if (copies.isEmpty())
            continue;
        const QString targetPath = target + QLatin1Char('/') + name;
        // A file already in place wins whatever its age; the copies are then only removed.
        if (!QFileInfo::exists(targetPath)) {
            const auto newest = std::max_element(copies.cbegin(), copies.cend(), [](const Copy &a, const Copy &b) {
                return a.modified < b.modified;
            });
            if (!QDir().mkpath(target) || !QFile::rename(newest->path, targetPath)) {
                qWarning().noquote() << "Cannot move" << newest->path << "into" << target;
                continue;
            }
            qInfo().noquote() << "Moved" << newest->path << "into" << target;
            ++moved;
        }
        for (const Copy &copy : std::as_const(copies)) {
            // The copy just moved is no longer at its path, which is no cause for a warning.
            if (QFile::exists(copy.path) && !QFile::remove(copy.path))
                qWarning().noquote() << "Cannot remove the earlier copy" << copy.path;
            // The folder goes once nothing else is in it.
            QDir().rmdir(copy.folder);
        }
    }
    return moved;
}

} // namespace corvel
