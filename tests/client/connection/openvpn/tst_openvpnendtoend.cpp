#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTest>

#include <grp.h>
#include <unistd.h>

#include "common/core/errorcode.h"
#include "tests/doubles/platform/firewall/nftablesruleset.h"
#include "support/openvpnendtoendrig.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/endtoend/ownedtaptestbuild.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

constexpr int kConnectWaitMs = 60000;
constexpr int kDisconnectWaitMs = 30000;
// Shortened from the product's 30 s, yet long enough for the first connect
// on a loaded machine, since the same time-out also bounds it.
constexpr int kShortenedTimeoutMs = 10000;

const QString kSite = OpenVpnEndToEndRig::kSite;
const QString kResolver = OpenVpnEndToEndRig::kResolver;
// An address of the server namespace where no OpenVPN server listens: a
// connection to it is refused at once.
const QString kServerDown = QStringLiteral("10.231.0.11");

} // namespace

// A stored OpenVPN server connected through the client's connection path
// against the real service, in two network namespaces of the run's own. The
// service prepares the owned adapter with the tool's test build (a TUN link
// in the client namespace), starts OpenVPN through the wrapper beside it and
// lifts everything again on the way out; the client proves the tunnel in the
// namespace's own tables and probes nginx behind the server through it.
// Everything must be as it was once a connection is over.
class TestOpenVpnEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<OpenVpnEndToEndRig> rig;
    EndToEndNetwork *network = nullptr;
    ManagementSessionLab *lab = nullptr;
    NamespaceWebServices *web = nullptr;
    std::unique_ptr<ServiceInstallation> installation;
    QString unavailable;

    QString recordsFolder() const { return installation->root.filePath(QStringLiteral("records")); }
    QString dnsFolder() const { return installation->root.filePath(QStringLiteral("interface-dns")); }
    QString caFile() const { return installation->root.filePath(QStringLiteral("web-ca.pem")); }

    QStringList dnsStoreFiles() const { return QDir(dnsFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    QStringList lifecycleEvents() const { return openVpnLifecycleEvents(recordsFolder()); }

    // The client namespace's TUN links: the owned adapter's.
    QStringList tunLinks() const { return namespaceTunLinks(network->clientNamespace()).keys(); }

    // Everything of the client namespace a connection may change.
    QString resolverText() const { return rig->resolverText(); }

    QStringList cleanStateSnapshot() const
    {
        QStringList snapshot = network->clientSnapshot();
        for (const QString &file : dnsStoreFiles())
            snapshot << "dns " + file;
        snapshot << "resolv.conf " + resolverText();
        return snapshot;
    }

    // Starts the service and a driver that holds the server, then sends the
    // driver the extra commands; check QTest::currentTestFailed() afterwards.
    void begin(EndToEndRun &run, const QString &profile, int timeoutMs = 0, const QStringList &extra = {},
               const QString &hostName = EndToEndNetwork::kPeerAddress)
    {
        QDir(recordsFolder()).removeRecursively();
        run.begin(*installation, [this] { return cleanStateSnapshot(); },
                  OpenVpnEndToEndRig::driverCommands(
                      OpenVpnEndToEndRig::driverOptions(timeoutMs, caFile(), recordsFolder()),
                      OpenVpnEndToEndRig::storedServer(profile, hostName), extra));
    }

    // A provider's profile: its servers in connection blocks, tried in
    // order, the lab's server in the last one.
    QString providerProfile(const QStringList &firstServers) const
    {
        QString blocks;
        for (const QString &server : firstServers)
            blocks += "<connection>\n# backup below\r\n" + server + "\nnobind\n</connection>\n";
        blocks += "<connection>\nremote " + lab->listenAddress() + " 1194 udp\n</connection>\n";
        // After every server option at the top: OpenVPN ignores those
        // written after a block, and such a profile is refused.
        return lab->clientProfile(kResolver).remove("remote " + lab->listenAddress() + " 1194 udp\n") + blocks;
    }

    // The same servers as further "remote" lines at the top, which OpenVPN
    // tries in the order written.
    QString topLevelRemotesProfile(const QStringList &firstServers) const
    {
        const QString labServer = "remote " + lab->listenAddress() + " 1194 udp\n";
        return lab->clientProfile(kResolver).replace(labServer, firstServers.join('\n') + '\n' + labServer);
    }

    // The client namespace's routes over the tunnel's gateway, as
    // "destination device".
    QStringList routesOverTunnel() const
    {
        QStringList routes;
        for (const QJsonValue &route : namespaceIpJson(network->clientNamespace(), { "route" })) {
            const QJsonObject object = route.toObject();
            if (object.value("gateway") == ManagementSessionLab::tunnelGateway())
                routes << object.value("dst").toString() + " " + object.value("dev").toString();
        }
        routes.sort();
        return routes;
    }

    // The processes in the client namespace besides the service and the driver.
    QList<qint64> tunnelProcesses(const EndToEndRun &run) const
    {
        QList<qint64> pids = network->clientProcesses();
        pids.removeAll(run.service.processId());
        pids.removeAll(run.driver.processId());
        return pids;
    }

    // A process's resident memory in KiB; 0 once it is gone.
    static qint64 residentKiB(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return 0;
    }

    enum class Tunnel { Started, NeverStarted };

    // What must hold once a connection is over, whichever way it ended. A
    // tunnel that never started has no stop to confirm.
    void verifyCleanState(const EndToEndRun &run, Tunnel tunnel)
    {
        const auto lastEvent = [this] { return lifecycleEvents().value(lifecycleEvents().size() - 1); };
        QStringList now;
        // The service lifts the last of it once it confirmed the stop.
        (void)QTest::qWaitFor([&] {
            now = cleanStateSnapshot();
            return now == run.before && (tunnel == Tunnel::NeverStarted || lastEvent() == "cleanup-confirmed");
        }, ServiceInstallation::kWaitMs);
        if (tunnel == Tunnel::Started)
            QCOMPARE(lastEvent(), QStringLiteral("cleanup-confirmed"));
        QCOMPARE(tunLinks(), QStringList());
        QCOMPARE(now, run.before);
        const std::optional<NftablesRuleset> filters = readRulesetFile(installation->filterTablePath());
        QVERIFY(filters);
        QVERIFY(filters->isEmpty());
    }

    // A connection that ended without the user's disconnect leaves the kill
    // switch's block held; the user's disconnect then lifts it.
    void releaseTheHeldBlock(EndToEndRun &run)
    {
        const std::optional<NftablesRuleset> held = readRulesetFile(installation->filterTablePath());
        QVERIFY(held);
        QVERIFY2(!held->isEmpty(), "the block is held until the user disconnects");
        const QJsonObject released = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-disconnect 20000"), 25000);
        QVERIFY2(released.value("ok").toBool(), qPrintable(compactJson(released)));
    }

    // Ends the driver, checks that nothing of the connection is left, then
    // ends the service as the system does and checks its exit.
    void end(EndToEndRun &run, Tunnel tunnel = Tunnel::Started)
    {
        run.endDriver();
        verifyCleanState(run, tunnel);
        QCOMPARE(network->clientProcesses(), QList<qint64> { run.service.processId() });
        run.stopService();
    }

    QString startFixture()
    {
        rig = std::make_unique<OpenVpnEndToEndRig>();
        if (QString error = rig->start(); !error.isEmpty())
            return error;
        network = &rig->network;
        lab = &rig->server;
        web = rig->web.get();

        installation = std::make_unique<ServiceInstallation>();
        if (QString error = createOpenVpnInstallation(*installation, ky::test::buildPath("KY_OPENVPN_WRAPPER"),
                                                      ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"));
            !error.isEmpty())
            return error;
        if (QString error = rig->writeCaFile(caFile()); !error.isEmpty())
            return error;
        rig->placeInClientNamespace(*installation, installation->root.filePath("resolver-state"));
        installation->extraEnvironment.insert("KY_INTERFACE_DNS_DIR", dnsFolder());
        QDir().mkpath(dnsFolder());
        return lab->addServedAddresses({ kServerDown });
    }

private slots:
    void initTestCase()
    {
        unavailable = EndToEndNetwork::unavailableReason();
        if (unavailable.isEmpty())
            unavailable = OpenVpnEndToEndRig::unavailableReason();
        if (unavailable.isEmpty())
            unavailable = startFixture();
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    void cleanupTestCase()
    {
        installation.reset();
        web = nullptr;
        lab = nullptr;
        network = nullptr;
        rig.reset();
    }

    // Connected only after the namespace's tables prove the tunnel and the
    // probe passed through it; Disconnect leaves the namespace as it was.
    void connectsThroughTheTunnelAndLeavesNothingBehind()
    {
        EndToEndRun run;
        begin(run, lab->clientProfile(kResolver));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("ok").toBool(), qPrintable(compactJson(connected)));
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        QCOMPARE(driverStateNames(connected).count(QStringLiteral("Connected")), 1);

        // Connected came only after the proof, the routing and the probe, in this order.
        const QStringList expected { "management-connected", "windows-proof-ready", "routing-prepared",
                                     "reachability-probe-start", "reachability-probe-passed" };
        QStringList inOrder;
        for (const QString &event : lifecycleEvents()) {
            if (expected.contains(event) && !inOrder.contains(event))
                inOrder << event;
        }
        QCOMPARE(inOrder, expected);

        // The probe's requests came from the tunnel address with the product's user agent.
        const QString log = web->accessLog();
        QVERIFY2(log.contains(ManagementSessionLab::firstTunnelClient() + " \"KestrelYard/Windows-System-Tunnel\""),
                 qPrintable(log));

        // The half-default routes are OpenVPN's, on the owned link.
        const QStringList owned = tunLinks();
        QCOMPARE(owned.size(), 1);
        QStringList halves;
        for (const QJsonValue &route : namespaceIpJson(network->clientNamespace(), { "route" })) {
            const QJsonObject object = route.toObject();
            if (object.value("dst") == "0.0.0.0/1" || object.value("dst") == "128.0.0.0/1")
                halves << object.value("dst").toString() + " " + object.value("gateway").toString() + " "
                                + object.value("dev").toString();
        }
        halves.sort();
        QCOMPARE(halves, QStringList({ "0.0.0.0/1 " + ManagementSessionLab::tunnelGateway() + " " + owned.first(),
                                       "128.0.0.0/1 " + ManagementSessionLab::tunnelGateway() + " " + owned.first() }));
        const QList<qint64> openvpn = tunnelProcesses(run);
        QCOMPARE(openvpn.size(), 1);

        // The tunnel's resolver is the namespace's while connected; the
        // uplink's comes back with the disconnect (verifyCleanState).
        QVERIFY2(resolverText().contains("nameserver " + kResolver + "\n"), qPrintable(resolverText()));
        QVERIFY(!resolverText().contains(EndToEndNetwork::kServerAddress));

        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QVERIFY2(disconnected.value("ok").toBool(), qPrintable(compactJson(disconnected)));
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        QVERIFY(processGone(openvpn.first()));
        end(run);
    }

    // The management channel is the OpenVPN's the service started, however
    // early someone else comes: held behind a gate, OpenVPN starts only once
    // another local user has tried the channel's socket (the runtime folder
    // keeps them out) and a program of the driver's own user has connected
    // to it first (cut off before a byte); then OpenVPN connects, is let
    // in, and the attempt reaches Connected.
    void squatterOnTheManagementChannelIsRefused()
    {
        const QString program = installation->folder + QStringLiteral("/openvpn");
        const QString wrapper = program + QStringLiteral("-wrapper");
        const QString gate = installation->root.filePath(QStringLiteral("openvpn-gate"));
        QVERIFY(QFile::rename(program, wrapper));
        const auto restore = qScopeGuard([&] {
            QFile::remove(program);
            QFile::rename(wrapper, program);
            QFile::remove(gate);
        });
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // exec keeps the process the service started, as the wrapper does.
        script.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.05; done\nexec '%2' \"$@\"\n")
                             .arg(gate, wrapper)
                             .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));

        EndToEndRun run;
        begin(run, lab->clientProfile(kResolver));
        if (QTest::currentTestFailed())
            return;
        run.driver.write(QStringLiteral("vpn-connect %1\n").arg(kConnectWaitMs).toUtf8());

        // The channel's socket, in the driver's runtime folder.
        const QDir folder(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kestrelyard"));
        const QString prefix = QStringLiteral("openvpn-%1-").arg(run.driver.processId());
        QString socketPath;
        QVERIFY(QTest::qWaitFor([&] {
            const QStringList sockets = folder.entryList({ prefix + u'*' }, QDir::System);
            socketPath = sockets.isEmpty() ? QString() : folder.filePath(sockets.first());
            return !socketPath.isEmpty();
        }, kConnectWaitMs));

        ky::test::TestProcess otherUser;
        ky::test::dieWithTest(otherUser, [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        });
        otherUser.start(QStringLiteral("socat"), { "-u", "UNIX-CONNECT:" + socketPath, "STDOUT" });
        QVERIFY(otherUser.waitForFinished(ServiceInstallation::kWaitMs));
        QVERIFY(otherUser.exitCode() != 0);
        QVERIFY2(otherUser.readAllStandardError().contains("Permission denied"), "the other user reached the socket");

        QLocalSocket squatter;
        squatter.connectToServer(socketPath);
        QVERIFY(squatter.waitForConnected(ServiceInstallation::kWaitMs));
        QFile opened(gate);
        QVERIFY(opened.open(QIODevice::WriteOnly));
        opened.close();

        const QJsonObject connected = ServiceInstallation::awaitReply(run.driver, kConnectWaitMs + 5000);
        QVERIFY2(connected.value("ok").toBool(), qPrintable(compactJson(connected)));
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        QVERIFY(lifecycleEvents().contains(QStringLiteral("management-connected")));
        QTRY_COMPARE(squatter.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(squatter.readAll(), QByteArray());
        // Once OpenVPN is in, the socket is gone.
        QVERIFY(!QFileInfo::exists(socketPath));

        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        end(run);
    }

    // Only one site through the tunnel: the profile reaches the service as
    // it runs it, and once connected OpenVPN's half-default routes give way
    // to the site's route over the tunnel; nothing of it stays behind.
    void onlyTheseSitesThroughTheTunnel()
    {
        EndToEndRun run;
        begin(run, lab->clientProfile(kResolver), 0, { "split-sites " + kSite });
        if (QTest::currentTestFailed())
            return;

        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("ok").toBool(), qPrintable(compactJson(connected)));
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        const QStringList owned = tunLinks();
        QCOMPARE(owned.size(), 1);
        QStringList routes;
        const bool split = QTest::qWaitFor([&] {
            routes = routesOverTunnel();
            return routes.contains(kSite + " " + owned.first()) && !routes.contains("0.0.0.0/1 " + owned.first())
                && !routes.contains("128.0.0.0/1 " + owned.first());
        }, ServiceInstallation::kWaitMs);
        QVERIFY2(split, qPrintable(routes.join(", ")));

        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        end(run);
    }

    // The profile's first server does not answer (nothing listens on its
    // port): OpenVPN goes on to the next server, in a connection block or on
    // the next "remote" line at the top, and connects there, also with the
    // kill switch on (OpenVPN's socket carries the service's mark). The
    // record is named by the first server, as the import names it.
    void connectsThroughTheNextServer_data()
    {
        QTest::addColumn<QStringList>("firstServers");
        QTest::addColumn<bool>("inBlocks");
        QTest::addColumn<QString>("killSwitch");
        const QString down = "remote " + kServerDown + " 1194 tcp-client";
        QTest::newRow("first server down") << QStringList { down } << true << "off";
        QTest::newRow("first server down, kill switch on") << QStringList { down } << true << "on";
        QTest::newRow("two servers down, one a name")
            << QStringList { down, "remote direct.ovpn.test 1195 tcp-client" } << true << "on";
        QTest::newRow("a second server at the top") << QStringList { down } << false << "off";
        QTest::newRow("servers at the top, one a name, kill switch on")
            << QStringList { down, "remote direct.ovpn.test 1195 tcp-client" } << false << "on";
    }
    void connectsThroughTheNextServer()
    {
        QFETCH(QStringList, firstServers);
        QFETCH(bool, inBlocks);
        QFETCH(QString, killSwitch);
        EndToEndRun run;
        const QString profile = inBlocks ? providerProfile(firstServers) : topLevelRemotesProfile(firstServers);
        begin(run, profile, 0, { "kill-switch " + killSwitch }, firstServers.first().section(QLatin1Char(' '), 1, 1));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("ok").toBool(), qPrintable(compactJson(connected)));
        QVERIFY2(connected.value("state").toString() == QStringLiteral("Connected"),
                 qPrintable(compactJson(connected) + " " + lifecycleEvents().join(' ')));
        QVERIFY(lifecycleEvents().contains(QStringLiteral("reachability-probe-passed")));
        QVERIFY2(web->accessLog().contains(ManagementSessionLab::firstTunnelClient() + " \""),
                 qPrintable(web->accessLog()));

        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        end(run);
    }

    // Profiles the launch refuses: an error before OpenVPN ever starts, and
    // the adapter prepared for it is released again.
    void refusedProfileNeverStartsOpenVpn_data()
    {
        QTest::addColumn<QString>("profile");
        if (!lab)
            return;
        QTest::newRow("loopback DNS server") << lab->clientProfile(QStringLiteral("127.0.0.1"));
        QTest::newRow("a directive more") << lab->clientProfile(kResolver).replace("verb 0\n", "verb 0\nmute 20\n");
        // OpenVPN reads a connection block's lines as options of that server.
        QTest::newRow("a script in a connection block")
            << providerProfile({ "remote " + kServerDown + " 1194 udp\nup /bin/sh" });
        // The tunnel's transport could not stand the block of IPv6 outside it.
        QTest::newRow("an IPv6 server in a connection block")
            << providerProfile({ "remote fd00:231::10 1194 udp6" });
        QTest::newRow("an IPv6 server at the top") << topLevelRemotesProfile({ "remote fd00:231::10 1194 udp6" });
    }
    void refusedProfileNeverStartsOpenVpn()
    {
        QFETCH(QString, profile);
        EndToEndRun run;
        begin(run, profile);
        if (QTest::currentTestFailed())
            return;

        // Refused before anything starts, with an error of its own.
        const QJsonObject failed = run.connect(kConnectWaitMs);
        QCOMPARE(failed.value("refused").toInt(), int(ErrorCode::OpenVpnProfileNotSupported));
        QVERIFY(!driverStateNames(failed).contains(QStringLiteral("Connected")));
        QCOMPARE(failed.value("errors").toArray(), QJsonArray {});
        QVERIFY(!lifecycleEvents().contains(QStringLiteral("process-start-issued")));
        QCOMPARE(tunnelProcesses(run), QList<qint64>());
        end(run, Tunnel::NeverStarted);
    }

    // The server gone mid-session: OpenVPN's keepalive restarts the
    // connection, the client shows Reconnecting, and when no tunnel comes
    // back within the (shortened) time-out the stop is confirmed.
    void serverGoneMidSessionTimesOut()
    {
        EndToEndRun run;
        begin(run, lab->clientProfile(kResolver), kShortenedTimeoutMs);
        if (QTest::currentTestFailed())
            return;
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        const QList<qint64> openvpn = tunnelProcesses(run);

        lab->stopServer();
        const QJsonObject reconnecting =
            ServiceInstallation::ask(run.driver, QStringLiteral("vpn-wait 30000 Reconnecting"), 35000);
        QVERIFY2(reconnecting.value("ok").toBool(), qPrintable(compactJson(reconnecting)));
        const QJsonObject ended =
            ServiceInstallation::ask(run.driver, QStringLiteral("vpn-wait 20000 Disconnected Error"), 25000);
        QVERIFY2(ended.value("ok").toBool(), qPrintable(compactJson(ended)));
        for (const qint64 pid : openvpn)
            QVERIFY(QTest::qWaitFor([pid] { return processGone(pid); }, ServiceInstallation::kWaitMs));
        releaseTheHeldBlock(run);
        end(run);
        // The next test connects again.
        const QString error = lab->startTunnelServer();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The owned adapter's link vanishes under a connected OpenVPN, which
    // then fails to read it in a loop and writes each failure: the loop
    // ends (the service ends a child whose link is gone, unless the client
    // reconnected first), the service's memory stays near what it was, and
    // the client's connection ends or connects anew; its disconnect leaves
    // nothing behind.
    void ownedLinkGoneEndsOpenVpn()
    {
        EndToEndRun run;
        begin(run, lab->clientProfile(kResolver));
        if (QTest::currentTestFailed())
            return;
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        const QList<qint64> openvpn = tunnelProcesses(run);
        QCOMPARE(openvpn.size(), 1);
        const QStringList owned = tunLinks();
        QCOMPARE(owned.size(), 1);
        const qint64 atRest = residentKiB(run.service.processId());
        QVERIFY(atRest > 0);

        QVERIFY(network->runInClient(QStringLiteral("ip"), { "link", "delete", owned.first() },
                                     QProcessEnvironment::systemEnvironment(), {}, ServiceInstallation::kWaitMs));
        QVERIFY2(QTest::qWaitFor([&] { return processGone(openvpn.first()); }, ServiceInstallation::kWaitMs),
                 qPrintable(QStringLiteral("OpenVPN still runs; the service holds %1 KiB more")
                                .arg(residentKiB(run.service.processId()) - atRest)));
        const qint64 grown = residentKiB(run.service.processId()) - atRest;
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("the service grew by %1 KiB").arg(grown)));

        const QJsonObject noticed =
            ServiceInstallation::ask(run.driver, QStringLiteral("vpn-wait 30000 Disconnected Error Reconnecting"), 35000);
        QVERIFY2(noticed.value("ok").toBool(), qPrintable(compactJson(noticed)));
        const QJsonObject disconnected = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-disconnect 30000"), 35000);
        QVERIFY2(disconnected.value("ok").toBool(), qPrintable(compactJson(disconnected)));
        end(run);
    }

    // Last: the web side stays down from here on. The tunnel stands but
    // carries nothing the probe can reach: 805 and never Connected.
    void unreachableWebGives805()
    {
        web->stopWeb();
        EndToEndRun run;
        begin(run, lab->clientProfile(kResolver));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject failed = run.connect(kConnectWaitMs);
        QVERIFY2(failed.value("ok").toBool(), qPrintable(compactJson(failed)));
        QCOMPARE(failed.value("state").toString(), QStringLiteral("Error"));
        QVERIFY(!driverStateNames(failed).contains(QStringLiteral("Connected")));
        QCOMPARE(failed.value("lastError").toInt(), 805);
        QVERIFY(lifecycleEvents().contains(QStringLiteral("reachability-probe-failed")));
        releaseTheHeldBlock(run);
        end(run);
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnEndToEnd)
#include "tst_openvpnendtoend.moc"
