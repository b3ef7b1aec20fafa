#include "service/base/pipepeercheck.h"

#include <optional>

#include "common/utils/utils.h"
#include "platform/system/peeridentity.h"

namespace corvel {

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
    if (!identity.clientIsLocal(socketDescriptor))
        return false;
    if (!identity.processIsAlive(*processId))
        return false;
    // A process of a user or PID namespace of its own is refused: its
    // namespace's owner may send bytes in its name, and its program path
    // names what that owner mounted there.
    if (!identity.processSharesOurNamespaces(*processId))
        return false;
    // The program is the file the process runs, the installed client itself
    // (a hard link to it is the same file), never what a path names.
    const std::optional<FileIdentity> image = identity.processImageIdentity(*processId);
    if (!image)
        return false;
    const std::optional<FileIdentity> expected = identity.fileIdentity(expectedImagePath);
    return expected && *image == *expected;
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
