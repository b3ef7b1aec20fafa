#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>

#include "tests/service/network/support/killswitchlab.h"
#include "platform/network/ownsocketmark.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/sandbox/ownresolverfile.h"
#include "tests/service/network/support/trafficprobe.h"
#include "tests/support/process/testprocess.h"

using trafficprobe::Kind;

// The kill switch of the running service judged by real packets: the service
// runs in the client namespace of the lab with its rules in the kernel, and
// every probe is traffic from there to the outside namespace, through the
// tunnel's link or over loopback.
class TestKillSwitchTraffic : public QObject
{
    Q_OBJECT

    // Held: a connection's block kept after its tunnel ended. Other: a row
    // left the service in a state of its own.
    enum class State { Off, Connected, Held, StrictFromStart, Other };

    KillSwitchLab lab;
    QString unavailable;
    QTemporaryDir resolverDir;
    static inline const QByteArray kUserResolvers = "nameserver 10.232.0.1\n";
    static inline const QString kResolverLink = QStringLiteral("kytun2");
    ServiceInstallation installation;
    ky::test::TestProcess service;
    State current = State::Off;

    // The client: one driver kept connected while the service runs, as the
    // window keeps its connection; the service takes a client's end for the
    // end of what it set up.
    ky::test::TestProcess client;

    bool clientConnected()
    {
        if (client.state() == QProcess::Running)
            return true;
        return installation.openDriver(client) && ServiceInstallation::ask(client, QStringLiteral("connect")).value("ok").toBool();
    }

    // Ends the client of a service that has gone: the next call opens another.
    void endClient()
    {
        if (client.state() == QProcess::NotRunning)
            return;
        client.closeWriteChannel();
        if (!client.waitForFinished(ServiceInstallation::kWaitMs)) {
            client.kill();
            client.waitForFinished(ServiceInstallation::kWaitMs);
        }
    }

    bool drive(const QStringList &commands)
    {
        if (!clientConnected())
            return false;
        bool ok = true;
        for (const QString &command : commands) {
            const QJsonObject reply = ServiceInstallation::ask(client, command);
            if (!reply.value("ok").toBool() || (reply.contains("result") && !reply.value("result").toBool())) {
                qWarning() << "refused:" << reply;
                ok = false;
            }
        }
        return ok;
    }

    // The answer of one call: "true", "false" or "no answer".
    QString answer(const QString &command)
    {
        if (!clientConnected())
            return QStringLiteral("no answer");
        const QJsonObject reply = ServiceInstallation::ask(client, command);
        if (!reply.value("ok").toBool())
            return QStringLiteral("no answer");
        return reply.value("result").toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }

    static QString base64(const QJsonObject &record)
    {
        return QString::fromLatin1(QJsonDocument(record).toJson(QJsonDocument::Compact).toBase64());
    }

    // A connection that leaves its site outside the tunnel: the peer, the
    // tunnel's resolver, and the allowed host as the one site.
    static QJsonObject allButSitesRecord()
    {
        return { { "vpnServer", KillSwitchLab::kPeer.toString() },
                 { "vpnGateway", KillSwitchLab::kTunnelResolver.toString() },
                 { "dns1", KillSwitchLab::kTunnelResolver.toString() },
                 { "splitTunnelType", 2 },
                 { "splitTunnelSites", QJsonArray { KillSwitchLab::kAllowedHost.toString() } },
                 { "killSwitchOption", "true" } };
    }

    bool startService()
    {
        if (service.state() != QProcess::NotRunning)
            return true;
        endClient();
        return installation.startService(service);
    }

    void stopService() { ServiceInstallation::stop(service); }

    void killService()
    {
        ::kill(pid_t(service.processId()), SIGKILL);
        service.waitForFinished(ServiceInstallation::kWaitMs);
    }

