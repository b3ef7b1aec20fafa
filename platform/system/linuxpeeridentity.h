#pragma once

#include "platform/system/peeridentity.h"

namespace corvel {

// Peer credentials of a Unix socket (SO_PEERCRED), /proc and stat. A Unix
// socket is always local. The kernel reports a peer's number in this
// process's PID namespace, so /proc answers for a peer only when it is that
// namespace's: otherwise no process shares this one's namespaces.
class LinuxPeerIdentity : public PeerIdentity
{
public:
    std::optional<qint64> clientProcessId(qintptr socketDescriptor) const override;
    std::optional<quint32> clientUserId(qintptr socketDescriptor) const override;
    bool clientIsLocal(qintptr socketDescriptor) const override;
    // What waits in the socket's receive queue (SIOCINQ).
    std::optional<qint64> clientBytesWaiting(qintptr socketDescriptor) const override;

    bool processIsAlive(qint64 processId) const override;
    // The user and PID namespaces of /proc/<pid>/ns against this process's.
    bool processSharesOurNamespaces(qint64 processId) const override;
    QString processImagePath(qint64 processId) const override;
    // What /proc/<pid>/exe leads to, which the kernel resolves to the file
    // itself, not through this process's mounts.
    std::optional<FileIdentity> processImageIdentity(qint64 processId) const override;

    std::optional<FileIdentity> fileIdentity(const QString &path) const override;
    // Root only (no finer capability is looked at).
    bool readsImagesOfOtherUsers() const override;
};

} // namespace corvel
