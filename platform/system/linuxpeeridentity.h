#pragma once

#include "platform/system/peeridentity.h"

namespace corvel {

// Peer credentials of a Unix socket (SO_PEERCRED), /proc and stat. A Unix
// socket is always local; the session is the process's session id.
class LinuxPeerIdentity : public PeerIdentity
{
public:
    std::optional<qint64> clientProcessId(qintptr socketDescriptor) const override;
    std::optional<quint32> clientUserId(qintptr socketDescriptor) const override;
    std::optional<qint64> clientSessionId(qintptr socketDescriptor) const override;
    bool clientIsLocal(qintptr socketDescriptor) const override;
    // What waits in the socket's receive queue (SIOCINQ).
    std::optional<qint64> clientBytesWaiting(qintptr socketDescriptor) const override;

    std::optional<qint64> processSessionId(qint64 processId) const override;
    bool processIsAlive(qint64 processId) const override;
    QString processImagePath(qint64 processId) const override;

    std::optional<FileIdentity> fileIdentity(const QString &path) const override;
    // Root only (no finer capability is looked at).
    bool readsImagesOfOtherUsers() const override;
};

} // namespace corvel
