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

class StubIpcProcessInterface : public IpcProcessInterfaceSource
{
public:
    void start() override { }
    void terminate() override { }
    void kill() override { }
    void close() override { }
    bool stopAndConfirm() override { return {}; }
    void setArguments(const QStringList &) override { }
    void setInputChannelMode(QProcess::InputChannelMode) override { }
    void setNativeArguments(const QString &) override { }
    void setProcessChannelMode(QProcess::ProcessChannelMode) override { }
    void setProgram(int) override { }
    void setWorkingDirectory(const QString &) override { }
    QByteArray readAll() override { return {}; }
    QByteArray readAllStandardError() override { return {}; }
    QByteArray readAllStandardOutput() override { return {}; }
    bool waitForFinished() override { return {}; }
    bool waitForFinished(int) override { return {}; }
    bool waitForStarted() override { return {}; }
    bool waitForStarted(int) override { return {}; }
    qint64 processId() override { return {}; }
};

class StubIpcIkev2Interface : public IpcIkev2InterfaceSource
{
public:
    quint64 connectIkev2(const QString &, const QByteArray &, const QString &) override { return {}; }
    bool disconnectIkev2(quint64) override { return {}; }
    quint32 ikev2State(quint64) override { return {}; }
};

struct Host
{
    Host()
    {
        host.setHostUrl(QUrl(QStringLiteral("fuzz:gate")), QRemoteObjectHost::AllowExternalRegistration);
        host.enableRemoting(&main);
        host.enableRemoting(&ikev2);
    }
    QRemoteObjectHost host;
    StubIpcInterface main;
    StubIpcIkev2Interface ikev2;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    static Host *host = new Host;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    const int on = 1;
    ::setsockopt(ends[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // The client's bytes, then its end: one write, as far as the socket takes it.
    const ssize_t written = ::send(ends[1], data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(ends[1]);
    if (written < 0) {
        ::close(ends[0]);
        return 0;
    }
    const corvel::RemoteObjectsGate &gate = corvel::RemoteObjectsGate::mainInterface();
    auto *device = new corvel::BoundedMessageDevice(
            ends[0], corvel::ClientLimits().maxMainMessageBytes,
            [&gate](QByteArrayView body) { return gate.admits(body); });
    bool gone = false;
    QObject::connect(device, &corvel::BoundedMessageDevice::disconnected, [&gone] { gone = true; });
    host->host.addHostSideConnection(device);
    for (int turn = 0; turn < 1000 && !gone; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!gone)
        std::abort();
    // The host lets the connection go on its own; its deferred deletes run here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
