#pragma once

#include <QtGlobal>

#include "common/ipc/messageframing.h"

namespace corvel {

// What one local user may hold of the service at a time. Each bound lies well
// above what the client needs (it keeps one or two connections to the main
// interface, one per worker thread, at most two privileged processes at once
// with one connection each, and its largest message is a route or site list
// of a few hundred kilobytes), and well below what would let one user starve
// the service of descriptors, memory or time.
struct ClientLimits
{
    // A message on the main interface and on a process pipe; the client
    // sends none larger (messageframing.h).
    quint32 maxMainMessageBytes = kMaxMainMessageBytes;
    quint32 maxProcessMessageBytes = kMaxProcessMessageBytes;
    int mainConnectionsPerUser = 8;
    int processesPerUser = 8;
    int connectionsPerProcessPipe = 4;
    // A process pipe not connected within the client's own wait for it is released.
    int processConnectWaitMs = 3000;
};

} // namespace corvel
