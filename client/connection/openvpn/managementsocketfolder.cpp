/*
 * Builds a socket path in a private subfolder of the runtime folder. The runtime folder is
 * resolved and checked first, then the subfolder is made or checked; a failure in either step
 * gives an empty path.
 */
#include "client/connection/openvpn/managementsocketfolder.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "common/openvpn/managementsocketpath.h"
#include "platform/folders/privatefolders.h"

namespace corvel {

namespace {

bool isOwnersOnlyFolder(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0
        && platform::isOwnersOnlyFolder(status, quint32(::geteuid()));
}

// "kestrelyard" in the runtime folder, made or narrowed to 0700; empty when
// something else has that name.
QString ownFolderIn(const QString &runtimeFolder)
{
    const QString folder = runtimeFolder + u'/' + managementSocketFolderName();
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is let through so that a folder made by an earlier call can be reused; the
    // checks below decide whether it will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat status {};
    // lstat does not follow links, so a symlink with this name fails S_ISDIR instead of leading
    // elsewhere.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return {};
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return folder;
}

} // namespace

QString newManagementSocketPath(const QString &runtimeFolder)
{
    if (!QDir::isAbsolutePath(runtimeFolder))
        return {};
    // The service reaches the socket along a path without links.
    const QString resolved = QFileInfo(runtimeFolder).canonicalFilePath();
    if (resolved.isEmpty() || !isOwnersOnlyFolder(resolved))
        return {};
    const QString folder = ownFolderIn(resolved);
    if (folder.isEmpty())
        return {};
    static QAtomicInteger<quint32> made;
    // In process 1234 the first path ends in openvpn-1234-1 and the next in openvpn-1234-2, so
    // attempts never share a name.
    const QString path = QStringLiteral("%1/openvpn-%2-%3")
                                 .arg(folder)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(made.fetchAndAddRelaxed(1) + 1);
    return isManagementSocketPath(path) ? path : QString();
}

} // namespace corvel
