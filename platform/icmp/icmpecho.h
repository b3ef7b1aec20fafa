#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <memory>

#include "platform/faults/result.h"

namespace corvel::platform {

class EchoCompletions;

// What a completed echo brought: the data each reply carried, in arrival
// order, or why none came: "echo" with ETIMEDOUT when its time ran out, or
// the ICMP error the network answered with ("echo, destination unreachable",
// "echo, time exceeded") and the errno the kernel gives that answer
// (EHOSTUNREACH, ENETUNREACH, ECONNREFUSED...).
using EchoReplies = Result<QList<QByteArray>>;

// One open ICMP handle. Echoes complete in the system; their results go to
// the completions object given with the request.
class IcmpEcho
{
public:
    virtual ~IcmpEcho() = default;

    // Starts one echo from source (null: the system chooses) to destination;
    // the failed call and its errno when it cannot start, and then nothing
    // is posted for it. `completions` must outlive this handle: destroying
    // the handle abandons the echoes in flight, and none is posted once the
    // destructor has returned.
    virtual Status sendEcho(EchoCompletions &completions, const QHostAddress &source, const QHostAddress &destination,
                            const QByteArray &data, int timeoutMs) = 0;
};

// Opens ICMP handles.
class IcmpEchoProvider
{
public:
    virtual ~IcmpEchoProvider() = default;
    // A handle, or the call that failed and its errno.
    virtual Result<std::unique_ptr<IcmpEcho>> open() = 0;

    // The machine's: raw ICMP sockets, which need root.
    static IcmpEchoProvider &system();
};

} // namespace corvel::platform
