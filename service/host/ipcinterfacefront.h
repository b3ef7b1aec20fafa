#pragma once

#include <functional>

#include "common/ipc/rep_ipc_interface_source.h"

namespace corvel {

class IpcServer;

// What one client connection sees of the service: every call goes to the
// one dispatcher unchanged, for this peer's user. It may live on a thread of
// its own: a call that waits on something outside the service (the proxy
// core, the owned adapter tool) runs there, one of a kind per user at a time;
// every other call runs in the user's turn, as if on the dispatcher's
// thread: a short call that makes no object or timer of that thread and
// needs no event loop of it runs here in the dispatcher's turn, the others
// are handed over to that thread.
class IpcInterfaceFront : public IpcInterfaceSource
{
public:
    // The connection's number names it to the dispatcher as the owner of
    // what it asks for that ends with it (the proxy core).
    IpcInterfaceFront(IpcServer *dispatcher, quint32 peerUserId, quint64 connection, QObject *parent = nullptr);

    // When it says so, a call still waiting for the dispatcher's thread gives
    // up unanswered: that thread may be waiting for this one to end.
    void setAbandonTest(std::function<bool()> test) { abandon = std::move(test); }

    int createPrivilegedProcess() override;
    int routeAddList(const QString &gw, const QStringList &ips) override;
    bool clearSavedRoutes() override;
    bool routeDeleteList(const QString &gw, const QStringList &ip) override;
    bool flushDns() override;
    void resetIpStack() override;
    bool checkAndInstallDriver() override;
    QStringList getTapList() override;
    bool releaseOwnedOpenVpnAdapter(const QString &expectedGuid) override;
    QVariantMap ownedOpenVpnAdapterState() override;
    QVariantMap prepareOwnedOpenVpnAdapter() override;
    bool releaseOwnedOpenVpnAdapterLease(const QString &leaseId) override;
    void cleanUp() override;
    void setLogsEnabled(bool enabled) override;
    void clearLogs() override;
    bool createTun(const QString &dev, const QString &subnet) override;
    bool deleteTun(const QString &dev) override;
    bool StartRoutingIpv6() override;
    bool StopRoutingIpv6() override;
    bool disableKillSwitch() override;
    bool releaseKillSwitch() override;
    bool isKillSwitchHeld() override;
    bool isHeldBlockAnotherUsers() override;
    bool disableAllTraffic() override;
    bool refreshKillSwitch(bool enabled) override;
    bool addKillSwitchAllowedRange(const QStringList &ranges) override;
    bool resetKillSwitchAllowedRange(const QStringList &ranges) override;
    bool enablePeerTraffic(const QJsonObject &configStr) override;
    bool enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex) override;
    bool updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers) override;
    bool restoreResolvers() override;
    bool xrayStart(const QString &config) override;
    bool xrayStop() override;
    bool startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address) override;
    bool stopNetworkCheck() override;

private:
    // On the dispatcher's thread in this user's turn; refused when the call gives up.
    template<typename Result>
    Result onDispatcher(Result refused, const std::function<Result()> &call);
    void onDispatcher(const std::function<void()> &call);
    // The same on this thread, in the dispatcher's turn when it has one.
    template<typename Result>
    Result inDispatcherTurn(Result refused, const std::function<Result()> &call);
    void inDispatcherTurn(const std::function<void()> &call);
    // The call's result through one of the two; refused when it gave up.
    template<typename Result>
    Result resultOf(void (IpcInterfaceFront::*run)(const std::function<void()> &), Result refused,
                    const std::function<Result()> &call);
    // On this thread, unless the user has a call of this kind under way.
    template<typename Result>
    Result waiting(const char *kind, Result refused, const std::function<Result()> &call);

    IpcServer *target;
    quint32 userId;
    quint64 connection;
    std::function<bool()> abandon;
};

} // namespace corvel
