#pragma once

#include <QString>
#include <QtGlobal>

namespace corvel {

class PeerIdentity;

// The service's door check on every pipe it listens on: true only when the
// client of the accepted socket is a live, local process of the service's
// own user and PID namespaces that runs the very file at expectedImagePath
// (its device and inode, whatever path the process knows it by). Reports
// nothing but the answer; the caller logs a refusal and drops the socket.
bool verifyPipeClient(qintptr socketDescriptor, const QString &expectedImagePath);
bool verifyPipeClient(qintptr socketDescriptor, const QString &expectedImagePath, const PeerIdentity &identity);

// The check above, for a pipe whose client speaks only once the service has
// greeted it (the remote-object sockets: the host's first packet is the
// greeting, sent only after this check), and then nothing yet from the
// client in the socket. Asked after the program's image was read: a process
// that wrote and then became the client program (an exec after connect()) is
// the client program by then, but its bytes wait in the socket.
bool verifyPipeClientBeforeGreeting(qintptr socketDescriptor, const QString &expectedImagePath,
                                    const PeerIdentity &identity);

// The client program installed beside the service.
QString pipeClientImagePath();

} // namespace corvel
