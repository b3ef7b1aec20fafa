/*
 * Declares the connection service whose waited calls turn a failed or late answer into false,
 * while route lists go out in parts with no answer awaited.
 */
#pragma once

#include "client/connection/connectionservice.h"

namespace corvel {

// The connection's service calls over this thread's IPC client.
class IpcConnectionService : public ConnectionService
{
public:
    bool isReachable() override;
    quint64 serviceConnection() override;
    bool flushDns() override;
    bool clearSavedRoutes() override;
    bool refreshKillSwitch(bool enabled) override;
    bool releaseKillSwitch() override;
    bool isKillSwitchHeld() override;
    bool isHeldBlockAnotherUsers() override;
    bool restoreIpv6Routing() override;
    void routeAddList(const QString &gateway, const QStringList &addresses) override;
    void routeDeleteList(const QString &gateway, const QStringList &addresses) override;
    // When the request cannot be sent, done(false) runs before this returns; otherwise done runs
    // once the reply finishes, provided context still lives.
    void flushDnsLater(QObject *context, std::function<void(bool flushed)> done) override;
    void connectNetworkEvents(QObject *receiver, const char *slot) override;
};

} // namespace corvel
