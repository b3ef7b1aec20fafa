#pragma once

#include <QString>
#include <QtGlobal>

namespace corvel {

class PeerIdentity;

// The service's door check on every pipe it listens on: true only when the
// client of the accepted socket is a live, local process in the session its
// socket reports, whose image is the very file at expectedImagePath (same
// path, same file identity). Reports nothing but the answer; the caller logs
// a refusal and drops the socket.
bool verifyPipeClient(qintptr socketDescriptor, const QString &expectedImagePath);
bool verifyPipeClient(qintptr socketDescriptor, const QString &expectedImagePath, const PeerIdentity &identity);

// The client program installed beside the service.
QString pipeClientImagePath();

} // namespace corvel
