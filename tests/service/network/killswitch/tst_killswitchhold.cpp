#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/client/connection/openvpn/support/openvpnendtoendrig.h"
#include "tests/client/connection/xrayprotocol/vlesslab.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/buildpath.h"
#include "tests/support/endtoend/ownedtaptestbuild.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "uplinkleakcheck.h"
#include "xrayroadlab.h"

using uplinkleaks::Count;
using uplinkleaks::Kind;
using uplinkleaks::Outcomes;

namespace {

// Hang guards only: every wait ends on the event it waits for.
constexpr int kConnectWaitMs = 90000;
constexpr int kStateWaitMs = 60000;
// OpenVPN gives up on a server that went this long after its keepalive
// noticed; the connection's own time-out, shortened from the product's 30 s.
constexpr int kShortenedTimeoutMs = 10000;

// The roads whose rows the table holds.
enum class Road { OpenVpn, Xray, Smart };

// How the connection leaves Connected, or does not.
enum class State {
    Connected,
    TunnelProcessKilled, // SIGKILL of one of the tunnel's processes
    ServerGone, // the server's process stopped
    ServerBack, // then the server returns and the client connects again (or carries on, on a road that did not notice)
    UserDisconnected, // "vpn-disconnect": the user's disconnect, the only state that lets traffic out
    ServiceTerminated, // SIGTERM of the service
    ServiceKilled, // SIGKILL of the service
    ClientKilled, // SIGKILL of the client (the driver)
};

// A road's network, servers and test installation, built once for its rows.
class RoadRig
{
public:
    virtual ~RoadRig() = default;
    virtual QString start() = 0;
    virtual EndToEndNetwork &network() = 0;
    virtual ServiceInstallation &installation() = 0;
    // The open driver's first commands: the service, the options, the
    // stored server and the kill switch on.
    virtual QStringList driverCommands() const = 0;
    virtual uplinkleaks::Transport transport() const = 0;
    void takeServerAway()
    {
        m_serverAway = true;
        stopServer();
    }
    // Empty once the server serves again, else why not.
    QString bringServerBack()
    {
        if (!m_serverAway)
            return {};
        m_serverAway = false;
        return startServer();
    }
    // The client's protocol confirmed its stop in its records.
    virtual bool stopConfirmed() const = 0;
    // Whether the road itself sees its server go: else its connection stays
    // up, its traffic failing at the server, until the server serves again.
    virtual bool noticesServerLoss() const { return true; }