    // What a connection asks of the kill switch: the tunnel's link, the
    // peer with the tunnel's resolver, and a range that bypasses it. The
    // resolvers go to a link of the caller's own, the one the service makes
    // for its tun2socks (a stand-in that only holds it).
    QStringList connectCommands() const
    {
        const QJsonObject peer { { "vpnServer", KillSwitchLab::kPeer.toString() },
                                 { "vpnGateway", KillSwitchLab::kTunnelResolver.toString() },
                                 { "dns1", KillSwitchLab::kTunnelResolver.toString() },
                                 { "splitTunnelType", 0 },
                                 { "killSwitchOption", "true" } };
        return { QStringLiteral("tunnel %1").arg(kResolverLink),
                 QStringLiteral("updateResolvers %1 %2").arg(kResolverLink, KillSwitchLab::kTunnelResolver.toString()),
                 QStringLiteral("enableKillSwitch %1").arg(lab.tunnelIndex()),
                 QStringLiteral("enablePeerTraffic ")
                         + QString::fromLatin1(QJsonDocument(peer).toJson(QJsonDocument::Compact).toBase64()),
                 QStringLiteral("addKillSwitchAllowedRange ") + KillSwitchLab::kAllowedRange };
    }

    bool enter(State state)
    {
        if (state == current && service.state() == QProcess::Running)
            return true;
        // The tunnel ends without the user's disconnect: the block holds.
        const QStringList tunnelEnds { "restoreResolvers", "disableKillSwitch" };
        if (state == State::Held && current == State::Connected && service.state() == QProcess::Running) {
            if (!drive(tunnelEnds))
                return false;
            current = state;
            return true;
        }
        if (state == State::StrictFromStart) {
            // Stored by one run, applied by the next one's start.
            if (!startService() || !drive({ "refreshKillSwitch true" }))
                return false;
            stopService();
        } else if (service.state() == QProcess::Running) {
            if (!drive({ "releaseKillSwitch", "refreshKillSwitch false" }))
                return false;
        }
        if (!startService())
            return false;
        if ((state == State::Connected || state == State::Held) && !drive(connectCommands()))
            return false;
        if (state == State::Held && !drive(tunnelEnds))
            return false;
        current = state;
        return true;
    }


    // The service and its children get a resolver file of the test's own:
    // the test's mount namespace, with a file of its own on /etc/resolv.conf.
    QString ownResolverFile()
    {
        const QString own = resolverDir.filePath(QStringLiteral("resolv.conf"));
        if (QString error = ownresolverfile::place(own, kUserResolvers); !error.isEmpty())
            return error;
        installation.extraEnvironment.insert(QStringLiteral("KY_RESOLVER_STATE_DIR"), resolverDir.filePath("state"));
        installation.extraEnvironment.insert(QStringLiteral("KY_RESOLVER_TEST_FILE"), own);
        installation.extraEnvironment.insert(QStringLiteral("KY_INTERFACE_DNS_DIR"), resolverDir.filePath("store"));
        return {};
    }

    trafficprobe::Route routeTo(const QString &destination) const
    {
        trafficprobe::Route route { lab.clientNamespace(), lab.outsideNamespace(), KillSwitchLab::kOutside, {}, 0 };
        if (destination == "outside, the service's own socket")
            route.mark = corvel::ownSocketMark();
        else if (destination == "tunnel's peer")
            route.to = KillSwitchLab::kPeer;
        else if (destination == "allowed range")
            route.to = KillSwitchLab::kAllowedHost;
        else if (destination == "through the tunnel")
            route.to = KillSwitchLab::kTunnelResolver;
        else if (destination == "loopback")
            route = { lab.clientNamespace(), lab.clientNamespace(), QHostAddress::LocalHost, {}, 0 };
        else if (destination == "DHCP")
            route = { lab.clientNamespace(), lab.outsideNamespace(), QHostAddress::Broadcast, KillSwitchLab::kUplink, 0 };
        return route;
    }

    // What the kill switch promises in each state. The service's own
    // sockets pass only where the connection lets any socket pass.
    static bool expectedThrough(State state, const QString &destination)
    {
        if (destination == "loopback" || destination == "DHCP")
            return true;
        switch (state) {
        case State::Off: return true;
        case State::Connected: return destination != "outside" && destination != "outside, the service's own socket";
        case State::Held:
        case State::StrictFromStart:
        case State::Other: return false;
        }
        return false;
    }

