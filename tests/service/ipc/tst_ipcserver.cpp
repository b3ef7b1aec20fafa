#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLocalServer>
#include <QRemoteObjectNode>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <optional>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "common/ipc/rep_ipc_interface_replica.h"
#include "service/base/ownedtapadaptercontrol.h"
#include "service/ipc/ipcserver.h"
#include "service/ipc/servicelogcontrol.h"
#include "platform/system/peeridentity.h"
#include "service/xray/xray.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/privileged/support/programlayout.h"
#include "tests/support/dbus/silentbus.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/logind/logindrecords.h"

Q_DECLARE_METATYPE(LogindRecords::Session)

using corvel::IpcServer;

namespace {

using Call = corvel::RecordingNetworkControl::Call;

// The owned adapter and the log, recording into the network stand-in's list
// so one table covers every worker.
class RecordingWorkers : public corvel::OwnedTapAdapterControl, public corvel::ServiceLogControl
{
public:
    QList<Call> calls;
    QHash<QByteArray, QVariant> answers;
    // Runs inside the adapter's preparation, on the caller's thread.
    std::function<void()> whilePreparing;

    QVariant record(const QByteArray &name, const QVariantList &arguments, const QVariant &fallback)
    {
        calls.append(Call { name, arguments });
        return answers.value(name, fallback);
    }

    bool ensureOwnedTapAdapter() override { return record("ensureOwnedTapAdapter", {}, true).toBool(); }
    QStringList ownedTapAdapterList() override
    {
        return record("ownedTapAdapterList", {}, QStringList()).toStringList();
    }
    QString readyOwnedTapAdapterLink() override
    {
        return record("readyOwnedTapAdapterLink", {}, QString()).toString();
    }
    bool releaseOwnedTapAdapterByGuid(const QString &guid) override
    {
        return record("releaseOwnedTapAdapterByGuid", { guid }, true).toBool();
    }
    QVariantMap queryOwnedTapAdapter() override { return record("queryOwnedTapAdapter", {}, QVariantMap()).toMap(); }
    QVariantMap prepareOwnedTapAdapter() override
    {
        if (whilePreparing)
            whilePreparing();
        return record("prepareOwnedTapAdapter", {}, QVariantMap()).toMap();
    }
    bool releaseOwnedTapAdapterByLease(const QString &lease) override
    {
        return record("releaseOwnedTapAdapterByLease", { lease }, true).toBool();
    }
    bool releaseHeldOwnedTapAdapter(int withinMs) override
    {
        return record("releaseHeldOwnedTapAdapter", { withinMs }, true).toBool();
    }
    void open() override { record("logOpen", {}, {}); }
    void close() override { record("logClose", {}, {}); }
    void clear() override { record("logClear", {}, {}); }
    void cleanUp() override { record("logCleanUp", {}, {}); }
};

struct SlotCase
{
    const char *name;
    // Made as that user.
    std::function<QVariant(IpcServer &, quint32 caller)> call;
    // Worker calls expected, in order, with their arguments.
    QList<Call> workerCalls;
    // Scripted answer of the last worker (invalid: none scripted).
    QVariant answer;
    QVariant runningResult;
    QVariant stoppingResult;
    bool servesWhileStopping = false;
};

// The users a front passes for each call.
constexpr quint32 kCaller = 1000;
constexpr quint32 kOtherUser = 1001;
constexpr quint32 kRoot = 0;
// Why logind's records cannot be laid for this run; empty when they can.
QString logindRecordsUnavailable;
// The calls on the machine-wide protection, which belongs to one user.
const QList<QByteArray> kOwnedSlots { "routeAddList", "routeDeleteList", "clearSavedRoutes", "cleanUp",
                                      "setLogsEnabled", "clearLogs", "StartRoutingIpv6", "StopRoutingIpv6",
                                      "disableKillSwitch", "disableAllTraffic", "refreshKillSwitch",
                                      "addKillSwitchAllowedRange", "resetKillSwitchAllowedRange", "enablePeerTraffic",
                                      "enableKillSwitch", "xrayStart", "xrayStop", "startNetworkCheck",
                                      "stopNetworkCheck", "checkAndInstallDriver", "getTapList",
                                      "releaseOwnedOpenVpnAdapter", "ownedOpenVpnAdapterState",
                                      "prepareOwnedOpenVpnAdapter", "releaseOwnedOpenVpnAdapterLease" };
const QJsonObject peerConfig { { "vpnGateway", "10.8.0.1" }, { "killSwitchOption", "true" } };
const QList<QHostAddress> resolvers { QHostAddress("10.8.0.1"), QHostAddress("1.1.1.1") };
const QVariantMap adapterState { { "guid", "{1B2C3D4E-5F60-4A1B-8C2D-3E4F5A6B7C8D}" }, { "ready", true } };
const QVariantList refusedAdapterCalls { false, QStringList(), false, QVariantMap(), QVariantMap(), false };
// The tool's answer for an adapter prepared under a lease.
const QVariantMap leasedAdapter { { "schema", "ky.windows.owned-tap.v1" },
                                  { "hasOwner", true },
                                  { "ready", true },
                                  { "leaseId", "0123456789abcdef0123456789abcdef" },
                                  { "guid", "{1B2C3D4E-5F60-4A1B-8C2D-3E4F5A6B7C8D}" },
                                  { "link", "kytap0001" },
                                  { "prepareSucceeded", true } };

// Who logind says is at the machine, as a test scripts it.
struct SeatScript
{
    bool logindRuns = true;
    QList<quint32> activeLocalUsers;
    QList<quint32> usersWithASession;

    corvel::ProtectionOwner::Sessions sessions() const
    {
        const SeatScript script = *this;
        return [script]() -> corvel::platform::Result<corvel::platform::MachineSessions> {
            return corvel::platform::MachineSessions { script.logindRuns, script.activeLocalUsers,
                                                       script.usersWithASession };
        };
    }
};

// The log line of a call refused while the protection is another user's.
void expectRefusalOf(const char *call)
{
    const QString line = QStringLiteral("%1 : refused, the service's protection belongs to another user");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(line.arg(QLatin1String(call))));
}

// A cheap call that takes a free protection, by name, as that user.
bool cheapCall(IpcServer &ipc, const QString &name, quint32 caller)
{
    if (name == "StopRoutingIpv6")
        return ipc.StopRoutingIpv6(caller);
    if (name == "routeAddList")
        return ipc.routeAddList("10.8.0.1", { "1.2.3.4" }, caller) > 0;
    if (name == "startNetworkCheck")
        return ipc.startNetworkCheck("x", "y", caller);
    if (name == "setLogsEnabled") {
        ipc.setLogsEnabled(true, caller);
        return ipc.protectionOwner() == caller;
    }
    return ipc.refreshKillSwitch(true, caller);
}