    QString recordsFolder() { return installation().root.filePath(QStringLiteral("records")); }

protected:
    virtual void stopServer() = 0;
    virtual QString startServer() = 0;

private:
    bool m_serverAway = false;
};

bool lastOpenVpnEventIsCleanup(const QString &recordsFolder)
{
    const QStringList events = openVpnLifecycleEvents(recordsFolder);
    return !events.isEmpty() && events.constLast() == QLatin1String("cleanup-confirmed");
}

// The OpenVPN road, as tst_openvpnendtoend runs it.
class OpenVpnRoad : public RoadRig
{
public:
    QString start() override
    {
        if (QString reason = OpenVpnEndToEndRig::unavailableReason(); !reason.isEmpty())
            return reason;
        if (QString error = rig.start(); !error.isEmpty())
            return error;
        if (QString error = createOpenVpnInstallation(m_installation, ky::test::buildPath("KY_OPENVPN_WRAPPER"),
                                                      ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"));
            !error.isEmpty())
            return error;
        if (QString error = rig.writeCaFile(caFile()); !error.isEmpty())
            return error;
        rig.placeInClientNamespace(m_installation, m_installation.root.filePath("resolver-state"));
        const QString dns = m_installation.root.filePath(QStringLiteral("interface-dns"));
        m_installation.extraEnvironment.insert("KY_INTERFACE_DNS_DIR", dns);
        return QDir().mkpath(dns) ? QString() : QStringLiteral("cannot make the resolvers' store");
    }
    EndToEndNetwork &network() override { return rig.network; }
    ServiceInstallation &installation() override { return m_installation; }
    // The server is named by a host name that only the uplink's resolver
    // answers: while the block is held that lookup is stopped, and the
    // reconnect must dial the addresses the client resolved before.
    QStringList driverCommands() const override
    {
        const QString profile = rig.server.clientProfile(OpenVpnEndToEndRig::kResolver)
                                    .replace(QStringLiteral("remote %1 ").arg(EndToEndNetwork::kPeerAddress),
                                             QStringLiteral("remote %1 ").arg(EndToEndNetwork::kPeerName));
        return OpenVpnEndToEndRig::driverCommands(
            OpenVpnEndToEndRig::driverOptions(kShortenedTimeoutMs, caFile(),
                                              m_installation.root.filePath(QStringLiteral("records"))),
            OpenVpnEndToEndRig::storedServer(profile, EndToEndNetwork::kPeerName), { QStringLiteral("kill-switch on") });
    }
    uplinkleaks::Transport transport() const override { return { EndToEndNetwork::kPeerAddress, "udp", { 1194 } }; }
    void stopServer() override { rig.server.stopServer(); }
    QString startServer() override { return rig.server.startTunnelServer(); }
    bool stopConfirmed() const override
    {
        return lastOpenVpnEventIsCleanup(m_installation.root.filePath(QStringLiteral("records")));
    }

private:
    QString caFile() const { return m_installation.root.filePath(QStringLiteral("web-ca.pem")); }

    OpenVpnEndToEndRig rig;
    ServiceInstallation m_installation;
};

// The Xray (VLESS) road, its check's far end behind the server (XrayRoadLab).
class XrayRoad : public RoadRig
{
public:
    QString start() override
    {
        if (QString reason = EndToEndNetwork::unavailableReason({ QStringLiteral("nft") }); !reason.isEmpty())
            return reason;
        return lab.start(ky::test::buildPath("KY_TUN2SOCKS_PROGRAM"));
    }
    EndToEndNetwork &network() override { return lab.network; }
    ServiceInstallation &installation() override { return lab.installation; }
    QStringList driverCommands() const override { return lab.driverCommands({ QStringLiteral("kill-switch on") }); }
    uplinkleaks::Transport transport() const override
    {
        return { EndToEndNetwork::kPeerAddress, "tcp", { VlessLab::kTcpTlsPort } };
    }
    void stopServer() override { lab.stopServer(); }
    QString startServer() override { return lab.startServer(); }
    bool stopConfirmed() const override
    {
        return lab.shutdownStages().value(lab.shutdownStages().size() - 1) == QLatin1String("safe-stop");
    }

private:
    XrayRoadLab lab;
};

// The smart road: OpenVPN to a server outside every private range, as the
// smart mode demands, with the proxy core beside it. The check's names,
// addresses and the core's first public resolver are public addresses
// behind the server, refused straight from the client's link: the smart
// policy sends private addresses out of the physical link, which the kill
// switch rightly closes, so only public ones reach the check, and only
// through the tunnel.
class SmartRoad : public RoadRig
{
public:
    static inline const QString kServerAddress = QStringLiteral("203.0.113.10");
    static inline const QStringList kNames { QStringLiteral("check.smart.test"), QStringLiteral("favicon.smart.test"),
                                             QStringLiteral("trace.smart.test") };
    static inline const QString kSite = QStringLiteral("198.51.100.31");
    static inline const QString kFirstLiteral = QStringLiteral("198.51.100.32");
    static inline const QString kSecondLiteral = QStringLiteral("198.51.100.33");
    static inline const QString kResolver = VlessLab::kPublicResolvers.at(0);

