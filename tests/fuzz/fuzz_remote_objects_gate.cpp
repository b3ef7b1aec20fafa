// Bytes as a client's connection delivers them to the service's main socket
// (gatedconnection.h), its objects the contract's. Whatever the bytes,
// nothing crashes, and no forged length or count makes anyone reserve room
// for what is not there. scripts/fuzz.sh runs it with
// allocator_may_return_null=1 and a malloc limit above the largest size its
// corpus forges, so that such a size shows as what the code does with it
// and does not end the run as libFuzzer's own out-of-memory stop.
#include "common/ipc/rep_ipc_interface_source.h"
#include "gatedconnection.h"
#include "service/ipc/clientlimits.h"

namespace {

// The contract's objects, answering every call with nothing.
class StubIpcInterface : public IpcInterfaceSource
{
public:
    using IpcInterfaceSource::IpcInterfaceSource;
    int createPrivilegedProcess() override { return {}; }
    int routeAddList(const QString &, const QStringList &) override { return {}; }
    bool clearSavedRoutes() override { return {}; }
    bool routeDeleteList(const QString &, const QStringList &) override { return {}; }
    bool flushDns() override { return {}; }
    void resetIpStack() override { }
    bool checkAndInstallDriver() override { return {}; }
    QStringList getTapList() override { return {}; }
    bool releaseOwnedOpenVpnAdapter(const QString &) override { return {}; }
    QVariantMap ownedOpenVpnAdapterState() override { return {}; }
    QVariantMap prepareOwnedOpenVpnAdapter() override { return {}; }
    bool releaseOwnedOpenVpnAdapterLease(const QString &) override { return {}; }
    void cleanUp() override { }
    void setLogsEnabled(bool) override { }
    void clearLogs() override { }
    bool createTun(const QString &, const QString &) override { return {}; }
    bool deleteTun(const QString &) override { return {}; }
    bool StartRoutingIpv6() override { return {}; }
    bool StopRoutingIpv6() override { return {}; }
    bool disableKillSwitch() override { return {}; }
    bool releaseKillSwitch() override { return {}; }
    bool isKillSwitchHeld() override { return {}; }
    bool isHeldBlockAnotherUsers() override { return {}; }
    bool disableAllTraffic() override { return {}; }
    bool refreshKillSwitch(bool) override { return {}; }
    bool addKillSwitchAllowedRange(const QStringList &) override { return {}; }
    bool resetKillSwitchAllowedRange(const QStringList &) override { return {}; }
    bool enablePeerTraffic(const QJsonObject &) override { return {}; }
    bool enableKillSwitch(const QJsonObject &, int) override { return {}; }
    bool updateResolvers(const QString &, const QList<QHostAddress> &) override { return {}; }
    bool restoreResolvers() override { return {}; }
    bool xrayStart(const QString &) override { return {}; }
    bool xrayStop() override { return {}; }
    bool startNetworkCheck(const QString &, const QString &) override { return {}; }
    bool stopNetworkCheck() override { return {}; }
};

class StubIpcIkev2Interface : public IpcIkev2InterfaceSource
{
public:
    using IpcIkev2InterfaceSource::IpcIkev2InterfaceSource;
    quint64 connectIkev2(const QString &, const QByteArray &, const QString &) override { return {}; }
    bool disconnectIkev2(quint64) override { return {}; }
    quint32 ikev2State(quint64) override { return {}; }
};


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::serveGatedConnection(data, size, corvel::RemoteObjectsGate::mainInterface(),
                                 corvel::ClientLimits().maxMainMessageBytes, [](QRemoteObjectHost &host) {
                                     auto *main = new StubIpcInterface(&host);
                                     auto *ikev2 = new StubIpcIkev2Interface(&host);
                                     return [&host, main, ikev2] {
                                         host.enableRemoting(main);
                                         host.enableRemoting(ikev2);
                                     };
                                 });
    return 0;
}
