#pragma once

#include <QtGlobal>

namespace corvel {

// What one local user may hold of the service at a time. Each bound lies well
// above what the client needs (it keeps one or two connections to the main
// interface, one per worker thread, at most two privileged processes at once
// with one connection each, and its largest message is a route or site list
// of a few hundred kilobytes), and well below what would let one user starve
// the service of descriptors, memory or time.
struct ClientLimits
{
    // A message on the main interface: the largest the client sends is far
    // below this (a proxy document with the routing policy is a few KiB; a
    // list of 100,000 ranges, text sent as UTF-16, is under 4 MiB).
    quint32 maxMainMessageBytes = 4u * 1024 * 1024;
    // A message on a process pipe: a program number, a short argument list.
    quint32 maxProcessMessageBytes = 1024u * 1024;
    int mainConnectionsPerUser = 8;
    int processesPerUser = 8;
    int connectionsPerProcessPipe = 4;
    // A process pipe not connected within the client's own wait for it is released.
    int processConnectWaitMs = 3000;
};

} // namespace corvel
