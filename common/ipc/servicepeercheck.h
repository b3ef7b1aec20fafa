#pragma once

#include <QString>
#include <QtGlobal>

namespace corvel {

class PeerIdentity;

// The client's check of the program at the other end of a socket it opened
// to the service, before anything is sent: the program must run as root and,
// where this process may read its image, be the service program at
// expectedServicePath (same path, same file). An ordinary user cannot read a
// root process's image; then a root peer is enough, as only root can make a
// socket in the service's run-time folder.
struct ServicePeerVerdict
{
    bool accepted = false;
    // Why not, in words for the log and the window; empty when accepted.
    QString reason;
};

ServicePeerVerdict checkServicePeer(qintptr socketDescriptor, const QString &expectedServicePath,
                                    const PeerIdentity &identity);

// Whether the service's socket at socketPath is answered now by the program
// at servicePath, as checkServicePeer judges the other end. Needs no event
// loop: the service's own command line asks it.
bool serviceSocketServedBy(const QString &socketPath, const QString &servicePath, const PeerIdentity &identity);

} // namespace corvel
