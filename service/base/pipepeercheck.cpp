#include "service/base/pipepeercheck.h"

#include <QDir>

#include <optional>

#include "common/utils/utils.h"
#include "platform/system/peeridentity.h"

namespace corvel {

namespace {

QString comparablePath(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

bool sameFile(const QString &first, const QString &second, const PeerIdentity &identity)
{
    const std::optional<FileIdentity> firstIdentity = identity.fileIdentity(QDir::toNativeSeparators(first));
    const std::optional<FileIdentity> secondIdentity = identity.fileIdentity(QDir::toNativeSeparators(second));
    return firstIdentity && secondIdentity && *firstIdentity == *secondIdentity;
}

} // namespace

bool verifyPipeClient(qintptr socketDescriptor, const QString &expectedImagePath)
{
    return verifyPipeClient(socketDescriptor, expectedImagePath, PeerIdentity::system());
}

// Every test must pass, in this order; the first failure refuses.
bool verifyPipeClient(qintptr socketDescriptor, const QString &expectedImagePath, const PeerIdentity &identity)
{
    if (socketDescriptor < 0 || expectedImagePath.isEmpty())
        return false;

    const std::optional<qint64> processId = identity.clientProcessId(socketDescriptor);
    if (!processId || *processId <= 0)
        return false;
    // The session the socket reports must be the process's own: a process
    // number reused since the connection would not match.
    const std::optional<qint64> socketSession = identity.clientSessionId(socketDescriptor);
    if (!socketSession)
        return false;
    const std::optional<qint64> processSession = identity.processSessionId(*processId);
    if (!processSession || *processSession != *socketSession)
        return false;
    if (!identity.clientIsLocal(socketDescriptor))
        return false;
    if (!identity.processIsAlive(*processId))
        return false;

    const QString imagePath = identity.processImagePath(*processId);
    if (imagePath.isEmpty())
        return false;
    const QString image = comparablePath(imagePath);
    const QString expected = comparablePath(expectedImagePath);
    if (image.compare(expected, Qt::CaseInsensitive) != 0)
        return false;
    // A path that compares equal may still name another file (letter case on
    // a case-sensitive volume, a replaced file): the files must be one.
    return sameFile(image, expected, identity);
}

bool verifyPipeClientBeforeGreeting(qintptr socketDescriptor, const QString &expectedImagePath,
                                    const PeerIdentity &identity)
{
    if (!verifyPipeClient(socketDescriptor, expectedImagePath, identity))
        return false;
    const std::optional<qint64> waiting = identity.clientBytesWaiting(socketDescriptor);
    return waiting && *waiting == 0;
}

QString pipeClientImagePath()
{
    return Utils::executable(QStringLiteral("KestrelYard"), true);
}

} // namespace corvel