QList<SlotCase> slotCases()
{
    const QVariant none;
    return {
        { "routeAddList", [](IpcServer &s, quint32 caller) { return QVariant(s.routeAddList("10.8.0.1", { "1.2.3.4", "5.0.0.0/8" }, caller)); },
          { { "routeAddList", { "10.8.0.1", QStringList { "1.2.3.4", "5.0.0.0/8" } } } }, 1, 1, 0 },
        { "routeDeleteList some", [](IpcServer &s, quint32 caller) { return QVariant(s.routeDeleteList("10.8.0.1", { "1.2.3.4" }, caller)); },
          { { "routeDeleteList", { "10.8.0.1", QStringList { "1.2.3.4" } } } }, 3, true, false },
        { "routeDeleteList none", [](IpcServer &s, quint32 caller) { return QVariant(s.routeDeleteList("10.8.0.1", { "1.2.3.4" }, caller)); },
          { { "routeDeleteList", { "10.8.0.1", QStringList { "1.2.3.4" } } } }, 0, false, false },
        { "clearSavedRoutes", [](IpcServer &s, quint32 caller) { return QVariant(s.clearSavedRoutes(caller)); },
          { { "clearSavedRoutes", {} } }, false, false, false },
        { "flushDns", [](IpcServer &s, quint32 caller) { return QVariant(s.flushDns()); }, { { "flushDns", {} } }, true, true, false },
        { "resetIpStack", [](IpcServer &s, quint32 caller) { s.resetIpStack(); return QVariant(); }, { { "resetIpStack", {} } },
          none, none, none },
        { "checkAndInstallDriver",
          [](IpcServer &s, quint32 caller) { return QVariant(s.checkAndInstallDriver(caller)); },
          { { "ensureOwnedTapAdapter", {} } }, false, false, false },
        { "getTapList", [](IpcServer &s, quint32 caller) { return QVariant(s.getTapList(caller)); },
          { { "ownedTapAdapterList", {} } },
          QStringList { "{A}" }, QStringList { "{A}" }, QStringList { "{A}" }, true },
        { "releaseOwnedOpenVpnAdapter",
          [](IpcServer &s, quint32 caller) { return QVariant(s.releaseOwnedOpenVpnAdapter("{G}", caller)); },
          { { "releaseOwnedTapAdapterByGuid", { "{G}" } } }, true, true, false },
        { "ownedOpenVpnAdapterState",
          [](IpcServer &s, quint32 caller) { return QVariant(s.ownedOpenVpnAdapterState(caller)); },
          { { "queryOwnedTapAdapter", {} } }, adapterState, adapterState, QVariantMap() },
        { "prepareOwnedOpenVpnAdapter",
          [](IpcServer &s, quint32 caller) { return QVariant(s.prepareOwnedOpenVpnAdapter(caller)); },
          { { "prepareOwnedTapAdapter", {} } }, adapterState, adapterState, QVariantMap() },
        { "releaseOwnedOpenVpnAdapterLease",
          [](IpcServer &s, quint32 caller) { return QVariant(s.releaseOwnedOpenVpnAdapterLease("lease-7", caller)); },
          { { "releaseOwnedTapAdapterByLease", { "lease-7" } } }, false, false, false },
        { "adapter calls without a caller",
          [](IpcServer &s, quint32) {
              return QVariant(QVariantList { s.checkAndInstallDriver(), s.getTapList(),
                                             s.releaseOwnedOpenVpnAdapter("{G}"), s.ownedOpenVpnAdapterState(),
                                             s.prepareOwnedOpenVpnAdapter(), s.releaseOwnedOpenVpnAdapterLease("lease-7") });
          },
          {}, none, refusedAdapterCalls, refusedAdapterCalls },
        { "cleanUp", [](IpcServer &s, quint32 caller) { s.cleanUp(caller); return QVariant(); },
          { { "logClose", {} }, { "logCleanUp", {} } }, none, none, none, true },
        { "setLogsEnabled true", [](IpcServer &s, quint32 caller) { s.setLogsEnabled(true, caller); return QVariant(); },
          { { "logOpen", {} } }, none, none, none, true },
        { "setLogsEnabled false", [](IpcServer &s, quint32 caller) { s.setLogsEnabled(false, caller); return QVariant(); },
          { { "logClose", {} } }, none, none, none, true },
        { "clearLogs", [](IpcServer &s, quint32 caller) { s.clearLogs(caller); return QVariant(); }, { { "logClear", {} } },
          none, none, none, true },
        // Without the caller's user no link is the caller's to address, to
        // take back or to give resolvers, and no resolvers its to give back.
        { "createTun", [](IpcServer &s, quint32 caller) { return QVariant(s.createTun("tun0", "10.8.0.2/24")); }, {}, none, false, false },
        { "deleteTun", [](IpcServer &s, quint32 caller) { return QVariant(s.deleteTun("tun0")); }, {}, none, false, false },
        { "StartRoutingIpv6", [](IpcServer &s, quint32 caller) { return QVariant(s.StartRoutingIpv6(caller)); },
          { { "StartRoutingIpv6", {} } }, false, false, false },
        { "StopRoutingIpv6", [](IpcServer &s, quint32 caller) { return QVariant(s.StopRoutingIpv6(caller)); },
          { { "StopRoutingIpv6", {} } }, true, true, false },
        { "disableKillSwitch", [](IpcServer &s, quint32 caller) { return QVariant(s.disableKillSwitch(caller)); },
          { { "disableKillSwitch", {} } }, false, false, false },
        { "disableAllTraffic", [](IpcServer &s, quint32 caller) { return QVariant(s.disableAllTraffic(caller)); },
          { { "disableAllTraffic", {} } }, true, true, false },
        { "refreshKillSwitch", [](IpcServer &s, quint32 caller) { return QVariant(s.refreshKillSwitch(true, caller)); },
          { { "refreshKillSwitch", { true } } }, false, false, false },
        { "addKillSwitchAllowedRange",
          [](IpcServer &s, quint32 caller) { return QVariant(s.addKillSwitchAllowedRange({ "10.0.0.0/8", "1.2.3.4" }, caller)); },
          { { "addKillSwitchAllowedRange", { QStringList { "10.0.0.0/8", "1.2.3.4" } } } }, true, true, false },
        { "resetKillSwitchAllowedRange",
          [](IpcServer &s, quint32 caller) { return QVariant(s.resetKillSwitchAllowedRange({ "192.168.0.0/16" }, caller)); },
          { { "resetKillSwitchAllowedRange", { QStringList { "192.168.0.0/16" } } } }, false, false, false },
        { "enablePeerTraffic", [](IpcServer &s, quint32 caller) { return QVariant(s.enablePeerTraffic(peerConfig, caller)); },
          { { "enablePeerTraffic", { peerConfig } } }, true, true, false },
        { "enableKillSwitch", [](IpcServer &s, quint32 caller) { return QVariant(s.enableKillSwitch(peerConfig, 12, caller)); },
          { { "enableKillSwitch", { peerConfig, 12 } } }, false, false, false },
        { "updateResolvers", [](IpcServer &s, quint32 caller) { return QVariant(s.updateResolvers("tun0", resolvers)); }, {}, none,
          false, false },
        { "restoreResolvers", [](IpcServer &s, quint32 caller) { return QVariant(s.restoreResolvers()); }, {}, none, false, false },
        // The runner sees no uplink here: a start is refused, a stop of no core succeeds.
        { "xrayStart", [](IpcServer &s, quint32 caller) { return QVariant(s.xrayStart("{}", caller)); }, {}, none, false, false },
        { "xrayStop", [](IpcServer &s, quint32 caller) { return QVariant(s.xrayStop(caller)); }, {}, none, true, false },
        { "startNetworkCheck", [](IpcServer &s, quint32 caller) { return QVariant(s.startNetworkCheck("10.8.0.1", "10.8.0.2/24", caller)); },
          { { "startNetworkCheck", { "10.8.0.1", "10.8.0.2/24" } } }, none, true, false },
        { "stopNetworkCheck", [](IpcServer &s, quint32 caller) { return QVariant(s.stopNetworkCheck(caller)); },
          { { "stopNetworkCheck", {} } }, none, true, false },
        { "createPrivilegedProcess without a caller", [](IpcServer &s, quint32 caller) { return QVariant(s.createPrivilegedProcess()); },
          {}, none, -1, -1 },
    };
}

QList<QByteArray> names(const QList<Call> &calls)
{
    QList<QByteArray> result;
    for (const Call &call : calls)
        result.append(call.name);
    return result;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

class TestIpcServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slotReachesWorker_data();
    void slotReachesWorker();
    void slotWhileStopping_data();
    void slotWhileStopping();
    void protectionBelongsToItsOwner_data();
    void protectionBelongsToItsOwner();
    void protectionIsFreeOnceNothingIsLeft();
    void aHeldBlockKeepsItsOwnerAcrossARestart();
    void takersOfAFreeProtection_data();
    void takersOfAFreeProtection();
    void takersAsLogindsRecordsTell_data();
    void takersAsLogindsRecordsTell();
    void anOwnerAwayFromTheMachineIsTakenOver_data();
    void anOwnerAwayFromTheMachineIsTakenOver();
    void rootKeepsWhatItSetWhileItsClientIsThere_data();
    void rootKeepsWhatItSetWhileItsClientIsThere();
    void aCallUnderWayKeepsItsProtection();
    void whatOnlyServesAClientEndsWithItsOwnersLast();
    void theAdapterAndItsLeaseAreTheOwners();
    void anotherUsersOpenVpnStartIsRefused();
    void anIkev2ConnectionHoldsTheProtection();
    void theOwnersLastClientLeavesTheBlockEverythingTable();
    void theRoutesOfTheOwnersLastClientGoWithIt();
    void numbersAreNeverReused();
    void noProcessWhileStopping();
    void processPipeAdmitsClientOfSameUser();
    void processPipeRefusesOtherUser();
    void allStoppedBeforeAndAfterShutdown();
    void childOutlivingTheWaitIsAskedAgain();
    void secondShutdownChangesNothing();
    void releasedAfterChildEndAndPeerGone();
    void aChildEndsWithItsClient();
    void createTunOnlyOnTheServicesTunnel_data();
    void createTunOnlyOnTheServicesTunnel();
    void linkCallsOnlyOnTheCallersOwn_data();
    void linkCallsOnlyOnTheCallersOwn();
    void processesPerUserAreCapped();
    void processesOfAllUsersAreCapped();
    void pipeNeverConnectedIsReleased();
    void connectionsPerPipeAreCapped();
    void aWaitHoldsOnlyItsOwnPipe();
    void theStopEndsAWaitAtOnce();

private:
    // A server whose clients' waits are capped far beyond any hang guard
    // here, so that a wait that held the dispatcher would show.
    IpcServer &makeServerWithLongWaits();
    // A client of a new process whose tun2socks child never ends; empty
    // when the process never showed or the child never started.
    std::unique_ptr<QRemoteObjectNode> startEndlessChild(IpcServer &ipc,
                                                         std::unique_ptr<IpcProcessInterfaceReplica> &replica);
    IpcServer &makeServer(std::optional<corvel::PrivilegedProcessEnvironment> environment = {},
                          corvel::ClientLimits limits = {});
    // A client of the process pipe; empty when the process never showed.
    std::unique_ptr<QRemoteObjectNode> connectClient(int number, std::unique_ptr<IpcProcessInterfaceReplica> &replica,
                                                     int waitMs = 10000);
    void applyAnswer(const QByteArray &worker, const QVariant &answer);
    QList<Call> allCalls() const;

    QTemporaryDir socketDir { QStringLiteral("/tmp/kyipc-XXXXXX") };
    std::unique_ptr<corvel::processtest::ProgramLayout> layout;
    std::unique_ptr<corvel::RecordingNetworkControl> network;
    std::unique_ptr<RecordingWorkers> workers;
    std::unique_ptr<IpcServer> server;
    // tun2socks gets a TUN link the service makes: in a namespace of the test's own.
    std::unique_ptr<TestNetworkNamespace> space;
    QString spaceError;
    // Who is at the machine for the next server: no one known (no logind)
    // unless a test says; none: logind's records, read by the service's reader.
    std::optional<corvel::ProtectionOwner::Sessions> sessions;
    // Whether an IKEv2 connection runs, for the next server: none unless a test says.
    std::function<bool()> ikev2Held;
};