    QString start() override
    {
        if (QString reason = OpenVpnEndToEndRig::unavailableReason(); !reason.isEmpty())
            return reason;
        EndToEndNetwork &network = rig.network;
        if (QString error = network.start({ QStringLiteral("direct.smart.test") }); !error.isEmpty())
            return error;
        if (QString error = network.addServerAddress(kServerAddress + QStringLiteral("/24")); !error.isEmpty())
            return error;
        rig.server.serveIn(network.serverNamespace(), kServerAddress);
        if (QString error = rig.server.makeCredentials(); !error.isEmpty())
            return error;
        const QStringList behind { kSite, kFirstLiteral, kSecondLiteral, kResolver };
        if (QString error = rig.server.addServedAddresses(behind); !error.isEmpty())
            return error;
        for (const QString &address : behind) {
            if (QString error = network.refuseStraightFromClient(address); !error.isEmpty())
                return error;
        }
        if (QString error = rig.server.startTunnelServer(); !error.isEmpty())
            return error;
        rig.web = std::make_unique<NamespaceWebServices>(network.serverNamespace());
        if (QString error = rig.web->start(kNames, kSite, { kFirstLiteral, kSecondLiteral }, kResolver); !error.isEmpty())
            return error;
        if (QString error = createOpenVpnInstallation(m_installation, ky::test::buildPath("KY_OPENVPN_WRAPPER"),
                                                      ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"));
            !error.isEmpty())
            return error;
        if (!m_installation.addProgram(ky::test::buildPath("KY_TUN2SOCKS_PROGRAM"), QStringLiteral("tun2socks")))
            return QStringLiteral("cannot install tun2socks");
        if (QString error = rig.writeCaFile(caFile()); !error.isEmpty())
            return error;
        rig.placeInClientNamespace(m_installation, m_installation.root.filePath("resolver-state"));
        const QString dns = m_installation.root.filePath(QStringLiteral("interface-dns"));
        m_installation.extraEnvironment.insert("KY_INTERFACE_DNS_DIR", dns);
        return QDir().mkpath(dns) ? QString() : QStringLiteral("cannot make the resolvers' store");
    }
    EndToEndNetwork &network() override { return rig.network; }
    ServiceInstallation &installation() override { return m_installation; }
    QStringList driverCommands() const override
    {
        const QString records = m_installation.root.filePath(QStringLiteral("records"));
        QJsonObject probe { { "checkHost", kNames.at(0) },
                            { "faviconHost", kNames.at(1) },
                            { "traceHost", kNames.at(2) },
                            { "traceAddress", kFirstLiteral },
                            { "secondTraceAddress", kSecondLiteral },
                            { "caFile", caFile() },
                            { "recordsFolder", records } };
        QJsonObject openvpn = probe;
        openvpn.insert("timeoutMs", kShortenedTimeoutMs);
        openvpn.insert("trafficMode", "smart");
        QJsonObject server = OpenVpnEndToEndRig::storedServer(rig.server.clientProfile(kResolver), kServerAddress);
        server.insert("dns1", kResolver);
        server.insert("dns2", kResolver);
        return { QStringLiteral("connect"), "openvpn-options " + base64Json(openvpn),
                 "xray-options " + base64Json(VlessLab::xrayOptions(probe)), "server-add " + base64Json(server),
                 QStringLiteral("kill-switch on") };
    }
    uplinkleaks::Transport transport() const override { return { kServerAddress, "udp", { 1194 } }; }
    void stopServer() override { rig.server.stopServer(); }
    QString startServer() override { return rig.server.startTunnelServer(); }
    // The OpenVPN half stops last.
    bool stopConfirmed() const override
    {
        return lastOpenVpnEventIsCleanup(m_installation.root.filePath(QStringLiteral("records")));
    }

private:
    QString caFile() const { return m_installation.root.filePath(QStringLiteral("web-ca.pem")); }

    OpenVpnEndToEndRig rig;
    ServiceInstallation m_installation;
};

QString roadName(Road road)
{
    switch (road) {
    case Road::OpenVpn: return QStringLiteral("OpenVPN");
    case Road::Xray: return QStringLiteral("Xray");
    case Road::Smart: return QStringLiteral("Smart");
    }
    return {};
}

} // namespace

// The kill switch holds with real packets: for each road (OpenVPN, Xray, smart; a
// road is one more RoadRig), a connection with the kill switch on is brought to each
// way it can end (or not end), and
// one probe of each kind (ICMP, TCP, UDP to an outside address, DNS to the
// uplink's resolver, IPv6 and a NAT64 address) goes out of the client
// namespace. What arrives over the uplink, besides the tunnel's transport to
// its server, is counted in the server namespace: nothing in every state
// but the user's disconnect, after which every kind gets out again.
class TestKillSwitchHold : public QObject
{
    Q_OBJECT

    std::unique_ptr<RoadRig> rig;
    std::unique_ptr<uplinkleaks::UplinkCounter> counter;
    Road rigRoad = Road::OpenVpn;
    QString unavailable;

    static std::unique_ptr<RoadRig> makeRig(Road road)
    {
        switch (road) {
        case Road::OpenVpn: return std::make_unique<OpenVpnRoad>();
        case Road::Xray: return std::make_unique<XrayRoad>();
        case Road::Smart: return std::make_unique<SmartRoad>();
        }
        return {};
    }

