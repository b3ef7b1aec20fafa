/*
 * Judges the program at the other end of a socket in steps that go from cheap to exact: its user
 * and process, then its program's path, then the identity of that file. The first step that fails
 * ends the check with its reason. serviceSocketServedBy runs the same check on a socket path and
 * keeps just the yes or no.
 */
#include "common/ipc/servicepeercheck.h"

#include <QDir>

#include <optional>

#include "platform/system/localsocketpeer.h"
#include "platform/system/peeridentity.h"

namespace corvel {

ServicePeerVerdict checkServicePeer(qintptr socketDescriptor, const QString &expectedServicePath,
                                    const PeerIdentity &identity)
{
    const auto refuse = [](const QString &reason) { return ServicePeerVerdict { false, reason }; };
    // An empty expected path is refused even where a root peer alone would be enough.
    if (socketDescriptor < 0 || expectedServicePath.isEmpty())
        return refuse(QStringLiteral("no socket or no service program to compare with"));

    const std::optional<quint32> userId = identity.clientUserId(socketDescriptor);
    const std::optional<qint64> processId = identity.clientProcessId(socketDescriptor);
    if (!userId || !processId || *processId <= 0)
        return refuse(QStringLiteral("the socket names no peer process"));
    if (*userId != 0)
        return refuse(QStringLiteral("it runs as user %1, not as root").arg(*userId));
    // Has to come before the image is read: an image path that comes back empty refuses the peer.
    if (!identity.readsImagesOfOtherUsers())
        return {true, {}};

    const QString image = identity.processImagePath(*processId);
    if (image.isEmpty())
        return refuse(QStringLiteral("its program (process %1) cannot be read").arg(*processId));
    const QString expected = QDir::cleanPath(expectedServicePath);
    if (QDir::cleanPath(image) != expected)
        return refuse(QStringLiteral("its program is %1, not %2").arg(image, expected));
    // The same path may name another file since (a replaced service).
    const std::optional<FileIdentity> imageFile = identity.fileIdentity(image);
    const std::optional<FileIdentity> expectedFile = identity.fileIdentity(expected);
    // A file that cannot be identified counts as a different one, and both values must be present
    // before they are dereferenced.
    if (!imageFile || !expectedFile || *imageFile != *expectedFile)
        return refuse(QStringLiteral("its program is not the file %1").arg(expected));
    return {true, {}};
}

bool serviceSocketServedBy(const QString &socketPath, const QString &servicePath, const PeerIdentity &identity)
{
    // Nothing serving the socket is no service either.
    const platform::Result<bool> served = checkLocalSocketPeer(socketPath, [&servicePath, &identity](qintptr socketDescriptor) {
        return checkServicePeer(socketDescriptor, servicePath, identity).accepted;
    });
    return served && *served;
}

} // namespace corvel