void TestIpcServer::initTestCase()
{
    QVERIFY(socketDir.isValid());
    // The pipes are files in the temporary folder: this run's own.
    qputenv("TMPDIR", socketDir.path().toUtf8());
    // The helper user reaches the programs of the layout inside it.
    QVERIFY(QFile::setPermissions(socketDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ExeGroup | QFile::ExeOther));
    layout = std::make_unique<corvel::processtest::ProgramLayout>();
    QVERIFY(layout->isReady());
    space = std::make_unique<TestNetworkNamespace>(QStringLiteral("ipc"));
    spaceError = ::geteuid() == 0 ? space->enter() : QStringLiteral("TUN links need root");
    if (spaceError.isEmpty())
        spaceError = layout->helperUserError;
    // The proxy-core runner gets a machine without routes and writes no records.
    static corvel::InMemoryRouteTable noRoutes;
    corvel::XrayEnvironment xray;
    xray.routes = &noRoutes;
    xray.logFolder = [] { return QString(); };
    corvel::Xray::instance().setEnvironment(xray);
}

void TestIpcServer::init()
{
    network = std::make_unique<corvel::RecordingNetworkControl>();
    workers = std::make_unique<RecordingWorkers>();
    layout->clearRecords();
    sessions = corvel::ProtectionOwner::Sessions {};
    ikev2Held = {};
}

void TestIpcServer::cleanup()
{
    server.reset();
}

IpcServer &TestIpcServer::makeServer(std::optional<corvel::PrivilegedProcessEnvironment> environment,
                                     corvel::ClientLimits limits)
{
    if (!environment)
        environment = layout->environment({});
    corvel::IpcServerWorkers serverWorkers;
    serverWorkers.network = network.get();
    serverWorkers.ownedTap = workers.get();
    serverWorkers.log = workers.get();
    serverWorkers.clientImagePath = QCoreApplication::applicationFilePath();
    serverWorkers.processEnvironment = *environment;
    serverWorkers.limits = limits;
    serverWorkers.protectionStorage = corvel::ProtectionOwner::Storage {};
    serverWorkers.sessions = sessions;
    serverWorkers.ikev2ConnectionsHeld = ikev2Held;
    server = std::make_unique<IpcServer>(serverWorkers);
    return *server;
}

void TestIpcServer::applyAnswer(const QByteArray &worker, const QVariant &answer)
{
    if (!answer.isValid())
        return;
    network->setAnswer(worker, { answer });
    workers->answers.insert(worker, answer);
}

QList<Call> TestIpcServer::allCalls() const
{
    return network->calls() + workers->calls;
}

void TestIpcServer::slotReachesWorker_data()
{
    QTest::addColumn<int>("index");
    const QList<SlotCase> cases = slotCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void TestIpcServer::slotReachesWorker()
{
    QFETCH(int, index);
    const SlotCase slot = slotCases().at(index);
    IpcServer &ipc = makeServer();
    if (!slot.workerCalls.isEmpty())
        applyAnswer(slot.workerCalls.last().name, slot.answer);

    QCOMPARE(slot.call(ipc, kCaller), slot.runningResult);
    const QList<Call> calls = allCalls();
    QCOMPARE(names(calls), names(slot.workerCalls));
    for (int i = 0; i < calls.size(); ++i)
        QCOMPARE(calls.at(i).arguments, slot.workerCalls.at(i).arguments);
}

void TestIpcServer::slotWhileStopping_data()
{
    slotReachesWorker_data();
}

void TestIpcServer::slotWhileStopping()
{
    QFETCH(int, index);
    const SlotCase slot = slotCases().at(index);
    IpcServer &ipc = makeServer();
    ipc.beginShutdown([] {});
    network->clearCalls();
    if (!slot.workerCalls.isEmpty())
        applyAnswer(slot.workerCalls.last().name, slot.answer);

    QCOMPARE(slot.call(ipc, kCaller), slot.stoppingResult);
    QCOMPARE(names(allCalls()), slot.servesWhileStopping ? names(slot.workerCalls) : QList<QByteArray>());
}

void TestIpcServer::protectionBelongsToItsOwner_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<quint32>("caller");
    QTest::addColumn<bool>("admitted");
    const QList<SlotCase> cases = slotCases();
    for (int i = 0; i < cases.size(); ++i) {
        const QByteArray name = QByteArray(cases.at(i).name).split(' ').first();
        if (!kOwnedSlots.contains(name))
            continue;
        QTest::addRow("%s, another user", cases.at(i).name) << i << kOtherUser << false;
        QTest::addRow("%s, root", cases.at(i).name) << i << kRoot << true;
        QTest::addRow("%s, the owner", cases.at(i).name) << i << kCaller << true;
    }
}

// Once a user's connection holds the kill switch, another user's call on
// the protection reaches no worker and answers as refused; the owner's and
// root's are served.
void TestIpcServer::protectionBelongsToItsOwner()
{
    QFETCH(int, index);
    QFETCH(quint32, caller);
    QFETCH(bool, admitted);
    const SlotCase slot = slotCases().at(index);
    IpcServer &ipc = makeServer();
    QVERIFY(ipc.enableKillSwitch(peerConfig, 12, kCaller));
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    network->clearCalls();
    workers->calls.clear();
    if (!slot.workerCalls.isEmpty())
        applyAnswer(slot.workerCalls.last().name, slot.answer);

    if (!admitted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused, the service's protection belongs to another user"));
    const QVariant result = slot.call(ipc, caller);
    QCOMPARE(names(allCalls()), admitted ? names(slot.workerCalls) : QList<QByteArray>());
    if (!admitted && !slot.servesWhileStopping)
        QCOMPARE(result, slot.stoppingResult);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
}

// The owner's disconnect leaves nothing: the next user's call takes the
// protection, and the former owner's calls are then refused.
void TestIpcServer::protectionIsFreeOnceNothingIsLeft()
{
    IpcServer &ipc = makeServer();
    QVERIFY(ipc.enableKillSwitch(peerConfig, 12, kCaller));
    QVERIFY(ipc.StopRoutingIpv6(kCaller));
    QVERIFY(ipc.disableKillSwitch(kCaller));
    QVERIFY(ipc.isKillSwitchHeld());
    QVERIFY(ipc.releaseKillSwitch(kCaller));
    // The IPv6 block is still the owner's.
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    QVERIFY(ipc.StartRoutingIpv6(kCaller));
    QCOMPARE(ipc.protectionOwner(), std::nullopt);

    QVERIFY(ipc.refreshKillSwitch(true, kOtherUser));
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kOtherUser));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused, the service's protection belongs to another user"));
    QVERIFY(!ipc.refreshKillSwitch(false, kCaller));
    QCOMPARE(network->calls("refreshKillSwitch").size(), 1);
}

// The owner of a block that outlives the service is kept on disk: the next
// run's dispatcher refuses another user as this one did.
void TestIpcServer::aHeldBlockKeepsItsOwnerAcrossARestart()
{
    auto disk = std::make_shared<std::optional<quint32>>();
    const corvel::ProtectionOwner::Storage storage { [disk] { return *disk; },
                                                     [disk](std::optional<quint32> kept) {
                                                         *disk = kept;
                                                         return true;
                                                     } };
    corvel::IpcServerWorkers serverWorkers;
    serverWorkers.network = network.get();
    serverWorkers.protectionStorage = storage;
    serverWorkers.sessions = corvel::ProtectionOwner::Sessions {};
    {
        IpcServer first(serverWorkers);
        QVERIFY(first.enableKillSwitch(peerConfig, 12, kCaller));
        QCOMPARE(*disk, std::optional<quint32>(kCaller));
    }
    IpcServer next(serverWorkers);
    QCOMPARE(next.protectionOwner(), std::optional<quint32>(kCaller));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused, the service's protection belongs to another user"));
    QVERIFY(!next.releaseKillSwitch(kOtherUser));
    QVERIFY(next.releaseKillSwitch(kCaller));
    QCOMPARE(*disk, std::nullopt);
    QCOMPARE(next.protectionOwner(), std::nullopt);
}

void TestIpcServer::takersOfAFreeProtection_data()
{
    QTest::addColumn<bool>("logindRuns");
    QTest::addColumn<quint32>("caller");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("refusal"); // empty: taken
    const QString noSession = QStringLiteral("the caller is not the user of the machine's active local session");
    for (const char *call :
         { "StopRoutingIpv6", "routeAddList", "startNetworkCheck", "refreshKillSwitch", "setLogsEnabled" }) {
        QTest::addRow("a user without an active local session: %s", call) << true << kOtherUser << call << noSession;
        QTest::addRow("the active local user: %s", call) << true << kCaller << call << "";
        QTest::addRow("without logind, the first caller: %s", call) << false << kOtherUser << call << "";
    }
    QTest::newRow("root, with no session") << true << kRoot << "refreshKillSwitch" << "";
}

