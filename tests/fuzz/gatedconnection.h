#pragma once

// Bytes as a client's connection delivers them to one of the service's
// remote-object hosts: the service's own device splits them into messages
// within the bound and the gate judges each whole, and what passes reaches
// a real host with the objects `makeObjects` makes, as in the service.
#include <QCoreApplication>
#include <QRemoteObjectHost>

#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzzsupport.h"
#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/remoteobjectsgate.h"

namespace kyfuzz {

// makeObjects(QRemoteObjectHost &): makes the objects, children of the host,
// and answers what publishes them (enables their remoting). They are made
// before the connection's device, so that they go before it with the host
// and tell the connection so; they are published once it is attached.
template<typename MakeObjects>
void serveGatedConnection(const uint8_t *data, size_t size, const corvel::RemoteObjectsGate &gate,
                          quint32 maxMessageBytes, MakeObjects makeObjects)
{
    ensureQtApp();
    int ends[2];
    // Without a socket nothing here would be fuzzed: say so at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    const int on = 1;
    ::setsockopt(ends[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // The client's bytes, then its end: one write, as far as the socket takes it.
    const ssize_t written = ::send(ends[1], data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(ends[1]);
    if (written < 0) {
        ::close(ends[0]);
        return;
    }
    // One client connection as the service serves it: a host of its own,
    // its objects published once the connection is attached, which takes
    // them and then the device with it when it goes.
    bool gone = false;
    {
        QRemoteObjectHost host;
        const auto publish = makeObjects(host);
        auto *device = new corvel::BoundedMessageDevice(
                ends[0], maxMessageBytes, [&gate](QByteArrayView body) { return gate.admits(body); }, &host);
        QObject::connect(device, &corvel::BoundedMessageDevice::disconnected, [&gone] { gone = true; });
        host.addHostSideConnection(device);
        publish();
        for (int turn = 0; turn < 1000 && !gone; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // What the host let go of runs its deferred deletes before the host goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!gone)
        std::abort();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kyfuzz
