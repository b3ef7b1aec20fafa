#pragma once

#include <QPointer>

#include "common/ipc/rep_ipc_interface_source.h"

namespace corvel {

class IpcServer;

// What one client connection sees of the service: every call goes to the
// one dispatcher unchanged, and a process is created for this peer's user.
class IpcInterfaceFront : public IpcInterfaceSource
{
public:
    IpcInterfaceFront(IpcServer *dispatcher, quint32 peerUserId, QObject *parent = nullptr);

    IpcServer *dispatcher() const { return target; }
    quint32 peerUserId() const { return userId; }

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
    IpcServer *target;
    quint32 userId;
};

} // namespace corvel
