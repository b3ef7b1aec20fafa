// Bytes as a client's connection delivers them to the service's main socket:
// the service's own device splits them into messages within the bound and
// its gate judges each whole, and what passes reaches a real remote-object
// host with the contract's objects, as in the service. Whatever the bytes,
// nothing crashes, and no forged length or count makes anyone reserve room
// for what is not there. scripts/fuzz.sh runs it with
// allocator_may_return_null=1 and a malloc limit above the largest size its
// corpus forges, so that such a size shows as what the code does with it
// and does not end the run as libFuzzer's own out-of-memory stop.
#include <QCoreApplication>
#include <QRemoteObjectHost>

#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "common/ipc/rep_ipc_interface_source.h"
#include "fuzzsupport.h"
#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/clientlimits.h"
#include "service/ipc/remoteobjectsgate.h"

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
    kyfuzz::ensureQtApp();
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
        return 0;
    }
    // One client connection as the service serves it: a host of its own with
    // the contract's objects, published once the connection is attached,
    // which takes them and then the device with it when it goes.
    bool gone = false;
    {
        QRemoteObjectHost host;
        auto *main = new StubIpcInterface(&host);
        auto *ikev2 = new StubIpcIkev2Interface(&host);
        const corvel::RemoteObjectsGate &gate = corvel::RemoteObjectsGate::mainInterface();
        auto *device = new corvel::BoundedMessageDevice(
                ends[0], corvel::ClientLimits().maxMainMessageBytes,
                [&gate](QByteArrayView body) { return gate.admits(body); }, &host);
        QObject::connect(device, &corvel::BoundedMessageDevice::disconnected, [&gone] { gone = true; });
        host.addHostSideConnection(device);
        host.enableRemoting(main);
        host.enableRemoting(ikev2);
        for (int turn = 0; turn < 1000 && !gone; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // What the host let go of runs its deferred deletes before the host goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!gone)
        std::abort();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