    // What the machine forwards for a guest behind its NAT: everything while
    // nothing blocks; connected, only what goes through the tunnel (the
    // allowed range is a local network, but the guest's is not); under a
    // held block and in strict mode, nothing.
    static bool expectedForwarded(State state, const QString &destination)
    {
        switch (state) {
        case State::Off: return true;
        case State::Connected: return destination == "through the tunnel";
        case State::Held:
        case State::StrictFromStart:
        case State::Other: return false;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        unavailable = lab.setUp();
        if (unavailable.isEmpty() && ky::test::execute(QStringLiteral("nft"), { "list", "tables" }) != 0)
            unavailable = QStringLiteral("nft cannot list the namespace's tables");
        QVERIFY(installation.create());
        if (unavailable.isEmpty())
            unavailable = ownResolverFile();
        if (unavailable.isEmpty())
            unavailable = lab.addGuestBehindNat();
        // tun2socks only holds the link the service makes for it.
        QVERIFY(installation.addProgram(ky::test::buildPath("KY_STANDIN_PROGRAM"), QStringLiteral("tun2socks")));
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_MODE"), QStringLiteral("wait"));
        const QString records = installation.root.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(records) && QFile::setPermissions(records, QFile::Permissions(0x7777)));
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_RECORD_DIR"), records);
        // The real rules in the kernel of the lab's namespace, not a table file.
        installation.extraEnvironment.insert(QStringLiteral("KY_FILTER_TABLE_FILE"), QString());
        installation.extraEnvironment.insert(QStringLiteral("KY_FIREWALL_NETNS"), lab.clientNamespace());
    }

    void cleanupTestCase()
    {
        if (service.state() != QProcess::NotRunning)
            stopService();
        endClient();
    }