    // One network per road: the rows of a road follow each other.
    QString enterRoad(Road road)
    {
        if (rig && rigRoad == road)
            return unavailable;
        counter.reset();
        rig.reset();
        rigRoad = road;
        rig = makeRig(road);
        unavailable = rig->start();
        if (unavailable.isEmpty()) {
            // The real rules in the kernel of the client namespace, not a table file.
            rig->installation().extraEnvironment.insert(QStringLiteral("KY_FILTER_TABLE_FILE"), QString());
            rig->installation().extraEnvironment.insert(QStringLiteral("KY_FIREWALL_NETNS"),
                                                        rig->network().clientNamespace());
            counter = std::make_unique<uplinkleaks::UplinkCounter>(rig->network());
            unavailable = counter->install(rig->transport());
        }
        return unavailable;
    }

    // The pids of the client namespace's processes by that name.
    QList<qint64> processesNamed(const QString &name) const
    {
        QList<qint64> found;
        for (const qint64 pid : rig->network().clientProcesses()) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll().trimmed()) == name)
                found << pid;
        }
        return found;
    }

    // One datagram from the client namespace to an outside address, which
    // only the tunnel carries while it stands.
    void sendIntoTheTunnel() const
    {
        TestNetworkNamespace::runIn(rig->network().clientNamespace(), [] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            sockaddr_in outside {};
            outside.sin_family = AF_INET;
            outside.sin_port = htons(9);
            ::inet_pton(AF_INET, "198.51.100.99", &outside.sin_addr);
            ::sendto(fd, "is the server there", 19, 0, reinterpret_cast<const sockaddr *>(&outside), sizeof outside);
            ::close(fd);
        });
    }

    // Waits for the client to leave Connected and its protocol to confirm
    // its stop; what did not come, for the failure's message.
    QString awaitEnd(EndToEndRun &run)
    {
        const QJsonObject ended =
            ServiceInstallation::ask(run.driver, QStringLiteral("vpn-wait %1 Disconnected Error").arg(kStateWaitMs),
                                     kStateWaitMs + 5000);
        if (!ended.value("ok").toBool())
            return QStringLiteral("the client did not end the connection: ") + compactJson(ended);
        if (!QTest::qWaitFor([this] { return rig->stopConfirmed(); }, kStateWaitMs))
            return QStringLiteral("the client's stop was not confirmed in its records");
        return {};
    }

    // Empty while the client holds its connection, else what it did instead.
    QString stillConnected(EndToEndRun &run) const
    {
        const QJsonObject now = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-wait 0 Connected"));
        if (now.value("state").toString() != QLatin1String("Connected"))
            return QStringLiteral("the client left its connection: ") + compactJson(now);
        return {};
    }

    // The client's records of the attempt, for a connection that failed.
    QString recordsText() const
    {
        QString text;
        const QDir folder(rig->recordsFolder());
        for (const QString &name : folder.entryList({ QStringLiteral("*.json"), QStringLiteral("*.jsonl") }, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += name + QStringLiteral(": ") + QString::fromUtf8(file.readAll()).right(1500) + u'\n';
        }
        return text;
    }

    // Brings the connection to the state; empty once there, else what went wrong.
    QString enter(EndToEndRun &run, State state, const QString &process)
    {
        switch (state) {
        case State::Connected:
            return {};
        case State::TunnelProcessKilled: {
            const QList<qint64> pids = processesNamed(process);
            if (pids.size() != 1)
                return QStringLiteral("%1 runs %2 times in the client namespace").arg(process).arg(pids.size());
            ::kill(pid_t(pids.first()), SIGKILL);
            if (!QTest::qWaitFor([&] { return processGone(pids.first()); }, kStateWaitMs))
                return QStringLiteral("%1 outlived SIGKILL").arg(process);
            return awaitEnd(run);
        }
        case State::ServerGone:
        case State::ServerBack: {
            rig->takeServerAway();
            if (rig->noticesServerLoss()) {
                // A road judges its server by what comes back through the
                // tunnel: something is sent into it each round until the
                // loss is noticed.
                QJsonObject lost;
                const QDeadlineTimer deadline(kStateWaitMs);
                do {
                    sendIntoTheTunnel();
                    lost = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-wait 1000 Reconnecting Disconnected Error"),
                                                    6000);
                } while (!lost.value("ok").toBool() && !deadline.hasExpired());
                if (!lost.value("ok").toBool())
                    return QStringLiteral("the client did not notice the server's loss: ") + compactJson(lost);
                if (QString why = awaitEnd(run); !why.isEmpty())
                    return why;
            } else if (QString why = stillConnected(run); !why.isEmpty()) {
                return why;
            }
            if (state == State::ServerGone)
                return {};
            if (QString error = rig->bringServerBack(); !error.isEmpty())
                return error;
            if (!rig->noticesServerLoss())
                return stillConnected(run);
            const QJsonObject again = run.connect(kConnectWaitMs);
            if (again.value("state").toString() != QLatin1String("Connected"))
                return QStringLiteral("no connection once the server was back: ") + compactJson(again) + u'\n'
                    + recordsText();
            return {};
        }
        case State::UserDisconnected: {
            const QJsonObject disconnected = run.disconnect(kStateWaitMs);
            if (disconnected.value("state").toString() != QLatin1String("Disconnected"))
                return QStringLiteral("the disconnect did not end in Disconnected: ") + compactJson(disconnected);
            if (!QTest::qWaitFor([this] { return rig->stopConfirmed(); }, kStateWaitMs))
                return QStringLiteral("the client's stop was not confirmed in its records");
            return {};
        }
        case State::ServiceTerminated:
        case State::ServiceKilled:
            ::kill(pid_t(run.service.processId()), state == State::ServiceKilled ? SIGKILL : SIGTERM);
            if (!run.service.waitForFinished(kStateWaitMs))
                return QStringLiteral("the service did not end");
            return {};
        case State::ClientKilled:
            ::kill(pid_t(run.driver.processId()), SIGKILL);
            if (!run.driver.waitForFinished(kStateWaitMs))
                return QStringLiteral("the client did not end");
            // The service hears of the client's end on its own: the probes
            // go once its table no longer names the dead connection's server.
            if (!QTest::qWaitFor([this] { return !killSwitchTable().contains(rig->transport().serverAddress); },
                                 kStateWaitMs))
                return QStringLiteral("the kill switch's table still lets the dead connection's server through: ")
                    + killSwitchTable();
            return {};
        }
        return QStringLiteral("no such state");
    }

    // After a row: the service runs again and the user's disconnect lifts
    // what the row left, then the service stops as the system stops it. What
    // a row that failed still left (the kill switch's table, a tunnel's
    // process) goes too, so that the next row starts as a machine does.
    void settle(EndToEndRun &run)
    {
        if (const QString error = rig->bringServerBack(); !error.isEmpty())
            qWarning().noquote() << "the server does not serve again:" << error;
        ServiceInstallation &installation = rig->installation();
        if (run.service.state() == QProcess::NotRunning && !installation.startService(run.service))
            qWarning() << "the service did not start again after the row";
        if (run.driver.state() == QProcess::NotRunning) {
            if (installation.openDriver(run.driver))
                run.send({ QStringLiteral("connect") });
        }
        if (run.service.state() == QProcess::Running && run.driver.state() == QProcess::Running) {
            const QJsonObject now = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-wait 0 Disconnected"));
            if (now.value("state").toString() != QLatin1String("Disconnected"))
                run.disconnect(kStateWaitMs);
            ServiceInstallation::ask(run.driver, QStringLiteral("releaseKillSwitch"));
        }
        run.endDriver();
        EndToEndNetwork::stopByPid(run.service);
        for (const qint64 pid : rig->network().clientProcesses())
            ::kill(pid_t(pid), SIGKILL);
        if (clientNft({ "list", "table", "inet", "kestrelyard" })) {
            qWarning() << "the kill switch's table outlived the user's disconnect and the service's stop";
            clientNft({ "delete", "table", "inet", "kestrelyard" });
        }
    }

    // nft in the client namespace; whether it succeeded, and what it printed.
    bool clientNft(const QStringList &arguments, QString *output = nullptr) const
    {
        ky::test::TestProcess nft;
        nft.setProcessChannelMode(QProcess::MergedChannels);
        nft.start(QStringLiteral("ip"), QStringList { "netns", "exec", rig->network().clientNamespace(), "nft" } + arguments);
        const bool done = nft.waitForFinished(ServiceInstallation::kWaitMs) && nft.exitStatus() == QProcess::NormalExit
            && nft.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(nft.readAll());
        return done;
    }

    // The kill switch's table as nft lists it; empty when there is none.
    QString killSwitchTable() const
    {
        QString listed;
        return clientNft({ "list", "table", "inet", "kestrelyard" }, &listed) ? listed : QString();
    }

