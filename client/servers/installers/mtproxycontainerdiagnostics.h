#pragma once

#include <QString>

namespace corvel {

// What the diagnostics of an MTProxy or Telemt container report.
struct MtProxyContainerDiagnostics
{
    bool portReachable = false;     // a TCP listener on the port on the host
    bool upstreamReachable = false; // the host reaches the messenger's proxy-secret download
    int clientsConnected = -1;      // distinct public client addresses; -1 until read
    QString lastConfigRefresh;      // the proxy configuration's modification time, or "unknown"
    QString statsEndpoint;
};

} // namespace corvel
