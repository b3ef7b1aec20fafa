#include "platform/system/linuxpeeridentity.h"

#include <QByteArray>
#include <QFile>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace corvel {

namespace {

std::optional<ucred> peerCredentials(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials))
        return std::nullopt;
    return credentials;
}

QByteArray procPath(qint64 processId, const char *entry)
{
    return QByteArray("/proc/") + QByteArray::number(processId) + '/' + entry;
}

// The state letter of /proc/<pid>/stat: after the command name, which is in
// parentheses and may itself hold blanks and parentheses.
char processState(qint64 processId)
{
    QFile stat(QString::fromLatin1(procPath(processId, "stat")));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 0;
}

std::optional<FileIdentity> identityOfFileAt(const QByteArray &path)
{
    struct stat status {};
    if (path.isEmpty() || ::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity { quint64(status.st_dev), quint64(status.st_ino) };
}

// Whether this /proc is the one of this process's PID namespace, where its
// "self" is this process's own number: a /proc of another namespace would
// show other processes under the numbers the kernel reports here.
bool procShowsOurPidNamespace()
{
    char target[32];
    const ssize_t length = readlink("/proc/self", target, sizeof target);
    return length > 0 && size_t(length) < sizeof target && QByteArray(target, length) == QByteArray::number(::getpid());
}

} // namespace

const PeerIdentity &PeerIdentity::system()
{
    static const LinuxPeerIdentity identity;
    return identity;
}

std::optional<qint64> LinuxPeerIdentity::clientProcessId(qintptr socketDescriptor) const
{
    const std::optional<ucred> credentials = peerCredentials(socketDescriptor);
    return credentials ? std::optional<qint64>(credentials->pid) : std::nullopt;
}

std::optional<quint32> LinuxPeerIdentity::clientUserId(qintptr socketDescriptor) const
{
    const std::optional<ucred> credentials = peerCredentials(socketDescriptor);
    return credentials ? std::optional<quint32>(credentials->uid) : std::nullopt;
}

bool LinuxPeerIdentity::clientIsLocal(qintptr) const
{
    return true;
}

std::optional<qint64> LinuxPeerIdentity::clientBytesWaiting(qintptr socketDescriptor) const
{
    int waiting = 0;
    if (socketDescriptor < 0 || ::ioctl(int(socketDescriptor), SIOCINQ, &waiting) != 0 || waiting < 0)
        return std::nullopt;
    return waiting;
}

bool LinuxPeerIdentity::processIsAlive(qint64 processId) const
{
    if (processId <= 0)
        return false;
    const char state = processState(processId);
    // Z: exited, not yet reaped; X: being removed.
    return state != 0 && state != 'Z' && state != 'X';
}

bool LinuxPeerIdentity::processSharesOurNamespaces(qint64 processId) const
{
    if (processId <= 0 || !procShowsOurPidNamespace())
        return false;
    for (const char *space : { "ns/user", "ns/pid" }) {
        const std::optional<FileIdentity> ours = identityOfFileAt(QByteArray("/proc/self/") + space);
        if (!ours || ours != identityOfFileAt(procPath(processId, space)))
            return false;
    }
    return true;
}

QString LinuxPeerIdentity::processImagePath(qint64 processId) const
{
    if (processId <= 0)
        return {};
    char target[PATH_MAX];
    const ssize_t length = readlink(procPath(processId, "exe").constData(), target, sizeof(target));
    if (length <= 0 || size_t(length) >= sizeof(target))
        return {};
    // A replaced or deleted image reads "<path> (deleted)", which names no
    // file with the image's identity.
    return QFile::decodeName(QByteArray(target, length));
}

std::optional<FileIdentity> LinuxPeerIdentity::processImageIdentity(qint64 processId) const
{
    return processId > 0 ? identityOfFileAt(procPath(processId, "exe")) : std::nullopt;
}

std::optional<FileIdentity> LinuxPeerIdentity::fileIdentity(const QString &path) const
{
    return identityOfFileAt(QFile::encodeName(path));
}

bool LinuxPeerIdentity::readsImagesOfOtherUsers() const
{
    return geteuid() == 0;
}

} // namespace corvel
