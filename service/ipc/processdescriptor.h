#pragma once

#include <QtGlobal>

#include <memory>

class QLocalServer;
class QRemoteObjectHost;

namespace corvel {

class IpcServerProcess;

// One privileged process as the dispatcher keeps it: the process object, the
// remote-object host that publishes it and the pipe listener of its own.
// Copies share the three objects.
struct ProcessDescriptor
{
    std::shared_ptr<IpcServerProcess> process;
    std::shared_ptr<QRemoteObjectHost> host;
    std::shared_ptr<QLocalServer> listener;

    // Only a client of this user may use the process pipe.
    quint32 ownerUserId = 0;
    int connectedPeers = 0;
    bool everConnected = false;
    bool published = false;
};

} // namespace corvel