    void leakTable_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("kind");
        const QList<std::pair<State, const char *>> states { { State::Off, "off" },
                                                             { State::Connected, "on, connected" },
                                                             { State::StrictFromStart, "strict from start" } };
        const QStringList destinations { "outside", "tunnel's peer", "allowed range", "through the tunnel",
                                         "loopback", "outside, the service's own socket" };
        for (const auto &[state, stateName] : states) {
            for (const QString &destination : destinations) {
                for (const Kind kind : { Kind::Icmp, Kind::Tcp, Kind::Udp, Kind::Dns }) {
                    QTest::addRow("%s: %s to %s", stateName, qPrintable(trafficprobe::kindName(kind)),
                                  qPrintable(destination))
                            << int(state) << destination << int(kind);
                }
            }
            QTest::addRow("%s: DHCP", stateName) << int(state) << QStringLiteral("DHCP") << int(Kind::Dhcp);
        }
    }

    void leakTable()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(int, state);
        QFETCH(QString, destination);
        QFETCH(int, kind);
        QVERIFY(enter(State(state)));
        QString why;
        const bool through = trafficprobe::getsThrough(Kind(kind), routeTo(destination), &why);
        QVERIFY2(through == expectedThrough(State(state), destination),
                 qPrintable(through ? QStringLiteral("got through") : QStringLiteral("blocked: ") + why));
    }

    // A guest behind the machine's NAT (a container, a virtual machine)
    // sends real packets that the machine forwards: the kill switch judges
    // them as it does the machine's own, and under a held block or in strict
    // mode not one of them reaches the uplink.
    void forwardedTable_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("kind");
        const QList<std::pair<State, const char *>> states { { State::Off, "off" },
                                                             { State::Connected, "on, connected" },
                                                             { State::Held, "held after the tunnel ended" },
                                                             { State::StrictFromStart, "strict from start" } };
        for (const auto &[state, stateName] : states) {
            for (const char *destination : { "outside", "through the tunnel" }) {
                for (const Kind kind : { Kind::Icmp, Kind::Tcp, Kind::Udp, Kind::Dns }) {
                    QTest::addRow("%s: guest's %s to %s", stateName, qPrintable(trafficprobe::kindName(kind)), destination)
                            << int(state) << QString::fromLatin1(destination) << int(kind);
                }
            }
            QTest::addRow("%s: guest's TCP to allowed range", stateName)
                    << int(state) << QStringLiteral("allowed range") << int(Kind::Tcp);
        }
    }

    void forwardedTable()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(int, state);
        QFETCH(QString, destination);
        QFETCH(int, kind);
        QVERIFY(enter(State(state)));
        trafficprobe::Route route = routeTo(destination);
        route.fromNamespace = lab.guestNamespace();
        const qint64 before = lab.uplinkPackets();
        QVERIFY(before >= 0);
        QString why;
        const bool through = trafficprobe::getsThrough(Kind(kind), route, &why);
        QVERIFY2(through == expectedForwarded(State(state), destination),
                 qPrintable(through ? QStringLiteral("got through") : QStringLiteral("blocked: ") + why));
        if (State(state) == State::Held || State(state) == State::StrictFromStart)
            QCOMPARE(lab.uplinkPackets() - before, 0);
    }

    // All but the sites through the tunnel. The kill switch's request alone
    // starts from a clean table and blocks DNS outside the tunnel; in strict
    // mode the clean table is the strict block. The peer's record then blocks
    // the rest outside the tunnel but its server, its site and its DNS
    // server. A record whose sites add up to a whole family is refused and
    // the block stays.
    void allButSitesThroughTheTunnel_data()
    {
        QTest::addColumn<bool>("strict");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<bool>("outsideDns");
        QTest::addColumn<bool>("site");
        QTest::addColumn<bool>("peer");
        QTest::addColumn<bool>("tunnel");
        QTest::newRow("the kill switch alone") << false << "kill switch" << true << false << true << true << true;
        QTest::newRow("with the peer's record") << false << "peer" << false << false << true << true << true;
        QTest::newRow("strict, the kill switch alone") << true << "kill switch" << false << false << false << false << true;
        QTest::newRow("strict, with the peer's record") << true << "peer" << false << false << true << true << true;
        QTest::newRow("then a record of 256 sites of /8") << false << "everything" << false << false << true << true
                                                          << true;
    }

    void allButSitesThroughTheTunnel()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(bool, strict);
        QFETCH(QString, steps);
        QVERIFY(startService());
        current = State::Other;
        QVERIFY(drive({ "releaseKillSwitch", "refreshKillSwitch false" }));
        if (strict)
            QVERIFY(drive({ "refreshKillSwitch true" }));
        const QJsonObject record = allButSitesRecord();
        QCOMPARE(answer(QStringLiteral("enableKillSwitch %1 %2").arg(lab.tunnelIndex()).arg(base64(record))), "true");
        if (steps != "kill switch")
            QCOMPARE(answer("enablePeerTraffic " + base64(record)), "true");
        if (steps == "everything") {
            QJsonObject everything = record;
            QJsonArray sites;
            for (int network = 0; network < 256; ++network)
                sites.append(QStringLiteral("%1.0.0.0/8").arg(network));
            everything.insert("splitTunnelSites", sites);
            QCOMPARE(answer("enablePeerTraffic " + base64(everything)), "false");
        }

        QFETCH(bool, outside);
        QFETCH(bool, outsideDns);
        QFETCH(bool, site);
        QFETCH(bool, peer);
        QFETCH(bool, tunnel);
        const QList<std::tuple<QString, Kind, bool>> probes {
            { "outside", Kind::Tcp, outside },
            { "outside", Kind::Dns, outsideDns },
            { "allowed range", Kind::Tcp, site },
            { "tunnel's peer", Kind::Tcp, peer },
            { "through the tunnel", Kind::Tcp, tunnel },
        };
        for (const auto &[destination, kind, expected] : probes) {
            QString why;
            const bool through = trafficprobe::getsThrough(kind, routeTo(destination), &why);
            QVERIFY2(through == expected,
                     qPrintable(QStringLiteral("%1 to %2: %3")
                                        .arg(trafficprobe::kindName(kind), destination,
                                             through ? QStringLiteral("got through") : QStringLiteral("blocked: ") + why)));
        }
        QVERIFY(drive({ "releaseKillSwitch", "refreshKillSwitch false" }));
        QCOMPARE(lab.serviceTable(), QString());
    }

    // The user's disconnect leaves no rule behind and lets traffic flow.
    // Every other end of a connection (its tunnel's end, its client's end,
    // the service's stop, its kill and next start) holds the block, the
    // tunnel's exceptions gone, until the user's disconnect releases it; the
    // resolvers come back.
    void stopPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("disconnect") << "disconnect";
        QTest::newRow("the tunnel ended") << "tunnel ended";
        QTest::newRow("the client ended") << "client ended";
        QTest::newRow("service stop") << "stop";
        QTest::newRow("service killed, then started") << "kill";
    }

    void stopPaths()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(QString, path);
        QVERIFY(enter(State::Connected));
        QVERIFY(!lab.serviceTable().isEmpty());
        QCOMPARE(ownresolverfile::read().contains("nameserver 10.233.0.1\n"), true);
        const trafficprobe::Route outside = routeTo("outside");
        QVERIFY(!trafficprobe::getsThrough(Kind::Tcp, outside));

        if (path == "disconnect") {
            QVERIFY(drive({ "restoreResolvers", "disableKillSwitch", "releaseKillSwitch" }));
        } else {
            if (path == "tunnel ended") {
                QVERIFY(drive({ "restoreResolvers", "disableKillSwitch" }));
            } else if (path == "client ended") {
                // The service hears of it on its own: its table drops the
                // connection's exceptions once it has.
                endClient();
                QVERIFY2(QTest::qWaitFor([this] { return !lab.serviceTable().contains(KillSwitchLab::kAllowedRange); },
                                         ServiceInstallation::kWaitMs),
                         qPrintable(lab.serviceTable()));
                QVERIFY(drive({ "restoreResolvers" }));
            } else if (path == "stop") {
                stopService();
                QCOMPARE(service.exitCode(), 0);
            } else {
                killService();
                QVERIFY(ownresolverfile::read().contains("nameserver 10.233.0.1\n"));
            }
            QVERIFY2(!lab.serviceTable().isEmpty(), "the block is held");
            QVERIFY(!trafficprobe::getsThrough(Kind::Tcp, outside));
            QVERIFY(!trafficprobe::getsThrough(Kind::Dns, outside));
            // Nor do the connection's exceptions outlive its tunnel (a killed
            // service's rules stay as they were until its next start).
            if (path != "kill")
                QVERIFY(!trafficprobe::getsThrough(Kind::Tcp, routeTo("allowed range")));
            QVERIFY(startService());
            QVERIFY2(!lab.serviceTable().isEmpty(), "the next start keeps the block");
            QVERIFY(!trafficprobe::getsThrough(Kind::Tcp, outside));
            QVERIFY(!trafficprobe::getsThrough(Kind::Tcp, routeTo("allowed range")));
            QCOMPARE(answer("isKillSwitchHeld"), "true");
            QVERIFY(drive({ "releaseKillSwitch" }));
        }
        QCOMPARE(answer("isKillSwitchHeld"), "false");
        QCOMPARE(lab.serviceTable(), QString());
        QCOMPARE(ownresolverfile::read(), kUserResolvers);
        QString why;
        QVERIFY2(trafficprobe::getsThrough(Kind::Tcp, outside, &why), qPrintable(why));
        QVERIFY2(trafficprobe::getsThrough(Kind::Dns, outside, &why), qPrintable(why));
        current = State::Off;
    }

    // A killed service in strict mode: its block holds until the next start,
    // which replaces it with its own strict block.
    void strictBlockOutlivesAKilledService()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QVERIFY(enter(State::StrictFromStart));
        killService();
        const trafficprobe::Route outside = routeTo("outside");
        QVERIFY(!lab.serviceTable().isEmpty());
        QVERIFY(!trafficprobe::getsThrough(Kind::Tcp, outside));
        QVERIFY(startService());
        QVERIFY(!lab.serviceTable().isEmpty());
        QVERIFY(!trafficprobe::getsThrough(Kind::Tcp, outside));
        QVERIFY(drive({ "refreshKillSwitch false" }));
        QCOMPARE(lab.serviceTable(), QString());
        QVERIFY(trafficprobe::getsThrough(Kind::Tcp, outside));
        current = State::Off;
    }
};

QTEST_GUILESS_MAIN(TestKillSwitchTraffic)
#include "tst_killswitchtraffic.moc"