// A free protection goes to the user of the machine's active local session
// (or root); another user's call, even a cheap one, takes nothing and
// reaches no worker. Where logind does not run, the first caller takes it.
void TestIpcServer::takersOfAFreeProtection()
{
    QFETCH(bool, logindRuns);
    QFETCH(quint32, caller);
    QFETCH(QString, call);
    QFETCH(QString, refusal);
    sessions = SeatScript { logindRuns, { kCaller }, { kCaller, kOtherUser } }.sessions();
    IpcServer &ipc = makeServer();
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(": refused, " + QRegularExpression::escape(refusal)));
    QCOMPARE(cheapCall(ipc, call, caller), refusal.isEmpty());
    QCOMPARE(ipc.protectionOwner(), refusal.isEmpty() ? std::optional<quint32>(caller) : std::nullopt);
    QCOMPARE(allCalls().isEmpty(), !refusal.isEmpty());
}

void TestIpcServer::takersAsLogindsRecordsTell_data()
{
    using Session = LogindRecords::Session;
    QTest::addColumn<QList<Session>>("sessions");
    QTest::addColumn<QByteArray>("seatRecord"); // laid over seat0's when not empty
    QTest::addColumn<QString>("systemBus");     // "stopped", "silent", or the machine's
    QTest::addColumn<quint32>("caller");
    QTest::addColumn<QString>("refusal"); // empty: taken
    const QString noSession = QStringLiteral("the caller is not the user of the machine's active local session");
    const QString unreadable = QStringLiteral("the machine's sessions cannot be read");
    Session remote = Session::of("3", kOtherUser, QString());
    remote.remote = true;
    Session away = Session::of("4", kOtherUser);
    away.active = false;
    const QList<Session> atTheMachine { Session::of("2", kCaller), remote };
    QTest::newRow("the active local user") << atTheMachine << QByteArray() << "" << kCaller << "";
    QTest::newRow("a user logged in from afar") << atTheMachine << QByteArray() << "" << kOtherUser << noSession;
    QTest::newRow("a user switched away") << QList<Session> { Session::of("2", kCaller, "seat0"), away }
                                          << QByteArray() << "" << kOtherUser << noSession;
    QTest::newRow("a user from afar, the system bus stopped")
            << atTheMachine << QByteArray() << "stopped" << kOtherUser << noSession;
    QTest::newRow("a user from afar, the system bus taking no connection")
            << atTheMachine << QByteArray() << "silent" << kOtherUser << noSession;
    QTest::newRow("the active local user, the system bus stopped")
            << atTheMachine << QByteArray() << "stopped" << kCaller << "";
    QTest::newRow("logind's records cannot be read: a user")
            << atTheMachine << QByteArray("ACTIVE=2\nACTIVE_UID=someone\n") << "" << kCaller << unreadable;
    QTest::newRow("logind's records cannot be read: root")
            << atTheMachine << QByteArray("ACTIVE=2\nACTIVE_UID=someone\n") << "" << kRoot << "";
    QTest::newRow("the session of another seat closed during the read")
            << atTheMachine << QByteArray("ACTIVE=2\nACTIVE_UID=1000\n") << "" << kCaller << "";
}

// The service's own reader of who is at the machine, over logind's records
// laid in a /run/systemd of the test's own: a question the records cannot
// answer is a no for everyone but root, and the system bus has no say.
void TestIpcServer::takersAsLogindsRecordsTell()
{
    QFETCH(QList<LogindRecords::Session>, sessions);
    QFETCH(QByteArray, seatRecord);
    QFETCH(QString, systemBus);
    QFETCH(quint32, caller);
    QFETCH(QString, refusal);
    if (!logindRecordsUnavailable.isEmpty())
        KY_FIXTURE_UNAVAILABLE(logindRecordsUnavailable);
    QCOMPARE(LogindRecords::lay(sessions, { "seat0", "seat1" }), QString());
    if (!seatRecord.isEmpty()) {
        QCOMPARE(LogindRecords::write(QStringLiteral("seats/seat0"), seatRecord), QString());
        // A seat whose session's record is gone: it closed after the seat's was read.
        QCOMPARE(LogindRecords::write(QStringLiteral("seats/seat1"), "ACTIVE=c9\nACTIVE_UID=1001\n"), QString());
    }
    SilentBus silent;
    QVERIFY(!silent.address().isEmpty());
    QTemporaryDir nowhere;
    const QByteArray machineBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const auto restoreBus = qScopeGuard([&machineBus] { qputenv("DBUS_SYSTEM_BUS_ADDRESS", machineBus); });
    if (systemBus == "silent")
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", silent.address().toUtf8());
    else if (systemBus == "stopped")
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(nowhere.filePath("bus")));

    this->sessions = std::nullopt;
    IpcServer &ipc = makeServer();
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(": refused, " + QRegularExpression::escape(refusal)));
    QCOMPARE(ipc.refreshKillSwitch(true, caller), refusal.isEmpty());
    QCOMPARE(ipc.protectionOwner(), refusal.isEmpty() ? std::optional<quint32>(caller) : std::nullopt);
    QCOMPARE(allCalls().isEmpty(), !refusal.isEmpty());
    QVERIFY(!silent.wasCalled());
}

void TestIpcServer::anOwnerAwayFromTheMachineIsTakenOver_data()
{
    QTest::addColumn<bool>("logindRuns");
    QTest::addColumn<QList<quint32>>("active");
    QTest::addColumn<QList<quint32>>("withASession");
    QTest::addColumn<bool>("connectionRuns"); // the owner's
    QTest::addColumn<bool>("takenOver");
    const QList<quint32> others { kOtherUser };
    const QList<quint32> both { kCaller, kOtherUser };
    QTest::newRow("the owner left, the caller is the active local user") << true << others << others << false << true;
    QTest::newRow("the owner left, a connection of its still runs") << true << others << others << true << true;
    QTest::newRow("the owner switched away, nothing of it runs") << true << others << both << false << true;
    QTest::newRow("the owner switched away, a connection of its runs") << true << others << both << true << false;
    QTest::newRow("the owner active at a seat of its own") << true << both << both << false << false;
    QTest::newRow("the owner left, the caller has no active local session")
            << true << QList<quint32> {} << others << false << false;
    QTest::newRow("without logind nobody is known to have left")
            << false << QList<quint32> {} << QList<quint32> {} << false << false;
}

// The held block of a user who is not at the machine goes, with the
// protection, to the active local user, whose disconnect lifts it, unless
// a connection of the owner's still runs on it (and the owner has a session
// left) or the owner is the active user of a seat too; the block stays the
// one its owner set, and says so.
void TestIpcServer::anOwnerAwayFromTheMachineIsTakenOver()
{
    QFETCH(bool, logindRuns);
    QFETCH(QList<quint32>, active);
    QFETCH(QList<quint32>, withASession);
    QFETCH(bool, connectionRuns);
    QFETCH(bool, takenOver);
    SeatScript seat { true, { kCaller }, { kCaller } };
    sessions = [&seat] { return seat.sessions()(); };
    ikev2Held = [connectionRuns] { return connectionRuns; };
    IpcServer &ipc = makeServer();
    QVERIFY(ipc.enableKillSwitch(peerConfig, 12, kCaller));
    QVERIFY(ipc.disableKillSwitch(kCaller));
    QVERIFY(ipc.isKillSwitchHeld());
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    QVERIFY(!ipc.isHeldBlockAnotherUsers(kCaller));
    QVERIFY(ipc.isHeldBlockAnotherUsers(kOtherUser));

    // A held block that a connection of its owner's keeps is no block the
    // other user's window offers to lift.
    QCOMPARE(ipc.isKillSwitchHeld(kOtherUser), !connectionRuns);
    QVERIFY(ipc.isKillSwitchHeld(kCaller));

    seat = SeatScript { logindRuns, active, withASession };
    if (!takenOver) {
        expectRefusalOf("refreshKillSwitch");
        expectRefusalOf("releaseKillSwitch");
    }
    // The other user's strict choice lifts no held block, and the block is
    // still the one the owner set.
    QCOMPARE(ipc.refreshKillSwitch(false, kOtherUser), takenOver);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(takenOver ? kOtherUser : kCaller));
    QVERIFY(ipc.isKillSwitchHeld());
    QVERIFY(ipc.isHeldBlockAnotherUsers(kOtherUser));
    QCOMPARE(ipc.releaseKillSwitch(kOtherUser), takenOver);
    QCOMPARE(ipc.isKillSwitchHeld(), !takenOver);
    // What still runs keeps the protection with its new owner.
    const std::optional<quint32> ownerAfter =
            !takenOver ? std::optional<quint32>(kCaller)
                       : (connectionRuns ? std::optional<quint32>(kOtherUser) : std::nullopt);
    QCOMPARE(ipc.protectionOwner(), ownerAfter);
    QVERIFY(!ipc.isHeldBlockAnotherUsers(kCaller));
    QCOMPARE(ipc.isHeldBlockAnotherUsers(kOtherUser), !takenOver);
}

void TestIpcServer::rootKeepsWhatItSetWhileItsClientIsThere_data()
{
    QTest::addColumn<bool>("clientLeft"); // root's last
    QTest::addColumn<bool>("connectionRuns"); // root's
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("root's client is there") << false << false << false;
    QTest::newRow("root's client is there, a connection of root's runs") << false << true << false;
    QTest::newRow("root's last client left") << true << false << true;
    QTest::newRow("root's last client left, a connection of root's runs") << true << true << false;
}