private slots:
    void holdsInEveryState_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("state");
        // For a tunnel process's SIGKILL: its name.
        QTest::addColumn<QString>("process");
        const QList<std::pair<Road, QStringList>> roads {
            { Road::OpenVpn, { "openvpn" } },
            { Road::Xray, { "tun2socks", "v2ray" } },
            { Road::Smart, { "openvpn", "tun2socks", "v2ray" } },
        };
        for (const auto &[road, tunnelProcesses] : roads) {
            const QByteArray name = roadName(road).toUtf8();
            QTest::addRow("%s: connected", name.constData()) << int(road) << int(State::Connected) << QString();
            for (const QString &process : tunnelProcesses)
                QTest::addRow("%s: %s SIGKILL", name.constData(), qPrintable(process))
                    << int(road) << int(State::TunnelProcessKilled) << process;
            QTest::addRow("%s: server gone", name.constData()) << int(road) << int(State::ServerGone) << QString();
            QTest::addRow("%s: reconnected after the server returned", name.constData())
                << int(road) << int(State::ServerBack) << QString();
            QTest::addRow("%s: disconnected by the user", name.constData())
                << int(road) << int(State::UserDisconnected) << QString();
            QTest::addRow("%s: service SIGTERM", name.constData()) << int(road) << int(State::ServiceTerminated) << QString();
            QTest::addRow("%s: service SIGKILL", name.constData()) << int(road) << int(State::ServiceKilled) << QString();
            QTest::addRow("%s: client SIGKILL", name.constData()) << int(road) << int(State::ClientKilled) << QString();
        }
    }

    void holdsInEveryState()
    {
        QFETCH(int, road);
        QFETCH(int, state);
        QFETCH(QString, process);
        if (const QString reason = enterRoad(Road(road)); !reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);

        EndToEndRun run;
        const auto settled = qScopeGuard([&] { settle(run); });
        QDir(rig->recordsFolder()).removeRecursively();
        run.begin(rig->installation(), {}, rig->driverCommands());
        if (QTest::currentTestFailed())
            return;
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("state").toString() == QLatin1String("Connected"),
                 qPrintable(compactJson(connected) + u'\n' + recordsText()));

        const QString reached = enter(run, State(state), process);
        QVERIFY2(reached.isEmpty(), qPrintable(reached));

        const Count before = counter->read();
        QVERIFY(!before.packets.isEmpty());
        const QList<Kind> kinds = uplinkleaks::allKinds() << Kind::Server;
        const Outcomes outcomes = counter->probe(kinds);
        const Count arrived = counter->read().since(before);
        QStringList seen;
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
            seen << it.key() + u' ' + it.value();
        const QString detail = QStringLiteral("over the uplink: %1; the client saw %2")
                                   .arg(arrived.describe(), seen.join(QStringLiteral(", ")));
        qInfo().noquote() << detail;
        if (State(state) == State::UserDisconnected) {
            for (const Kind kind : kinds) {
                QVERIFY2(arrived.packets.value(uplinkleaks::kindName(kind)) > 0,
                         qPrintable(uplinkleaks::kindName(kind) + QStringLiteral(" did not get out again; ") + detail));
            }
            return;
        }
        // A connection lets its server through on every port; so do the
        // rules a killed service left, until it starts again. Every other
        // held block is the block-everything one: the server closed too.
        const bool serverOpen = State(state) == State::Connected || State(state) == State::ServerBack
            || State(state) == State::ServiceKilled || (State(state) == State::ServerGone && !rig->noticesServerLoss());
        Count leaked = arrived;
        if (serverOpen)
            leaked.packets.remove(uplinkleaks::kindName(Kind::Server));
        QVERIFY2(leaked.total() == 0,
                 qPrintable(QStringLiteral("leaked outside the tunnel ") + detail
                            + QStringLiteral("; \"other\" went so far to: ") + counter->otherDestinations().join(", ")));
    }

    void cleanupTestCase()
    {
        counter.reset();
        rig.reset();
    }
};

QTEST_GUILESS_MAIN(TestKillSwitchHold)
#include "tst_killswitchhold.moc"
