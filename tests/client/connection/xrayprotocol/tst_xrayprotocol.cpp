/*
 * Drives an XrayProtocol from start to stop and checks what it asks of a recording service, which
 * states it reports and which records it leaves on disk. A typical test builds the protocol from
 * the rig, waits until tun2socks has been asked to start, plays tun2socks by queuing output and
 * emitting process signals, and then waits for Connected or Error. The service is shared by the
 * whole run, while the rig, which stands in for interfaces, routes, the probe and the liveness
 * timer, is rebuilt before each test. Signals and answers cross real sockets, so results that
 * arrive later are awaited with the QTRY macros, while results of stop() are checked as soon as it
 * returns.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "client/connection/xrayprotocol/xrayprotocol.h"
#include "common/enginedocument/engineconfig.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_source.h"
#include "tools/tun2socks/tun2socksarguments.h"
#include "xrayprotocolrig.h"

using namespace corvel;
using namespace corvel::ipctest;

namespace {

// The line that makes the protocol go on from launching tun2socks to setting up the tunnel. It
// must end in a newline and come whole on one stream; readinessTornAcrossStreamsDoesNotCount cuts
// it after 12 bytes, at "[STACK] tun:".
const QByteArray kReadyLine = "[STACK] tun://tun2 <-> socks5://127.0.0.1:10808\n";

// The key itself is removed, which is a different case from a list that is there but names no
// VLESS server, as in freedomOnlyConfig.
QJsonObject configWithoutOutbounds()
{
    QJsonObject config = plainConfig();
    config.remove("outbounds");
    return config;
}

// Here the key stays and its list is empty, so the refusal has to come from finding no SOCKS entry
// and not from a missing key.
QJsonObject configWithoutSocksInbound()
{
    QJsonObject config = plainConfig();
    config.insert("inbounds", QJsonArray());
    return config;
}

QJsonObject freedomOnlyConfig()
{
    return plainConfig({ QJsonObject { { "protocol", "freedom" }, { "tag", "direct" } } });
}

// Each comparison adds 0 or 1, so the result is how often Connected was announced. Tests compare
// it with 1 to catch a connection that drops and comes back, and with 0 to show that a failed
// start never passed through Connected.
int connectedCount(const QSignalSpy &spy)
{
    int count = 0;
    for (const QList<QVariant> &arguments : spy)
        count += arguments.at(0).value<Vpn::ConnectionState>() == Vpn::Connected;
    return count;
}

} // namespace

// The Xray protocol's start, tunnel set-up, staged stop and supervision of
// tun2socks, against the recording service over the real local sockets.
class TestXrayProtocol : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Lives from initTestCase to cleanupTestCase, so its socket is opened once and its state
    // carries over from test to test unless it is reset.
    std::unique_ptr<RecordingIpcService> m_service;
    // Replaced in init(). Protocols made from it are local to a test function and are gone before
    // the next rig takes its place.
    std::unique_ptr<XrayProtocolRig> m_rig;

    // Names in the order the service received them. Tests compare the whole list, so an extra,
    // missing or swapped call fails just as a wrong one does.
    QStringList callNames() const
    {
        QStringList names;
        for (const RecordedIpcCall &call : m_service->calls())
            names << QString::fromLatin1(call.name());
        return names;
    }
    // Gives an empty record when the call never came, so that a test fails on a comparison of
    // arguments instead of reading the first element of an empty list. Callers take arguments with
    // value(), which is equally tolerant of a missing index.
    RecordedIpcCall firstCall(const QByteArray &name) const
    {
        const QList<RecordedIpcCall> calls = m_service->calls(name);
        return calls.isEmpty() ? RecordedIpcCall() : calls.first();
    }
    // The newest process, so after a relaunch output and exits are played on the current launch
    // and not on the one that ended. It is 0 while no process has been created.
    int lastProcess() const { return m_service->processes().isEmpty() ? 0 : m_service->processes().last(); }

    // tun2socks writes these bytes on one stream of the current launch.
    void writeOutput(const QByteArray &bytes, int stream)
    {
        const bool error = stream == Tun2SocksOutputScanner::StandardError;
        // The bytes are queued before the signal goes out. The ready signal carries no data; the
        // protocol answers it by calling the matching readAll slot, and that call has to find them
        // waiting.
        m_service->queueAnswer(error ? "readAllStandardError" : "readAllStandardOutput", IpcAnswer::value(bytes));
        QVERIFY(m_service->emitOnProcess(lastProcess(), [error](IpcProcessInterfaceSource &source) {
            if (error)
                emit source.readyReadStandardError();
            else
                emit source.readyReadStandardOutput();
        }));
    }
    // The numbers are running totals and not amounts since the last line, so callers must pass
    // values that grow. The newline matters, as a line counts only once it is complete.
    static QByteArray countLine(quint64 sent, quint64 received)
    {
        return QStringLiteral("time=\"2026-01-01T00:00:00Z\" level=info msg=\"[COUNT] sent=%1 received=%2\"\n")
            .arg(sent)
            .arg(received)
            .toLatin1();
    }
    // tun2socks reports the bytes it carried so far.
    void writeCounts(quint64 sent, quint64 received)
    {
        writeOutput(countLine(sent, received), Tun2SocksOutputScanner::StandardOutput);
    }
    void exitTun2Socks(const QByteArray &lastErrorOutput, int exitCode = 1)
    {
        // The text is queued without a ready signal, so the protocol learns of it only by reading
        // standard error itself when the process finishes. An empty argument queues nothing, which
        // leaves the verdict to output that was read earlier.
        if (!lastErrorOutput.isEmpty())
            m_service->queueAnswer("readAllStandardError", IpcAnswer::value(lastErrorOutput));
        QVERIFY(m_service->emitOnProcess(lastProcess(), [exitCode](IpcProcessInterfaceSource &source) {
            emit source.finished(exitCode, QProcess::NormalExit);
        }));
    }
    // Starts and lets tun2socks report its stack; the protocol then sets up
    // the tunnel and probes.
    void startUntilStackReady(XrayProtocol &protocol)
    {
        // NoError means only that the start is under way; the process is created and launched by
        // later exchanges with the service.
        QCOMPARE(protocol.start(), ErrorCode::NoError);
        // Output may be played only after the launch was requested, since writeOutput needs a
        // process to emit on.
        QTRY_VERIFY(!m_service->calls("start").isEmpty());
        writeOutput(kReadyLine, Tun2SocksOutputScanner::StandardOutput);
    }

private slots:
    void initTestCase()
    {
        // Signal spies store arguments as QVariant, so both enum types have to be known to the
        // meta-type system before a spy is created.
        qRegisterMetaType<Vpn::ConnectionState>();
        qRegisterMetaType<ErrorCode>();
        QVERIFY(m_tmp.isValid());
        // On Unix, Qt places local sockets with relative names under the temporary directory,
        // which it takes from TMPDIR. The variable is therefore set before the service listens and
        // before a client connects.
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        IpcClient::setWaits({ 1000, 3000, 3000 });
        m_service = std::make_unique<RecordingIpcService>();
        QVERIFY(m_service->listen());
    }
    // Qt Test runs this before each test function and again before each data row, so a row never
    // sees the interfaces, routes or records of the row before.
    void init()
    {
        m_rig = std::make_unique<XrayProtocolRig>();
        m_rig->service = m_service.get();
        // Only the recorded calls are cleared here. A test that changes a standing answer or
        // installs a call observer puts it back itself, as the tests for the unconfirmed stop and
        // for the release during a wait do.
        m_service->clearCalls();
    }
    void cleanupTestCase() { m_service.reset(); }

    void startAsksTheServiceInOrder_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QStringList>("setUp");
        QTest::addColumn<int>("resolvers");
        // The set-up calls in the order they must arrive. The rows below vary only whether the
        // kill switch call is among them and how many resolvers are passed.
        const QStringList all { "createTun", "updateResolvers", "enableKillSwitch", "routeAddList",
                                "StopRoutingIpv6", "enablePeerTraffic", "flushDns" };
        QTest::newRow("all traffic, kill switch") << QJsonObject() << all << 2;
        QStringList withoutKillSwitch = all;
        withoutKillSwitch.removeAll("enableKillSwitch");
        // The option is read as text: the string "false" turns the kill switch off, and the next
        // row shows that a JSON boolean true does not turn it on.
        QTest::newRow("kill switch false") << QJsonObject { { "killSwitchOption", "false" } } << withoutKillSwitch << 2;
        QTest::newRow("kill switch as JSON true reads as off")
            << QJsonObject { { "killSwitchOption", true } } << withoutKillSwitch << 2;
        // Splitting by site leaves the sequence of calls as it is; only the routes passed to
        // routeAddList differ, which the test body checks separately.
        QTest::newRow("site split") << QJsonObject { { "splitTunnelType", 1 } } << all << 2;
        QTest::newRow("own DNS gives one resolver") << QJsonObject { { "dns1", "172.29.172.254" } } << all << 1;
        QTest::newRow("no second DNS server gives one resolver") << QJsonObject { { "dns2", "" } } << all << 1;
    }
    void startAsksTheServiceInOrder()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QStringList, setUp);
        QFETCH(int, resolvers);
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig(), extra));
        QSignalSpy states(protocol.get(), &VpnProtocol::connectionStateChanged);
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        QCOMPARE(connectedCount(states), 1);

        // The server is let through the kill switch before the core dials it.
        QStringList expected { "createPrivilegedProcess", "addKillSwitchAllowedRange", "xrayStart", "setProgram",
                               "setArguments", "start", "readAllStandardOutput" };
        // The fixed part ends with the read that fetches the ready line, so no set-up call may
        // come before tun2socks has reported its stack. As the whole list is compared, it also
        // shows that nothing is asked of the service after flushDns.
        expected += setUp;
        QCOMPARE(callNames(), expected);
        QCOMPARE(firstCall("setProgram").arguments, QVariantList { 3 });
        const QStringList arguments = firstCall("setArguments").arguments.value(0).toStringList();
        QCOMPARE(arguments.size(), 4);
        QCOMPARE(arguments.mid(0, 3), QStringList({ "-device", "tun://tun2", "-proxy" }));
        // User, password and port are taken from the protocol and not written out here, so the
        // check ties the command line to the same account that the probe is compared with further
        // down.
        QCOMPARE(arguments.at(3), QStringLiteral("socks5://%1:%2@127.0.0.1:%3")
                                      .arg(protocol->socksUser(), protocol->socksPassword())
                                      .arg(protocol->socksPort()));
        QCOMPARE(firstCall("createTun").arguments, QVariantList({ "tun2", "10.33.0.2" }));
        QCOMPARE(firstCall("updateResolvers").arguments.value(1).value<QList<QHostAddress>>().size(), resolvers);
        const QStringList routes = firstCall("routeAddList").arguments.value(1).toStringList();
        // A missing key reads as 0, so each row except "site split" takes the first branch.
        if (extra.value("splitTunnelType").toInt() == 0) {
            QCOMPARE(routes.size(), 8);
            QCOMPARE(routes.last(), QStringLiteral("128.0.0.0/1"));
        } else {
            // Only the resolvers, so that the check's look-ups go through the tunnel.
            QCOMPARE(routes, QStringList({ "9.9.9.9", "149.112.112.112" }));
        }
        const QJsonObject peer = firstCall("enablePeerTraffic").arguments.value(0).toJsonObject();
        // The two indexes must not be swapped: traffic to the server leaves by the uplink, while
        // the other index names the tunnel adapter.
        QCOMPARE(peer.value("inetAdapterIndex").toInt(), XrayProtocolRig::kUplinkIndex);
        QCOMPARE(peer.value("vpnAdapterIndex").toInt(), XrayProtocolRig::kTunnelIndex);
        QCOMPARE(peer.value("vpnGateway").toString(), QStringLiteral("10.33.0.2"));
        QCOMPARE(peer.value("vpnServer").toString(), QStringLiteral("203.0.113.7"));

        // The account the probe uses is the one the core's inbound was given.
        QCOMPARE(m_rig->probeRequests.size(), 1);
        QCOMPARE(m_rig->probeRequests.first().socksUser, protocol->socksUser());
        QCOMPARE(m_rig->probeRequests.first().socksPort, protocol->socksPort());
        QCOMPARE(m_rig->phases().last(), QStringLiteral("connected"));
        // Failing starts leave their phases in this file, as the failure tests read them from it,
        // so a start that succeeds must not create it.
        QVERIFY(!QFile::exists(m_rig->records.filePath("ky-startup-last-failure.json")));
    }

    // The check's connections leave from the tunnel's address and count only
    // when that route goes into the tunnel; its look-ups leave from no
    // address of their own and count only when the plain route does.
    void theCheckCountsOnlyRoutesIntoTheTunnel()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig(), { { "splitTunnelType", 1 } }));
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        QCOMPARE(m_rig->probeRequests.size(), 1);
        // The predicate is kept and asked again after the rig's routes have changed, so it has to
        // look the route up at each call. An answer remembered from the start would fail the last
        // two checks.
        const auto routed = m_rig->probeRequests.first().routePredicate;
        QCOMPARE(m_rig->probeRequests.first().tunnelAddress, QHostAddress(QStringLiteral("10.33.0.2")));
        const QHostAddress site(QStringLiteral("198.51.100.80"));
        const QHostAddress resolver(QStringLiteral("9.9.9.9"));
        // At this point the route from the tunnel's address leads into the tunnel and the plain
        // route does not, so the same predicate accepts the site and refuses the resolver.
        QVERIFY(routed(site));
        QVERIFY(!routed(resolver));
        // Only the plain route moves, and the resolver is now accepted. The change further down
        // moves only the route from the tunnel's address, which shows that each kind of
        // destination depends on its own route.
        m_rig->bestRouteIndex = XrayProtocolRig::kTunnelIndex;
        QVERIFY(routed(resolver));
        m_rig->bestRouteFromTunnelIndex = XrayProtocolRig::kUplinkIndex;
        QVERIFY(!routed(site));
    }

    // With another tunnel underneath, the upper half of the address space is routed as two /2
    // networks instead of one /1.
    void underlayAddsNineRoutes()
    {
        SmartUnderlayContext context { "tap0", "eth0", 21, XrayProtocolRig::kUplinkIndex, "10.8.0.6",
                                       "192.168.1.10", "198.51.100.20", 1194 };
        m_rig->interfaces.append({ 21, "tap0", true, { "10.8.0.6" } });
        XrayProtocol protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()), context);
        protocol.setOptions(m_rig->options());
        startUntilStackReady(protocol);
        QTRY_COMPARE(protocol.connectionState(), Vpn::Connected);
        const QStringList routes = firstCall("routeAddList").arguments.value(1).toStringList();
        QCOMPARE(routes.size(), 9);
        QCOMPARE(routes.mid(7), QStringList({ "128.0.0.0/2", "192.0.0.0/2" }));
        QVERIFY(!routes.contains("128.0.0.0/1"));
        QCOMPARE(protocol.peerAddress(), QStringLiteral("198.51.100.20"));
        // Its server is the OpenVPN half's, which watches it itself.
        QVERIFY(!protocol.isWatchingServer());
    }

    void failingStepStopsEverything_data()
    {
        // A row fails the start in one of two ways: slot and answer make one service call report
        // failure, or scene changes what the rig shows of the system while the service goes on
        // agreeing. The phase is the one the failure must be recorded under.
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("phase");
        QTest::newRow("createTun") << QByteArray("createTun") << QVariant(false) << "" << "adapter_failed";
        QTest::newRow("two tun2 links") << QByteArray() << QVariant() << "two tun2" << "adapter_failed";
        QTest::newRow("tun2 without its address") << QByteArray() << QVariant() << "no address" << "adapter_failed";
        QTest::newRow("server routed through tun2") << QByteArray() << QVariant() << "route via tun2"
                                                    << "peer_routes_failed";
        QTest::newRow("updateResolvers") << QByteArray("updateResolvers") << QVariant(false) << "" << "dns_failed";
        QTest::newRow("enableKillSwitch") << QByteArray("enableKillSwitch") << QVariant(false) << ""
                                          << "traffic_guard_failed";
        // The slot answers with the number of routes it added. Eight are asked for, so 7 means
        // that one is missing, and a partial success has to count as a failure.
        QTest::newRow("routeAddList short") << QByteArray("routeAddList") << QVariant(7) << "" << "ipv4_routes_failed";
        QTest::newRow("StopRoutingIpv6") << QByteArray("StopRoutingIpv6") << QVariant(false) << ""
                                         << "ipv6_guard_failed";
        QTest::newRow("enablePeerTraffic") << QByteArray("enablePeerTraffic") << QVariant(false) << ""
                                           << "peer_routes_failed";
        QTest::newRow("flushDns") << QByteArray("flushDns") << QVariant(false) << "" << "dns_failed";
    }
    void failingStepStopsEverything()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QVariant, answer);
        QFETCH(QString, scene);
        QFETCH(QString, phase);
        if (!slot.isEmpty())
            m_service->queueAnswer(slot, IpcAnswer::value(answer));
        // A second adapter with the same name and address makes it ambiguous which one is the
        // tunnel, so the start must fail instead of picking one.
        if (scene == "two tun2")
            m_rig->interfaces.append({ 13, "tun2", true, { "10.33.0.2" } });
        if (scene == "no address")
            m_rig->interfaces[1].addresses = { "10.33.0.9" };
        // The best route to the server now leads into the tunnel, which would send the core's own
        // connection back into itself.
        if (scene == "route via tun2")
            m_rig->bestRouteIndex = XrayProtocolRig::kTunnelIndex;
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Error);
        QCOMPARE(protocol->lastError(), ErrorCode::InternalError);
        // Error is reported after the clean-up was confirmed, so nothing is left over for a later
        // stop().
        QVERIFY(!protocol->isTeardownPending());
        QCOMPARE(m_rig->shutdownStages().last(), QStringLiteral("safe-stop"));
        const QJsonArray failed = m_rig->readObject("ky-startup-last-failure.json").value("phases").toArray();
        // Phases are recorded in order and recording ends with the failure, so the last entry
        // names the step that failed. The second record must name the same phase.
        QCOMPARE(failed.last().toObject().value("phase").toString(), phase);
        QCOMPARE(failed.last().toObject().value("nativeErrorCode").toInt(), 101);
        QCOMPARE(m_rig->readObject("ky-xray-contract-last-failure.json").value("failurePhase").toString(), phase);
        // The probe comes after the whole set-up; a failed step must keep it from running.
        QVERIFY(m_rig->probeRequests.isEmpty());
    }

    // The engine's timers are the client's in every document it starts,
    // the stored server's own policy replaced, so that a close crosses at
    // once (the service's check carries exactly that form: tst_engineconfig).
    void theEnginesTimersAreTheClients()
    {
        QJsonObject config = plainConfig();
        // A stored policy that keeps idle connections for a day. The check below compares the
        // complete policy object, so the test also fails if the two policies are merged instead of
        // one replacing the other.
        config.insert("policy", QJsonObject { { "levels", QJsonObject { { "0", QJsonObject { { "connIdle", 86400 } } } } } });
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(config));
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        const QJsonObject started =
            QJsonDocument::fromJson(firstCall("xrayStart").arguments.value(0).toString().toUtf8()).object();
        QCOMPARE(started.value("policy"), QJsonValue(enginePolicy()));
    }

    // The core is started inside start(), so its refusal is the return value. Failures after
    // tun2socks has been launched show up later, as the Error state.
    void coreRejectedEndsWith803()
    {
        m_service->queueAnswer("xrayStart", IpcAnswer::value(false));
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        QCOMPARE(protocol->start(), ErrorCode::XrayExecutableCrashed);
        QCOMPARE(m_rig->phases("ky-startup-last-failure.json").last(), QStringLiteral("core_start_rejected"));
        // The process was asked for: the connection's stop undoes it.
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
        QCOMPARE(m_rig->shutdownStages().last(), QStringLiteral("safe-stop"));
    }

    // All set-up steps succeed here and only the probe fails, so the error must lead to a complete
    // tear-down, and Connected must not be announced even briefly.
    void failingProbeEndsWith805AfterAFullStop()
    {
        m_rig->probePasses = false;
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        QSignalSpy states(protocol.get(), &VpnProtocol::connectionStateChanged);
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Error);
        QCOMPARE(protocol->lastError(), ErrorCode::KyDataPlaneUnavailable);
        QCOMPARE(connectedCount(states), 0);
        QCOMPARE(m_rig->shutdownStages().last(), QStringLiteral("safe-stop"));
        QCOMPARE(m_rig->phases("ky-startup-last-failure.json").last(), QStringLiteral("data_plane_unavailable"));
    }

    // VLESS has no liveness of its own: once Connected, the server is
    // judged by what tun2socks reports coming back through the tunnel and,
    // when that leaves it in doubt, by the far side's answers to the watch's
    // questions. While either comes, the connection stays however long;
    // once neither does, within 25 s of intervals under traffic, it ends as
    // a dead tunnel does, everything stopped in order.
    void lostServerEndsTheConnectionAfterAFullStop()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        QSignalSpy states(protocol.get(), &VpnProtocol::connectionStateChanged);
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        QVERIFY(protocol->isWatchingServer());
        const TunnelLivenessWatch::Options defaults;
        // Twenty minutes of intervals: traffic whose answers come back now
        // and then, then none at all.
        quint64 sent = 0;
        quint64 received = 0;
        // Intervals are counted, not waited for: the rig's ticker is fired by hand, so twenty
        // minutes of watching pass in as many ticks as fit into 1,200,000 ms.
        const int intervals = 20 * 60 * 1000 / defaults.intervalMs;
        for (int interval = 0; interval < intervals; ++interval) {
            if (interval < intervals / 2) {
                sent += 1000;
                // Answers come back in intervals 0, 7, 14 and so on. The six intervals between
                // them send without receiving, and such a gap alone must not end the connection.
                received += interval % 7 == 0 ? 5000 : 0;
                writeCounts(sent, received);
                // The totals travel over a socket, so the tick has to wait until they have
                // arrived; otherwise the watch would judge the interval by the previous numbers.
                QVERIFY(QTest::qWaitFor([&] { return protocol->carriedBytes() == CarriedBytes { sent, received }; }));
            }
            emit m_rig->livenessTicker->tick();
        }
        // Lets reactions to the last tick be delivered before the state is checked, so that a
        // wrong decision to end the connection cannot go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(protocol->connectionState(), Vpn::Connected);
        // Shows that the watch did come into doubt and was satisfied by answers, and did not
        // merely stay passive through the long run.
        QVERIFY(m_rig->questionsAsked > 0);

        // The server gone: what is sent gets nothing back, nor do the questions.
        m_rig->farSideAnswers = false;
        int interval = 0;
        // The loop ends either when the protocol gives up or when the ticks add up to more than 25
        // s.
        for (; interval * defaults.intervalMs <= 25000 && protocol->connectionState() == Vpn::Connected; ++interval) {
            sent += 1000;
            writeCounts(sent, received);
            // Only the sent total is awaited, because the received total no longer changes.
            QVERIFY(QTest::qWaitFor([&] { return protocol->carriedBytes().sent == sent; }));
            emit m_rig->livenessTicker->tick();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(protocol->connectionState(), Vpn::Error);
        // If the time limit ended the loop, the product is above 25000 and this fails, so an Error
        // that comes too late does not pass.
        QVERIFY2(interval * defaults.intervalMs <= 25000, qPrintable(QString::number(interval)));
        QCOMPARE(protocol->lastError(), ErrorCode::KyDataPlaneUnavailable);
        QCOMPARE(connectedCount(states), 1);
        QVERIFY(!protocol->isWatchingServer());
        QCOMPARE(m_rig->shutdownStages().last(), QStringLiteral("safe-stop"));
    }

    // The totals reach the watch whole, however tun2socks's lines are torn.
    void carriedBytesArriveInTornLines()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        const QByteArray line = countLine(123456, 7890);
        // The first 20 bytes end inside the timestamp, at "00:", so neither total has arrived yet.
        writeOutput(line.left(20), Tun2SocksOutputScanner::StandardOutput);
        // One read brings the rest of the first line and 9 bytes of the second. The first line
        // must count at once, while the fragment has to be kept for the next read.
        writeOutput(line.mid(20) + countLine(123457, 7891).left(9), Tun2SocksOutputScanner::StandardOutput);
        QTRY_COMPARE(protocol->carriedBytes(), (CarriedBytes { 123456, 7890 }));
        // Standard error carries no totals.
        writeOutput(countLine(5, 5), Tun2SocksOutputScanner::StandardError);
        // Completes the second line. The count line on standard error came between its two halves
        // and must neither be taken as totals nor be joined to the waiting fragment.
        writeOutput(countLine(123457, 7891).mid(9), Tun2SocksOutputScanner::StandardOutput);
        QTRY_COMPARE(protocol->carriedBytes(), (CarriedBytes { 123457, 7891 }));
    }

    void stopEndsTheServerWatch()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        QVERIFY(protocol->isWatchingServer());
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
        QVERIFY(!protocol->isWatchingServer());
    }

    void refusedConfigurations_data()
    {
        // The rows go from the outside in: no wrapper, text that does not parse, empty text, and
        // then documents that parse but lack outbounds, a VLESS server or a SOCKS inbound.
        QTest::addColumn<QJsonObject>("configuration");
        QTest::newRow("no wrapper") << QJsonObject { { "dns1", "9.9.9.9" } };
        QTest::newRow("unparsable config")
            << QJsonObject { { "dns1", "9.9.9.9" }, { "xray_config_data", QJsonObject { { "config", "{not json" } } } };
        QTest::newRow("empty config")
            << QJsonObject { { "dns1", "9.9.9.9" }, { "xray_config_data", QJsonObject { { "config", "" } } } };
        QTest::newRow("no outbounds") << XrayProtocolRig::runtimeConfiguration(configWithoutOutbounds());
        QTest::newRow("no VLESS server") << XrayProtocolRig::runtimeConfiguration(freedomOnlyConfig());
        QTest::newRow("no SOCKS inbound") << XrayProtocolRig::runtimeConfiguration(configWithoutSocksInbound());
    }
    void refusedConfigurations()
    {
        QFETCH(QJsonObject, configuration);
        auto protocol = m_rig->protocol(configuration);
        QCOMPARE(protocol->start(), ErrorCode::InternalError);
        // Refused before anything was asked of the service.
        QVERIFY(m_service->calls().isEmpty());
        // A stop after a refused start still ends in Disconnected. No shutdown stages are
        // recorded, as no process was ever asked for.
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
        QVERIFY(m_rig->shutdownStages().isEmpty());
    }

    // DNS texts a user edited by hand: an address no resolver can have is
    // refused in words before anything is asked of the service, so the
    // service never sees what its gate refuses and the client keeps its
    // connection to it.
    void unusableResolversAreRefusedBeforeTheService_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        // An empty first server is refused, while an empty second one is accepted and simply
        // leaves one resolver, as a row of startAsksTheServiceInOrder shows.
        QTest::newRow("empty first") << QJsonObject { { "dns1", "" } };
        QTest::newRow("a word") << QJsonObject { { "dns1", "any" } };
        QTest::newRow("any address") << QJsonObject { { "dns1", "0.0.0.0" } };
        QTest::newRow("IPv6 any address") << QJsonObject { { "dns1", "::" } };
        QTest::newRow("loopback") << QJsonObject { { "dns1", "127.0.0.1" } };
        QTest::newRow("second multicast") << QJsonObject { { "dns2", "224.0.0.251" } };
        QTest::newRow("second reserved") << QJsonObject { { "dns2", "240.0.0.1" } };
        // The leading blank makes the text unusable although the address after it would be fine:
        // the text is not trimmed first.
        QTest::newRow("second with a blank") << QJsonObject { { "dns2", " 1.0.0.1" } };
    }
    void unusableResolversAreRefusedBeforeTheService()
    {
        QFETCH(QJsonObject, extra);
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig(), extra));
        // Must be announced before start(). Qt Test fails the test if the expected warning never
        // comes, so this also checks that the reason is logged. The pattern leaves the server text
        // open, since one row has it empty.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The Xray connection does not start: the DNS server .* is "
                                                               "not an address a DNS server can have$")));
        QCOMPARE(protocol->start(), ErrorCode::UnusableDnsServer);
        QVERIFY(m_service->calls().isEmpty());
        QVERIFY(errorString(ErrorCode::UnusableDnsServer).contains(QStringLiteral("Correct the DNS servers")));
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
    }

    void hostNameServerResolvesFirst()
    {
        // Names under .invalid are reserved and never resolve, so the start gets no further than
        // the look-up.
        QJsonObject config = plainConfig({ realityVisionOutbound("vless.invalid") });
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(config));
        QCOMPARE(protocol->start(), ErrorCode::NoError);
        QCOMPARE(protocol->connectionState(), Vpn::Connecting);
        // A second start is refused while the first is still looking up the name, and stop() then
        // abandons the look-up without a call to the service.
        QCOMPARE(protocol->start(), ErrorCode::CorvelServiceConnectionFailed);
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
        QVERIFY(m_service->calls().isEmpty());
        QVERIFY(m_rig->shutdownStages().isEmpty());
    }

    void stopConfirmsEveryStageInOrder()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        // Drops the calls made by the start, so the list below holds only what stop() asks for.
        m_service->clearCalls();
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
        // Ten stages stand against eight calls, because "begin" and "safe-stop" only mark the
        // ends; the eight between them match the calls one to one, from "core" with xrayStop to
        // "traffic protection" with disableKillSwitch. The kill switch goes last, so traffic stays
        // guarded while the rest is undone.
        QCOMPARE(m_rig->shutdownStages(),
                 QStringList({ "begin", "core", "DNS restore", "tunnel", "routes", "tunnel interface", "DNS cache",
                               "IPv6 protection", "traffic protection", "safe-stop" }));
        QCOMPARE(callNames(), QStringList({ "xrayStop", "restoreResolvers", "stopAndConfirm", "clearSavedRoutes",
                                            "deleteTun", "flushDns", "StartRoutingIpv6", "disableKillSwitch" }));
        QCOMPARE(firstCall("deleteTun").arguments, QVariantList { "tun2" });
    }

    void unconfirmedStopKeepsTheTeardownPending()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        // A standing answer and not a queued one, because the stage is tried again in each pass
        // and has to fail each time.
        m_service->setAnswer("restoreResolvers", IpcAnswer::value(false));
        QSignalSpy errors(protocol.get(), &VpnProtocol::protocolError);
        protocol->stop();
        // A pass ends at the first stage that is not confirmed, so after the DNS restore fails the
        // tunnel, routes and later stages are not touched.
        const QStringList pass { "core", "DNS restore (false)" };
        // Three passes in a single stop(): the first two failures are noted as pending and tried
        // again, and the third is final. That makes 1 + 3 x 2 + 3 = 10 entries.
        QCOMPARE(m_rig->shutdownStages(), QStringList { "begin" } + pass + QStringList { "stop-settle-pending (false)" }
                                              + pass + QStringList { "stop-settle-pending (false)" } + pass
                                              + QStringList { "stop-unconfirmed (false)" });
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).value<ErrorCode>(), ErrorCode::CorvelServiceConnectionFailed);
        // The state stays at Disconnecting, since Disconnected would claim a clean-up that was not
        // confirmed. A new start is refused for as long as the tear-down is pending.
        QCOMPARE(protocol->connectionState(), Vpn::Disconnecting);
        QVERIFY(protocol->isTeardownPending());
        QCOMPARE(protocol->start(), ErrorCode::CorvelServiceConnectionFailed);

        // A later stop that confirms everything ends it.
        m_service->setAnswer("restoreResolvers", IpcAnswer::value(true));
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
        QVERIFY(!protocol->isTeardownPending());
        QCOMPARE(m_rig->shutdownStages().last(), QStringLiteral("safe-stop"));
    }

    void stopBeforeAnyProcessWritesNothing()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
        QVERIFY(m_service->calls().isEmpty());
        QVERIFY(m_rig->shutdownStages().isEmpty());
    }

    void busyExitsRelaunchFiveTimes()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        QCOMPARE(protocol->start(), ErrorCode::NoError);
        // One first launch plus kMaxBusyRetries relaunches. Comparing the exact number of launches
        // in each round also shows that one exit brings no more than one relaunch.
        for (int launch = 1; launch <= XrayProtocol::kMaxBusyRetries + 1; ++launch) {
            QTRY_COMPARE(m_service->calls("start").size(), launch);
            // The mixed case is deliberate: the fault has to be recognised whatever the case of
            // its letters.
            exitTun2Socks("create tun: Device or RESOURCE BUSY\n");
            // The exit of the last launch brings no further retry, so there is no higher count to
            // wait for; the Error state after the loop takes its place.
            if (launch <= XrayProtocol::kMaxBusyRetries)
                QTRY_COMPARE(protocol->busyRetryCount(), launch);
        }
        QTRY_COMPARE(protocol->connectionState(), Vpn::Error);
        QCOMPARE(protocol->lastError(), ErrorCode::Tun2SockExecutableCrashed);
        QCOMPARE(m_service->calls("start").size(), XrayProtocol::kMaxBusyRetries + 1);
        const QJsonObject exit = m_rig->readObject("ky-owned-tunnel-last-exit.json");
        QCOMPARE(exit.value("retryCount").toInt(), XrayProtocol::kMaxBusyRetries);
        QCOMPARE(exit.value("resourceBusy").toBool(), true);
        QCOMPARE(m_rig->shutdownStages().last(), QStringLiteral("safe-stop"));
    }

    void readinessTornAcrossStreamsDoesNotCount()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        QCOMPARE(protocol->start(), ErrorCode::NoError);
        QTRY_VERIFY(!m_service->calls("start").isEmpty());
        writeOutput(kReadyLine.left(12), Tun2SocksOutputScanner::StandardOutput);
        // Each piece must have been read before the next is written, which fixes the order in
        // which the protocol sees the two streams.
        QTRY_COMPARE(m_service->calls("readAllStandardOutput").size(), 1);
        writeOutput(kReadyLine.mid(12), Tun2SocksOutputScanner::StandardError);
        QTRY_COMPARE(m_service->calls("readAllStandardError").size(), 1);
        // Put together in order of arrival the pieces would form the complete ready line, so this
        // shows that readiness is looked for in each stream by itself.
        QVERIFY(!protocol->outputScanner().stackReady());
        QVERIFY(m_service->calls("createTun").isEmpty());
        // A fault torn the same way does count: the busy exit is retried.
        writeOutput("resource b", Tun2SocksOutputScanner::StandardOutput);
        QTRY_COMPARE(m_service->calls("readAllStandardOutput").size(), 2);
        writeOutput("usy\n", Tun2SocksOutputScanner::StandardError);
        QTRY_COMPARE(m_service->calls("readAllStandardError").size(), 2);
        // No last error text is given, so the retry can rest only on "resource b" from one stream
        // and "usy" from the other.
        exitTun2Socks({});
        QTRY_COMPARE(protocol->busyRetryCount(), 1);
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
    }

    void otherExitEndsWith804()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        startUntilStackReady(*protocol);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Connected);
        // The text has three marks that the exit record must show: a panic, an index out of range
        // and a gVisor frame. None of them means a busy device, so the process is not launched
        // again and the retry count stays 0.
        exitTun2Socks("panic: runtime error: index out of range\ngvisor.dev/gvisor/pkg/tcpip/stack.(*nic)\n", 2);
        QTRY_COMPARE(protocol->connectionState(), Vpn::Error);
        QCOMPARE(protocol->lastError(), ErrorCode::Tun2SockExecutableCrashed);
        const QJsonObject exit = m_rig->readObject("ky-owned-tunnel-last-exit.json");
        QCOMPARE(exit.value("runtimeCategory").toString(), QStringLiteral("index-bounds"));
        QCOMPARE(exit.value("panicDetected").toBool(), true);
        QCOMPARE(exit.value("gvisorFrameObserved").toBool(), true);
        QCOMPARE(exit.value("retryCount").toInt(), 0);
    }

    // The service refuses to start tun2socks: it never runs, so it never
    // finishes either; the attempt ends at once, with everything undone.
    void refusedTun2SocksEndsWith606AfterAFullStop()
    {
        auto protocol = m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig()));
        QCOMPARE(protocol->start(), ErrorCode::NoError);
        QTRY_VERIFY(!m_service->calls("start").isEmpty());
        QVERIFY(m_service->emitOnProcess(lastProcess(), [](IpcProcessInterfaceSource &source) {
            emit source.errorOccurred(QProcess::FailedToStart);
        }));
        QTRY_COMPARE(protocol->connectionState(), Vpn::Error);
        QCOMPARE(protocol->lastError(), ErrorCode::Tun2SockExecutableMissing);
        QVERIFY(!protocol->isTeardownPending());
        QCOMPARE(m_rig->shutdownStages().last(), QStringLiteral("safe-stop"));
        QVERIFY(m_service->calls("createTun").isEmpty());
        // A process that could not start is not treated like a busy exit, so there is no second
        // launch.
        QCOMPARE(m_service->calls("start").size(), 1);
    }

    // The owner stops and lets go of the protocol from an event delivered
    // while the protocol waits for the service inside its own handler (here,
    // for the tunnel adapter): the protocol outlives that wait and goes once
    // the handler is done, instead of being freed under it.
    void releasedDuringItsOwnWaitGoesAfterIt()
    {
        // Shared ownership is what lets the object outlive held.reset(): that drops the test's
        // reference, and the protocol lives on only if another strong reference is held during its
        // wait. The QPointer watches it without keeping it alive.
        QSharedPointer<XrayProtocol> held(m_rig->protocol(XrayProtocolRig::runtimeConfiguration(plainConfig())).release());
        const QPointer<XrayProtocol> watch = held.data();
        bool aliveAfterRelease = false;
        bool released = false;
        // Withholds the answer to createTun, so the protocol is still waiting inside its handler
        // when the event below is delivered.
        m_service->queueAnswer("createTun", IpcAnswer::none());
        m_service->setCallObserver([&](const RecordedIpcCall &call) {
            if (call.name() != "createTun")
                return;
            // Queued so that it runs from the event loop that the protocol's wait keeps turning,
            // and not inside the service's handling of the call.
            QMetaObject::invokeMethod(this, [&] {
                m_service->release();
                held->stop();
                held.reset();
                // Noted inside the event, while the handler is still on the stack. Checked later,
                // the result could not tell a protocol freed too early from one that went at the
                // right time.
                aliveAfterRelease = !watch.isNull();
                released = true;
            }, Qt::QueuedConnection);
        });
        startUntilStackReady(*held);
        QTRY_VERIFY(released);
        // The observer refers to local variables of this test and must not outlast them.
        m_service->setCallObserver(nullptr);
        QVERIFY(aliveAfterRelease);
        QTRY_VERIFY(watch.isNull());
    }

    // No character of the account moves the URL's parts: what tun2socks
    // reads back is the account the inbound has.
    void proxyUrlCarriesTheAccountIntact_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "u1234567" << "p123456789012345";
        // Unescaped, the "@" and "/" in the user name would end the account early and make
        // evil.example the host; the password tries the same with 127.0.0.2.
        QTest::newRow("separators") << "us:er@evil.example:1/" << "pa?ss#wo%rd@127.0.0.2:9";
        // If the percent sign itself were not encoded, "%41%" would be read back as "A%", and
        // "%zz" is no valid sequence at all.
        QTest::newRow("percent sequences") << "%41%" << "%zz%40";
        QTest::newRow("non-ASCII") << "пользователь" << "пароль word";
    }
    void proxyUrlCarriesTheAccountIntact()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        const QStringList arguments = XrayProtocol::tun2socksArguments(user, password, 10808);
        QCOMPARE(arguments.size(), 4);
        // The URL is read back by two independent readers, the parser for tun2socks arguments here
        // and QUrl below, so a mistake shared by the writer and one reader would still show.
        const std::optional<Tun2SocksArguments> parsed = Tun2SocksArguments::parse(arguments);
        QVERIFY(parsed);
        QCOMPARE(parsed->user, user);
        QCOMPARE(parsed->password, password);
        QCOMPARE(parsed->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(parsed->port, quint16(10808));
        QCOMPARE(parsed->device, QStringLiteral("tun2"));
        QCOMPARE(QUrl(arguments.at(3)).host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(QUrl(arguments.at(3)).userName(QUrl::FullyDecoded), user);
        QCOMPARE(QUrl(arguments.at(3)).password(QUrl::FullyDecoded), password);
    }
};

// Runs the tests under a QCoreApplication without a GUI; its event loop carries the sockets and
// the QTRY waits. As the class with Q_OBJECT is defined in a source file, its moc output has to be
// included after it.
QTEST_GUILESS_MAIN(TestXrayProtocol)
#include "tst_xrayprotocol.moc"