// Root sits at no seat: strict mode and a held block it set from a client
// of its own stay root's while that client is there or a connection of
// root's runs, and the active user's window is not offered to lift them;
// after that the active local user takes them over and lifts them.
void TestIpcServer::rootKeepsWhatItSetWhileItsClientIsThere()
{
    QFETCH(bool, clientLeft);
    QFETCH(bool, connectionRuns);
    QFETCH(bool, takenOver);
    sessions = SeatScript { true, { kCaller }, { kCaller } }.sessions();
    ikev2Held = [connectionRuns] { return connectionRuns; };
    IpcServer &ipc = makeServer();
    QVERIFY(ipc.enableKillSwitch(peerConfig, 12, kRoot));
    QVERIFY(ipc.disableKillSwitch(kRoot));
    QVERIFY(ipc.refreshKillSwitch(true, kRoot));
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kRoot));
    if (clientLeft)
        ipc.lastClientLeft(kRoot);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kRoot));
    QVERIFY(ipc.isHeldBlockAnotherUsers(kCaller));
    QCOMPARE(ipc.isKillSwitchHeld(kCaller), takenOver);

    if (!takenOver) {
        expectRefusalOf("refreshKillSwitch");
        expectRefusalOf("releaseKillSwitch");
    }
    QCOMPARE(ipc.refreshKillSwitch(false, kCaller), takenOver);
    QCOMPARE(ipc.releaseKillSwitch(kCaller), takenOver);
    QCOMPARE(network->isStrictKillSwitchEnabled(), !takenOver);
    QCOMPARE(ipc.isKillSwitchHeld(), !takenOver);
    QCOMPARE(ipc.isHeldBlockAnotherUsers(kCaller), !takenOver);
    // Root's own calls are served either way.
    QVERIFY(ipc.refreshKillSwitch(false, kRoot));
    QVERIFY(ipc.releaseKillSwitch(kRoot));
}

// While one call is under way on another thread, a call of the same user
// that settles leaves the protection with its owner, and another user's
// call is refused: the settle of the call under way decides.
void TestIpcServer::aCallUnderWayKeepsItsProtection()
{
    IpcServer &ipc = makeServer();
    workers->answers.insert("prepareOwnedTapAdapter", leasedAdapter);
    QSemaphore preparing;
    QSemaphore finish;
    workers->whilePreparing = [&] {
        preparing.release();
        finish.acquire();
    };
    QVariantMap prepared;
    std::thread caller([&] { prepared = ipc.prepareOwnedOpenVpnAdapter(kCaller); });
    const auto joined = qScopeGuard([&] {
        if (!caller.joinable())
            return;
        finish.release();
        caller.join();
    });
    preparing.acquire();
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));

    // Nothing else is held: a settle that missed the call under way would free it here.
    QVERIFY(ipc.startNetworkCheck("10.8.0.1", "10.8.0.2/24", kCaller));
    QVERIFY(ipc.stopNetworkCheck(kCaller));
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    expectRefusalOf("refreshKillSwitch");
    QVERIFY(!ipc.refreshKillSwitch(true, kOtherUser));

    finish.release();
    caller.join();
    QCOMPARE(prepared, leasedAdapter);
    // The lease the call left is the owner's.
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    expectRefusalOf("refreshKillSwitch");
    QVERIFY(!ipc.refreshKillSwitch(true, kOtherUser));
    QCOMPARE(network->calls("refreshKillSwitch").size(), 0);
}

// The network check, the log and the saved routes serve a client only:
// once the owner's last client connection goes, they end, and with nothing
// else held the next user takes the protection. Another user's connection
// leaving changes nothing.
void TestIpcServer::whatOnlyServesAClientEndsWithItsOwnersLast()
{
    IpcServer &ipc = makeServer();
    QVERIFY(ipc.startNetworkCheck("x", "y", kOtherUser));
    ipc.setLogsEnabled(true, kOtherUser);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kOtherUser));
    expectRefusalOf("clearLogs");
    ipc.clearLogs(kCaller);
    QVERIFY(!names(workers->calls).contains("logClear"));

    ipc.lastClientLeft(kCaller);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kOtherUser));
    QCOMPARE(network->calls("stopNetworkCheck").size(), 0);
    ipc.lastClientLeft(kOtherUser);
    QCOMPARE(network->calls("stopNetworkCheck").size(), 1);
    QCOMPARE(names(workers->calls), (QList<QByteArray> { "logOpen", "logClose" }));
    QCOMPARE(ipc.protectionOwner(), std::nullopt);

    // So do the routes a client saved: they lead into its tunnel.
    QCOMPARE(ipc.routeAddList("10.8.0.1", { "1.2.3.4" }, kCaller), 1);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    ipc.lastClientLeft(kCaller);
    QCOMPARE(network->calls("clearSavedRoutes").size(), 1);
    QCOMPARE(ipc.protectionOwner(), std::nullopt);

    // What outlives a client stays its owner's.
    QVERIFY(ipc.StopRoutingIpv6(kCaller));
    ipc.lastClientLeft(kCaller);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
}

// The owned adapter under its lease is the protection's: another user
// neither reads its GUID or lease nor releases or prepares it; its owner's
// release frees it.
void TestIpcServer::theAdapterAndItsLeaseAreTheOwners()
{
    IpcServer &ipc = makeServer();
    workers->answers.insert("prepareOwnedTapAdapter", leasedAdapter);
    workers->answers.insert("queryOwnedTapAdapter", leasedAdapter);
    workers->answers.insert("ownedTapAdapterList", QStringList { leasedAdapter.value("guid").toString() });
    QCOMPARE(ipc.prepareOwnedOpenVpnAdapter(kCaller), leasedAdapter);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    workers->calls.clear();

    const QRegularExpression refused(": refused, the service's protection belongs to another user");
    for (int i = 0; i < 6; ++i)
        QTest::ignoreMessage(QtWarningMsg, refused);
    QCOMPARE(ipc.ownedOpenVpnAdapterState(kOtherUser), QVariantMap());
    QCOMPARE(ipc.getTapList(kOtherUser), QStringList());
    QVERIFY(!ipc.releaseOwnedOpenVpnAdapterLease(leasedAdapter.value("leaseId").toString(), kOtherUser));
    QVERIFY(!ipc.releaseOwnedOpenVpnAdapter(leasedAdapter.value("guid").toString(), kOtherUser));
    QCOMPARE(ipc.prepareOwnedOpenVpnAdapter(kOtherUser), QVariantMap());
    QVERIFY(!ipc.checkAndInstallDriver(kOtherUser));
    QVERIFY(workers->calls.isEmpty());

    QCOMPARE(ipc.ownedOpenVpnAdapterState(kCaller), leasedAdapter);
    QCOMPARE(ipc.getTapList(kRoot), QStringList { leasedAdapter.value("guid").toString() });
    QVERIFY(ipc.releaseOwnedOpenVpnAdapterLease(leasedAdapter.value("leaseId").toString(), kCaller));
    QCOMPARE(ipc.protectionOwner(), std::nullopt);
}

namespace {

// The system's answers, but every client is that user.
class PeerAsUser : public corvel::PeerIdentity
{
public:
    explicit PeerAsUser(quint32 userId) : userId(userId) {}
    std::optional<qint64> clientProcessId(qintptr fd) const override { return system().clientProcessId(fd); }
    std::optional<quint32> clientUserId(qintptr) const override { return userId; }
    bool clientIsLocal(qintptr fd) const override { return system().clientIsLocal(fd); }
    std::optional<qint64> clientBytesWaiting(qintptr fd) const override { return system().clientBytesWaiting(fd); }
    bool processIsAlive(qint64 pid) const override { return system().processIsAlive(pid); }
    bool processSharesOurNamespaces(qint64 pid) const override { return system().processSharesOurNamespaces(pid); }
    QString processImagePath(qint64 pid) const override { return system().processImagePath(pid); }
    std::optional<corvel::FileIdentity> processImageIdentity(qint64 pid) const override
    {
        return system().processImageIdentity(pid);
    }
    std::optional<corvel::FileIdentity> fileIdentity(const QString &path) const override
    {
        return system().fileIdentity(path);
    }
    bool readsImagesOfOtherUsers() const override { return system().readsImagesOfOtherUsers(); }

private:
    const quint32 userId;
};

} // namespace

