#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QNetworkInterface>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/kycore/kycoremodule.h"
#include "service/xray/interfaceinventory.h"
#include "service/xray/xrayattemptdiagnostics.h"

namespace corvel {

class OwnedTapAdapterControl;
class RouteTable;

// What the runner reads of the machine; each left empty is the system's.
struct XrayEnvironment
{
    RouteTable *routes = nullptr;
    // Without it no "ky-proxy" outbound passes its check.
    OwnedTapAdapterControl *ownedTap = nullptr;
    std::function<QString()> logFolder;
    std::function<QList<InterfaceInventoryEntry>()> interfaces;
    // The proxy-core library's file; empty: libKYCore.so beside the program.
    QString coreLibrary;
    // What stands for the library's later exports; each left empty is the
    // library's own.
    std::function<corvel_xray_setphasehandler_v1_fn()> phaseHandlerExport;
    std::function<corvel_xray_reports_v1_fn()> reportsExport;
};

// Runs the proxy core through its library. The core's own sockets leave
// through the machine's real uplink (or, for an outbound that names one, the
// interface it names, the owned VPN adapter for a "ky-proxy" outbound), never
// through the tunnel the core feeds.
// What the core reports on its threads is recorded, on the main thread, in
// the attempt diagnostics. One per process, never destroyed.
//
// Starts and stops may come from any thread, one at a time; the newest
// request wins. A start waits for the core to be ready: a stop, or a newer
// start, ends that wait at once, and the older start answers false.
class Xray
{
public:
    static Xray &instance();
    Xray(const Xray &) = delete;
    Xray &operator=(const Xray &) = delete;

    // Main thread only, while no core runs.
    void setEnvironment(XrayEnvironment environment);

    // True when the core was configured and started. A start for which
    // refused says so once it has its turn gives up: whoever refuses starts
    // from then on, and then stops the core, leaves none running. The core
    // is the owner's (a client connection; 0 names none) until it stops or
    // another start takes its place.
    bool startXray(const QString &config, const std::function<bool()> &refused = {}, quint64 owner = 0);
    // False only when the core reported that its stop failed.
    bool stopXray();
    // The owner is gone: its core stops, whatever else waits for its turn;
    // another's core, or start under way, is left as it is. For an owner
    // with no start of its own under way. False only when the owner's core
    // did not stop; stopped runs in the turn once it did.
    bool stopXrayOf(quint64 owner, const std::function<void()> &stopped = {});

    // The callbacks the core is given, this runner as their context.
    static void onCoreSocket(uintptr_t socket, void *context);
    static void onCoreLogLine(const char *line, void *context);

    bool isCoreStopped() const { return coreStopped; }
    qint32 registrationCalls() const { return registrations; }
    qint32 selectedInterface() const { return selectedInterfaceIndex; }
    QJsonObject diagnosticsRecord() const;
    quint64 attemptGeneration() const;

private:
    Xray() = default;

    // One start or stop at a time; one under way gives way to this one.
    void takeTurn();
    // The exports of the library the environment names, loaded at the first
    // start from it; null when it cannot be loaded.
    const KyCoreExports *loadCore();
    void releaseError(char *error, const char *what) const;
    bool startInTurn(const QJsonObject &config, const std::function<bool()> &superseded, quint64 owner);
    bool stopRunningCore();
    bool bindProxyAdapters(const QJsonObject &config);
    quint32 coreReports() const;
    bool registerSocketCallback();
    bool routeCoreSockets(QJsonObject &config, const QNetworkInterface &uplink, const QString &uplinkGateway);
    bool clearCoreSocketRoutes();
    void findPeerRoute(const QJsonObject &config);
    void recordConfigShape(const QJsonObject &config, const QString &uplinkName, const QString &uplinkHumanName);
    quint64 currentGeneration() const;
    void postToMainThread(std::function<void()> work);

    XrayEnvironment environment;
    KyCoreExports loadedCore;
    QString loadedCorePath;
    // Set once the library is loaded; read by a request that waits for its turn.
    std::atomic<const KyCoreExports *> core { nullptr };
    // Held by the start or stop under way.
    QMutex turn;
    // Each start and stop takes the next number: a start that is no longer
    // the newest gives up.
    std::atomic<quint64> newestRequest { 0 };
    std::atomic<bool> coreStopped { true };
    // Who the core that runs, or may run since a start, is for; written in the turn.
    quint64 coreOwner = 0;
    bool socketCallbackRegistered = false;
    std::atomic<qint32> registrations { 0 };
    XrayAttemptDiagnostics diagnostics;
    mutable QMutex mutex;
    // Read by the socket callback without the mutex; written only while no core runs.
    std::atomic<qint32> peerBestIndex { -1 };
    std::atomic<bool> peerLookedUp { false };
    std::atomic<qint32> selectedInterfaceIndex { 0 };
};

} // namespace corvel
