#pragma once

#include <QtGlobal>

#include "common/ipc/messageframing.h"

namespace corvel {

// What one local user, and all users together, may hold of the service at a
// time. Each bound lies well above what the client needs (it keeps one or two
// connections to the main interface, one per worker thread, at most two
// privileged processes at once with one connection each, and its largest
// message is a route or site list of a few hundred kilobytes), and well below
// what would let one user starve the service of descriptors, memory or time;
// the bounds of all users together keep many users (or one who runs the
// client under many user ids) from doing so either. Each main connection and
// each privileged process is served on a thread of its own, so the
// connections' bounds bound the threads too.
struct ClientLimits
{
    // A message on the main interface and on a process pipe; the client
    // sends none larger (messageframing.h).
    quint32 maxMainMessageBytes = kMaxMainMessageBytes;
    quint32 maxProcessMessageBytes = kMaxProcessMessageBytes;
    int mainConnectionsPerUser = 8;
    int mainConnectionsInAll = 64;
    int processesPerUser = 8;
    int processesInAll = 32;
    // The bytes of messages a connection holds beyond one read
    // (BoundedMessageDevice::drawFrom): a user's few whole messages, and a
    // few users' at once.
    qint64 heldBytesPerUser = 16 * 1024 * 1024;
    qint64 heldBytesInAll = 64 * 1024 * 1024;
    int connectionsPerProcessPipe = 4;
    // A process pipe not connected within the client's own wait for it is released.
    int processConnectWaitMs = 3000;
};

} // namespace corvel