// An OpenVPN start on another user's pipe is refused while the protection
// is the owner's; nothing is started. Once it is free, the start is taken
// up (and fails here for want of an adapter), leaving nothing held.
void TestIpcServer::anotherUsersOpenVpnStartIsRefused()
{
    const PeerAsUser other(kOtherUser);
    corvel::IpcServerWorkers serverWorkers;
    serverWorkers.network = network.get();
    serverWorkers.ownedTap = workers.get();
    serverWorkers.log = workers.get();
    serverWorkers.peerIdentity = &other;
    serverWorkers.clientImagePath = QCoreApplication::applicationFilePath();
    serverWorkers.processEnvironment = layout->environment({});
    // Asked only by a launch the protection let through.
    std::atomic<int> adapterQuestions { 0 };
    serverWorkers.processEnvironment.readyOwnedAdapterLink = [&adapterQuestions] {
        ++adapterQuestions;
        return QString();
    };
    serverWorkers.protectionStorage = corvel::ProtectionOwner::Storage {};
    serverWorkers.sessions = corvel::ProtectionOwner::Sessions {};
    server = std::make_unique<IpcServer>(serverWorkers);
    IpcServer &ipc = *server;
    QVERIFY(ipc.enableKillSwitch(peerConfig, 12, kCaller));

    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = connectClient(ipc.createPrivilegedProcess(kOtherUser), replica);
    QVERIFY(replica);
    QSignalSpy errors(replica.get(), &IpcProcessInterfaceReplica::errorOccurred);
    replica->setProgram(1);
    expectRefusalOf("OpenVPN start");
    replica->start();
    QVERIFY(errors.wait(30000));
    QCOMPARE(errors.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    QCOMPARE(adapterQuestions.load(), 0);

    QVERIFY(ipc.disableKillSwitch(kCaller));
    QVERIFY(ipc.releaseKillSwitch(kCaller));
    QCOMPARE(ipc.protectionOwner(), std::nullopt);
    errors.clear();
    replica->start();
    QVERIFY(errors.wait(30000));
    // Admitted: the launch asked for the adapter, which is not there. The
    // refusal reaches the client before the launch's settle on its thread.
    QCOMPARE(adapterQuestions.load(), 1);
    QTRY_COMPARE(ipc.protectionOwner(), std::nullopt);
    QVERIFY(!layout->hasRecord("openvpn", "args"));
}

// An IKEv2 connection is made only when the protection admits its user, and
// holds the protection, whoever's it is, until it ends.
void TestIpcServer::anIkev2ConnectionHoldsTheProtection()
{
    corvel::IpcServerWorkers serverWorkers;
    serverWorkers.network = network.get();
    serverWorkers.protectionStorage = corvel::ProtectionOwner::Storage {};
    serverWorkers.sessions = corvel::ProtectionOwner::Sessions {};
    std::atomic<bool> connected { false };
    serverWorkers.ikev2ConnectionsHeld = [&connected] { return connected.load(); };
    server = std::make_unique<IpcServer>(serverWorkers);
    IpcServer &ipc = *server;
    const corvel::ProtectionHold owners = ipc.ikev2Hold(kCaller);
    const corvel::ProtectionHold others = ipc.ikev2Hold(kOtherUser);

    QVERIFY(owners.admit([&connected] { return connected = true; }));
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    bool madeForTheOther = false;
    expectRefusalOf("connectIkev2");
    QVERIFY(!others.admit([&madeForTheOther] { return madeForTheOther = true; }));
    QVERIFY(!madeForTheOther);
    expectRefusalOf("refreshKillSwitch");
    QVERIFY(!ipc.refreshKillSwitch(true, kOtherUser));

    connected = false;
    owners.ended();
    QCOMPARE(ipc.protectionOwner(), std::nullopt);
    QVERIFY(others.admit([] { return false; }));
    QCOMPARE(ipc.protectionOwner(), std::nullopt);
}

// A client that ends or is killed leaves its connection's block: as the
// block-everything one, the dead connection's exceptions gone. Another
// user's end, or one while the service stops, changes nothing.
void TestIpcServer::theOwnersLastClientLeavesTheBlockEverythingTable()
{
    IpcServer &ipc = makeServer();
    QVERIFY(ipc.enableKillSwitch(peerConfig, 12, kCaller));
    QVERIFY(ipc.enablePeerTraffic(peerConfig, kCaller));
    network->clearCalls();
    ipc.lastClientLeft(kOtherUser);
    QVERIFY(network->calls().isEmpty());
    ipc.lastClientLeft(kCaller);
    QCOMPARE(names(network->calls()), QList<QByteArray> { "disableKillSwitch" });
    QVERIFY(ipc.isKillSwitchHeld());
    QCOMPARE(ipc.protectionOwner(), std::optional<quint32>(kCaller));
    QVERIFY(ipc.releaseKillSwitch(kCaller));

    ipc.beginShutdown([] {});
    network->clearCalls();
    ipc.lastClientLeft(kCaller);
    QVERIFY(network->calls().isEmpty());
}

// Routes a client saved into its tunnel go with the owner's last client
// (killed, its tunnel gone with it), after its block: nobody else takes
// them back. Another user's end leaves them.
void TestIpcServer::theRoutesOfTheOwnersLastClientGoWithIt()
{
    IpcServer &ipc = makeServer();
    QVERIFY(ipc.enableKillSwitch(peerConfig, 12, kCaller));
    QCOMPARE(ipc.routeAddList("10.8.0.1", { "1.2.3.4" }, kCaller), 1);
    network->clearCalls();
    ipc.lastClientLeft(kOtherUser);
    QVERIFY(network->calls().isEmpty());
    ipc.lastClientLeft(kCaller);
    QCOMPARE(names(network->calls()), (QList<QByteArray> { "disableKillSwitch", "clearSavedRoutes" }));
    QVERIFY(ipc.isKillSwitchHeld());
    QVERIFY(ipc.releaseKillSwitch(kCaller));
    QCOMPARE(ipc.protectionOwner(), std::nullopt);
}

void TestIpcServer::numbersAreNeverReused()
{
    IpcServer &ipc = makeServer();
    QCOMPARE(ipc.createPrivilegedProcess(getuid()), 1);
    // The second pipe's name is taken by a folder.
    QVERIFY(QDir(socketDir.path()).mkdir(IpcServer::processPipeName(2)));
    const auto freeName = qScopeGuard([this] { QDir(socketDir.path()).rmdir(IpcServer::processPipeName(2)); });
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Unable to start the server: .*\\.$"));
    QCOMPARE(ipc.createPrivilegedProcess(getuid()), -1);
    QCOMPARE(ipc.createPrivilegedProcess(getuid()), 3);
    QCOMPARE(ipc.processNumbers(), (QList<int> { 1, 3 }));
}

void TestIpcServer::noProcessWhileStopping()
{
    IpcServer &ipc = makeServer();
    QCOMPARE(ipc.createPrivilegedProcess(getuid()), 1);
    ipc.beginShutdown([] {});
    QCOMPARE(ipc.createPrivilegedProcess(getuid()), -1);
    QCOMPARE(ipc.processNumbers(), QList<int> { 1 });
}

std::unique_ptr<QRemoteObjectNode> TestIpcServer::connectClient(int number,
                                                                std::unique_ptr<IpcProcessInterfaceReplica> &replica,
                                                                int waitMs)
{
    auto node = std::make_unique<QRemoteObjectNode>();
    node->connectToNode(QUrl(QStringLiteral("local:") + IpcServer::processPipeName(number)));
    replica.reset(node->acquire<IpcProcessInterfaceReplica>());
    if (!replica->waitForSource(waitMs))
        replica.reset();
    return node;
}

void TestIpcServer::processPipeAdmitsClientOfSameUser()
{
    IpcServer &ipc = makeServer();
    const int number = ipc.createPrivilegedProcess(getuid());
    QVERIFY(number > 0);

    // Two clients of one pipe both pass the check and see the one process.
    std::unique_ptr<IpcProcessInterfaceReplica> first;
    std::unique_ptr<IpcProcessInterfaceReplica> second;
    auto firstNode = connectClient(number, first);
    QVERIFY(first);
    auto secondNode = connectClient(number, second);
    QVERIFY(second);

    QSignalSpy finished(second.get(), &IpcProcessInterfaceReplica::finished);
    first->setProgram(3);
    first->setArguments({ "-proxy", "socks5://u:p@127.0.0.1:1080" });
    first->start();
    QVERIFY(finished.wait(30000));
    QCOMPARE(layout->record("tun2socks", "args"), QByteArray("-proxy\nsocks5://u:p@127.0.0.1:1080"));
}

void TestIpcServer::processPipeRefusesOtherUser()
{
    IpcServer &ipc = makeServer();
    // Created for another user: this client's user differs.
    const int number = ipc.createPrivilegedProcess(getuid() + 1);
    QVERIFY(number > 0);
    QTest::ignoreMessage(QtWarningMsg, "Rejected unauthorized privileged-process client");
    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = connectClient(number, replica, 1000);
    QVERIFY(!replica);
    QCOMPARE(ipc.processNumbers(), QList<int> { number });
}

void TestIpcServer::allStoppedBeforeAndAfterShutdown()
{
    IpcServer &ipc = makeServer();
    QVERIFY(!ipc.allPrivilegedProcessesStopped());
    QVERIFY(!ipc.shutdownFlushDns());
    QVERIFY(!ipc.shutdownStopXray());
    QVERIFY(!ipc.shutdownReleaseOwnedAdapter());
    QVERIFY(network->calls().isEmpty());
    QVERIFY(workers->calls.isEmpty());

    const int never = ipc.createPrivilegedProcess(getuid());
    QVERIFY(never > 0);
    QVERIFY(!ipc.allPrivilegedProcessesStopped());
    ipc.beginShutdown([] {});
    // A process never started is confirmed at once.
    QVERIFY(ipc.allPrivilegedProcessesStopped());
    QVERIFY(ipc.shutdownStopXray());
    QVERIFY(ipc.shutdownRestoreResolvers());
    QVERIFY(ipc.shutdownFlushDns());
    QVERIFY(ipc.shutdownReleaseOwnedAdapter());
    QVERIFY(ipc.shutdownClearSavedRoutes());
    QVERIFY(ipc.shutdownStartRoutingIpv6());
    QVERIFY(ipc.shutdownDisableKillSwitch());
    QCOMPARE(names(network->calls()), (QList<QByteArray> { "stopNetworkCheck", "restoreResolvers", "flushDns",
                                                            "clearSavedRoutes", "StartRoutingIpv6",
                                                            "disableKillSwitch" }));
    // The owned adapter goes whoever holds it, within the stop's few seconds;
    // a release that fails keeps the step pending.
    QCOMPARE(names(workers->calls), QList<QByteArray> { "releaseHeldOwnedTapAdapter" });
    QCOMPARE(workers->calls.first().arguments, QVariantList { 3000 });
    workers->answers.insert("releaseHeldOwnedTapAdapter", false);
    QVERIFY(!ipc.shutdownReleaseOwnedAdapter());

    makeServer();
    server->beginShutdown([] {});
    QVERIFY(server->allPrivilegedProcessesStopped());
}

void TestIpcServer::childOutlivingTheWaitIsAskedAgain()
{
    auto environment = layout->environment({});
    environment.endChild = [](QProcess &child) { child.terminate(); };
    environment.stopWaitMs = 300;
    IpcServer &ipc = makeServer(environment);
    const int number = ipc.createPrivilegedProcess(getuid());
    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = connectClient(number, replica);
    QVERIFY(replica);
    QSignalSpy started(replica.get(), &IpcProcessInterfaceReplica::started);
    qputenv("KY_STANDIN_MODE", "stubborn");
    replica->setProgram(3);
    replica->start();
    QVERIFY(started.wait(30000));
    qunsetenv("KY_STANDIN_MODE");
    QTRY_VERIFY_WITH_TIMEOUT(layout->hasRecord("tun2socks", "args"), 30000);

    int events = 0;
    ipc.beginShutdown([&events] { ++events; });
    QVERIFY(!ipc.allPrivilegedProcessesStopped());
    QTRY_VERIFY_WITH_TIMEOUT(ipc.allPrivilegedProcessesStopped(), 30000);
    QVERIFY(events >= 1);
    // Confirmed once, not asked again.
    QVERIFY(ipc.allPrivilegedProcessesStopped());
}

void TestIpcServer::secondShutdownChangesNothing()
{
    IpcServer &ipc = makeServer();
    const int number = ipc.createPrivilegedProcess(getuid());
    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = connectClient(number, replica);
    QVERIFY(replica);
    int firstCallbacks = 0;
    int secondCallbacks = 0;
    ipc.beginShutdown([&firstCallbacks] { ++firstCallbacks; });
    ipc.beginShutdown([&secondCallbacks] { ++secondCallbacks; });
    QCOMPARE(names(network->calls()), QList<QByteArray> { "stopNetworkCheck" });

    // A start while stopping does nothing; the process's end is reported once, to the first callback.
    QSignalSpy errors(replica.get(), &IpcProcessInterfaceReplica::errorOccurred);
    replica->setNativeArguments("x");
    QVERIFY(errors.wait(10000));
    // The pipe's thread writes the error to the client before it queues the
    // callback to this thread: the callback is counted once it ran.
    QTRY_VERIFY_WITH_TIMEOUT(firstCallbacks > 0, 10000);
    QCOMPARE(firstCallbacks, 1);
    QCOMPARE(secondCallbacks, 0);
}

void TestIpcServer::releasedAfterChildEndAndPeerGone()
{
    IpcServer &ipc = makeServer();
    auto cycle = [&] {
        const int number = ipc.createPrivilegedProcess(getuid());
        QVERIFY(number > 0);
        std::unique_ptr<IpcProcessInterfaceReplica> replica;
        auto node = connectClient(number, replica);
        QVERIFY(replica);
        QSignalSpy finished(replica.get(), &IpcProcessInterfaceReplica::finished);
        replica->setProgram(3);
        replica->start();
        QVERIFY(finished.wait(30000));
        replica.reset();
        node.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!ipc.processNumbers().contains(number), 30000);
    };

    cycle();
    if (QTest::currentTestFailed())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int descriptors = openDescriptors();
    const int children = int(ipc.children().size());
    for (int i = 0; i < 199; ++i) {
        cycle();
        if (QTest::currentTestFailed())
            return;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(ipc.processNumbers().isEmpty());
    QCOMPARE(int(ipc.children().size()), children);
    QVERIFY2(openDescriptors() <= descriptors,
             qPrintable(QStringLiteral("%1 open descriptors after 200 cycles, %2 after the first")
                            .arg(openDescriptors()).arg(descriptors)));
    // Numbers went on counting.
    QCOMPARE(ipc.createPrivilegedProcess(getuid()), 201);
}

// A child whose client left without stopping it (the client ended or was
// killed) is ended: nobody is left to stop it or read it, and its pipe goes.
void TestIpcServer::aChildEndsWithItsClient()
{
    IpcServer &ipc = makeServerWithLongWaits();
    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = startEndlessChild(ipc, replica);
    QVERIFY(replica);
    auto pid = replica->processId();
    QVERIFY(pid.waitForFinished(20000));
    const qint64 child = pid.returnValue();
    QVERIFY(child > 0);
    const QList<int> numbers = ipc.processNumbers();
    QCOMPARE(numbers.size(), 1);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("client left while its child ran"));
    replica.reset();
    node.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!ipc.processNumbers().contains(numbers.first()), 30000);
    QVERIFY(::kill(pid_t(child), 0) != 0);
}

void TestIpcServer::createTunOnlyOnTheServicesTunnel_data()
{
    QTest::addColumn<QString>("asked");
    // A persistent TUN link the test makes first.
    QTest::addColumn<QString>("madeBefore");
    QTest::addColumn<bool>("askedByAnotherUser");
    QTest::addColumn<bool>("childEnds");
    QTest::addColumn<bool>("addressed");
    QTest::newRow("the link the service made for the caller's tun2socks") << "kyt0" << "" << false << false << true;
    QTest::newRow("the loopback") << "lo" << "" << false << false << false;
    QTest::newRow("a tunnel the service did not make") << "kyt1" << "kyt1" << false << false << false;
    QTest::newRow("a link that existed before") << "kyt0" << "kyt0" << false << false << false;
    QTest::newRow("the tunnel of another user's tun2socks") << "kyt0" << "" << true << false << false;
    QTest::newRow("after tun2socks ended") << "kyt0" << "" << false << true << false;
}

void TestIpcServer::createTunOnlyOnTheServicesTunnel()
{
    QFETCH(QString, asked);
    QFETCH(QString, madeBefore);
    QFETCH(bool, askedByAnotherUser);
    QFETCH(bool, childEnds);
    QFETCH(bool, addressed);
    if (!spaceError.isEmpty())
        KY_FIXTURE_UNAVAILABLE(spaceError);
    if (!madeBefore.isEmpty())
        QVERIFY(space->run("tuntap add mode tun name " + madeBefore));
    const auto removeLink = qScopeGuard([&] {
        if (!madeBefore.isEmpty())
            space->run("link delete " + madeBefore);
    });
    IpcServer &ipc = makeServer();
    const int number = ipc.createPrivilegedProcess(getuid());
    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = connectClient(number, replica);
    QVERIFY(replica);
    QSignalSpy started(replica.get(), &IpcProcessInterfaceReplica::started);
    QSignalSpy refused(replica.get(), &IpcProcessInterfaceReplica::errorOccurred);
    QSignalSpy finished(replica.get(), &IpcProcessInterfaceReplica::finished);
    qputenv("KY_STANDIN_MODE", childEnds ? "" : "wait");
    replica->setProgram(3);
    replica->setArguments({ "-device", "tun://kyt0", "-proxy", "socks5://u:p@127.0.0.1:1080" });
    replica->start();
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() || !refused.isEmpty(), 30000);
    qunsetenv("KY_STANDIN_MODE");
    // The service never takes over a link that was there before.
    QCOMPARE(refused.isEmpty(), madeBefore != QLatin1String("kyt0"));
    if (childEnds)
        QVERIFY(finished.wait(30000) || !finished.isEmpty());
    network->setAnswer("createTun", { true });
    if (!addressed)
        QTest::ignoreMessage(QtWarningMsg, "createTun: refusing a link that is not the caller's tunnel of the service");
    QCOMPARE(ipc.createTun(asked, "10.33.0.2", askedByAnotherUser ? getuid() + 1 : getuid()), addressed);
    QCOMPARE(names(network->calls()).contains("createTun"), addressed);
    replica->kill();
}

void TestIpcServer::linkCallsOnlyOnTheCallersOwn_data()
{
    // Each step: "<call> <me|other> <link> <answer>"; "end" ends the
    // caller's tun2socks, which holds the link kyt0 the service made for it.
    QTest::addColumn<QStringList>("steps");
    // What reached the network control, in order.
    QTest::addColumn<QList<QByteArray>>("reached");
    QTest::newRow("resolvers of the caller's tunnel, given back by the caller")
            << QStringList { "updateResolvers me kyt0 true", "restoreResolvers me - true" }
            << QList<QByteArray> { "updateResolvers", "restoreResolvers" };
    QTest::newRow("resolvers of the loopback") << QStringList { "updateResolvers me lo false" } << QList<QByteArray> {};
    QTest::newRow("resolvers of another user's tunnel")
            << QStringList { "updateResolvers other kyt0 false" } << QList<QByteArray> {};
    QTest::newRow("resolvers of the tunnel after its tun2socks ended")
            << QStringList { "end", "updateResolvers me kyt0 false" } << QList<QByteArray> {};
    QTest::newRow("another user on the caller's resolvers")
            << QStringList { "updateResolvers me kyt0 true", "restoreResolvers other - false",
                             "updateResolvers other kyt0 false", "restoreResolvers me - true" }
            << QList<QByteArray> { "updateResolvers", "restoreResolvers" };
    QTest::newRow("the tunnel address is its maker's to take back")
            << QStringList { "createTun me kyt0 true", "deleteTun other kyt0 false", "deleteTun other lo false",
                             "deleteTun me lo false", "deleteTun me kyt0 true", "deleteTun me kyt0 true" }
            << QList<QByteArray> { "createTun", "deleteTun" };
    QTest::newRow("nothing set up: nothing to take back or give back")
            << QStringList { "deleteTun other kyt0 true", "deleteTun me lo true", "restoreResolvers other - true" }
            << QList<QByteArray> { "restoreResolvers" };
    // The service takes back what the ended tunnel set; a later call finds nothing of it.
    QTest::newRow("left over by a tunnel that ended")
            << QStringList { "createTun me kyt0 true", "updateResolvers me kyt0 true", "end",
                             "restoreResolvers other - true", "deleteTun other kyt0 true" }
            << QList<QByteArray> { "createTun", "updateResolvers", "deleteTun", "restoreResolvers", "restoreResolvers" };
}

void TestIpcServer::linkCallsOnlyOnTheCallersOwn()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<QByteArray>, reached);
    if (!spaceError.isEmpty())
        KY_FIXTURE_UNAVAILABLE(spaceError);
    IpcServer &ipc = makeServer();
    const int number = ipc.createPrivilegedProcess(getuid());
    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = connectClient(number, replica);
    QVERIFY(replica);
    QSignalSpy started(replica.get(), &IpcProcessInterfaceReplica::started);
    QSignalSpy finished(replica.get(), &IpcProcessInterfaceReplica::finished);
    qputenv("KY_STANDIN_MODE", "wait");
    replica->setProgram(3);
    replica->setArguments({ "-device", "tun://kyt0", "-proxy", "socks5://u:p@127.0.0.1:1080" });
    replica->start();
    QVERIFY(started.wait(30000));
    qunsetenv("KY_STANDIN_MODE");

    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        if (words.first() == "end") {
            const bool resolversSet = names(network->calls()).contains("updateResolvers");
            replica->kill();
            QVERIFY(finished.wait(30000) || !finished.isEmpty());
            // Taken back by the service once it hears of the end.
            QTRY_VERIFY_WITH_TIMEOUT(!resolversSet || names(network->calls()).contains("restoreResolvers"), 30000);
            continue;
        }
        const quint32 user = words.at(1) == "me" ? getuid() : getuid() + 1;
        const QString link = words.at(2);
        bool answer = false;
        if (words.first() == "createTun")
            answer = ipc.createTun(link, "10.33.0.2", user);
        else if (words.first() == "deleteTun")
            answer = ipc.deleteTun(link, user);
        else if (words.first() == "updateResolvers")
            answer = ipc.updateResolvers(link, resolvers, user);
        else if (words.first() == "restoreResolvers")
            answer = ipc.restoreResolvers(user);
        QVERIFY2(answer == (words.at(3) == "true"), qPrintable(step));
    }
    QCOMPARE(names(network->calls()), reached);
    replica->kill();
}

void TestIpcServer::processesPerUserAreCapped()
{
    corvel::ClientLimits limits;
    limits.processesPerUser = 3;
    IpcServer &ipc = makeServer({}, limits);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(ipc.createPrivilegedProcess(1234), i);
    QTest::ignoreMessage(QtWarningMsg, "Refusing a privileged process: the user holds as many as it may");
    QCOMPARE(ipc.createPrivilegedProcess(1234), -1);
    // Another user has its own share; the refused call spent no number.
    QCOMPARE(ipc.createPrivilegedProcess(4321), 4);
}

// Many users, or one under many user ids, hold no more than all users may.
void TestIpcServer::processesOfAllUsersAreCapped()
{
    corvel::ClientLimits limits;
    limits.processesPerUser = 3;
    limits.processesInAll = 5;
    IpcServer &ipc = makeServer({}, limits);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(ipc.createPrivilegedProcess(1234), i);
    for (int i = 4; i <= 5; ++i)
        QCOMPARE(ipc.createPrivilegedProcess(4321), i);
    for (const quint32 user : { 4321u, 5555u }) {
        QTest::ignoreMessage(QtWarningMsg, "Refusing a privileged process: the users hold as many as the service serves at once");
        QCOMPARE(ipc.createPrivilegedProcess(user), -1);
    }
}

void TestIpcServer::pipeNeverConnectedIsReleased()
{
    // Generous: the connected pipe must only connect before its wait ends.
    corvel::ClientLimits limits;
    limits.processConnectWaitMs = 5000;
    IpcServer &ipc = makeServer({}, limits);
    const int used = ipc.createPrivilegedProcess(getuid());
    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = connectClient(used, replica);
    QVERIFY(replica);
    const int unused = ipc.createPrivilegedProcess(getuid());
    QVERIFY(QFile::exists(IpcServer::processPipeName(unused)));
    QTRY_COMPARE_WITH_TIMEOUT(ipc.processNumbers(), QList<int> { used }, 30000);
    QVERIFY(!QFile::exists(IpcServer::processPipeName(unused)));
}

void TestIpcServer::connectionsPerPipeAreCapped()
{
    corvel::ClientLimits limits;
    limits.connectionsPerProcessPipe = 2;
    IpcServer &ipc = makeServer({}, limits);
    const int number = ipc.createPrivilegedProcess(getuid());
    std::unique_ptr<IpcProcessInterfaceReplica> first;
    std::unique_ptr<IpcProcessInterfaceReplica> second;
    std::unique_ptr<IpcProcessInterfaceReplica> third;
    auto firstNode = connectClient(number, first);
    auto secondNode = connectClient(number, second);
    QVERIFY(first && second);
    QTest::ignoreMessage(QtWarningMsg, "Refusing a privileged-process client: the pipe has as many connections as it may");
    auto thirdNode = connectClient(number, third, 1000);
    QVERIFY(!third);
    // A refused node would keep trying: it goes before a place is freed.
    thirdNode.reset();
    // A place freed is a place for the next.
    first.reset();
    firstNode.reset();
    std::unique_ptr<QRemoteObjectNode> fourthNode;
    for (int attempt = 0; attempt < 20 && !third; ++attempt)
        fourthNode = connectClient(number, third, 500);
    QVERIFY(third);
}

IpcServer &TestIpcServer::makeServerWithLongWaits()
{
    auto environment = layout->environment({});
    environment.longestClientWaitMs = 600000;
    return makeServer(environment);
}

std::unique_ptr<QRemoteObjectNode> TestIpcServer::startEndlessChild(IpcServer &ipc,
                                                                    std::unique_ptr<IpcProcessInterfaceReplica> &replica)
{
    auto node = connectClient(ipc.createPrivilegedProcess(getuid()), replica);
    if (!replica)
        return node;
    QSignalSpy started(replica.get(), &IpcProcessInterfaceReplica::started);
    qputenv("KY_STANDIN_MODE", "wait");
    replica->setProgram(3);
    replica->start();
    if (!started.wait(30000))
        replica.reset();
    qunsetenv("KY_STANDIN_MODE");
    return node;
}

// A client's wait without end on its child holds its own pipe only: a call
// on another process's pipe is answered meanwhile.
void TestIpcServer::aWaitHoldsOnlyItsOwnPipe()
{
    IpcServer &ipc = makeServerWithLongWaits();
    std::unique_ptr<IpcProcessInterfaceReplica> waiting;
    auto waitingNode = startEndlessChild(ipc, waiting);
    QVERIFY(waiting);
    std::unique_ptr<IpcProcessInterfaceReplica> other;
    auto otherNode = connectClient(ipc.createPrivilegedProcess(getuid()), other);
    QVERIFY(other);

    auto wait = waiting->waitForFinished(-1);
    // Sent after the wait, on another pipe: it is answered while the wait goes on.
    auto answer = other->stopAndConfirm();
    QVERIFY(answer.waitForFinished(20000));
    QVERIFY(answer.returnValue());
    QVERIFY(!wait.isFinished());
    // The server's end ends the wait, and its pipe's thread, with it.
}

// Once the service stops, a client's wait answers at once, false, and the
// child is ended on its pipe's thread.
void TestIpcServer::theStopEndsAWaitAtOnce()
{
    IpcServer &ipc = makeServerWithLongWaits();
    std::unique_ptr<IpcProcessInterfaceReplica> replica;
    auto node = startEndlessChild(ipc, replica);
    QVERIFY(replica);
    auto wait = replica->waitForFinished(-1);

    int events = 0;
    ipc.beginShutdown([&events] { ++events; });
    QVERIFY(wait.waitForFinished(20000));
    QVERIFY(!wait.returnValue());
    QVERIFY(!ipc.allPrivilegedProcessesStopped());
    QTRY_VERIFY_WITH_TIMEOUT(ipc.allPrivilegedProcessesStopped(), 20000);
    // Reported from the pipe's thread: it may come after the confirmation.
    QTRY_VERIFY_WITH_TIMEOUT(events >= 1, 20000);
}

// The rows of the service's own reader lay logind's records in a
// /run/systemd of the test's own; where that cannot be made, they say why.
int main(int argc, char **argv)
{
    logindRecordsUnavailable = QString::fromStdString(ownLogindRecordsFolder());
    QCoreApplication app(argc, argv);
    TestIpcServer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ipcserver.moc"
