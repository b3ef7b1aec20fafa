#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/connection/xrayprotocol/tunnelliveness.h"
#include "platform/childprocess/childconfinement.h"
#include "tests/client/connection/xray/xrayfixtures.h"
#include "tests/client/connection/xrayprotocol/vlesslab.h"
#include "tests/doubles/platform/firewall/nftablesruleset.h"
#include "tests/support/buildpath.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/processrights.h"

using namespace corvel;

namespace {

constexpr int kConnectWaitMs = 90000;
constexpr int kDisconnectWaitMs = 60000;
// Only a guard against a hang: the answer crosses this machine.
constexpr int kUdpAnswerWaitMs = 20000;

// The names the reachability check asks for; dnsmasq gives them the server.
const QStringList kNames { QStringLiteral("check.e2e.test"), QStringLiteral("favicon.e2e.test"),
                           QStringLiteral("trace.e2e.test") };

// The client namespace's policy rules, for the check that none is left.
QJsonArray clientRules(const QString &clientNamespace)
{
    return namespaceIpJson(clientNamespace, { "-4", "rule", "show" });
}

QJsonObject inboundWithoutAccount()
{
    QJsonObject inbound = socksInbound();
    inbound.insert("settings", QJsonObject { { "udp", true } });
    return inbound;
}

QJsonObject inboundWithAccount(const QString &user, const QString &password)
{
    QJsonObject inbound = socksInbound();
    inbound.insert("settings", QJsonObject { { "auth", "password" },
                                             { "udp", true },
                                             { "accounts", QJsonArray { QJsonObject { { "user", user }, { "pass", password } } } } });
    return inbound;
}

} // namespace

Q_DECLARE_METATYPE(VlessLab::Transport)

// A stored VLESS server connected through the client's connection path
// against the real service, the proxy core on Debian's v2ray and the real
// tun2socks, in two network namespaces of the run's own: the tunnel's
// address, routes and rules land in the client namespace's kernel tables,
// and requests from the client namespace reach the web server through the
// tunnel and the VLESS server, or straight when site split tunnelling leaves
// them out, and a UDP datagram's answer comes back through the tunnel. An
// HTTP/2 server sits beyond the client's gateway, where a core connection
// that is not routed past the tunnel would go into it. Everything must be as
// it was once it is over.
class TestXrayEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<VlessEndToEndRig> rig;
    EndToEndNetwork *network = nullptr;
    QString unavailable;

    QString recordsFolder() const { return rig->recordsFolder(); }
    QString dnsFolder() const { return rig->dnsFolder(); }

    QStringList dnsStoreFiles() const
    {
        return QDir(dnsFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // The start's timeline, for a failure's message.
    QString startupPhases() const
    {
        QString text;
        for (const char *name : { "ky-startup-last-attempt.json", "ky-system-tunnel-last-check.json" }) {
            QFile file(recordsFolder() + u'/' + QLatin1String(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll()).right(3000) + u'\n';
        }
        return text;
    }

    QStringList shutdownStages() const
    {
        QFile file(recordsFolder() + QStringLiteral("/ky-shutdown-stages.json"));
        QStringList stages;
        if (!file.open(QIODevice::ReadOnly))
            return stages;
        for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
            stages << entry.toObject().value("stage").toString();
        return stages;
    }

    // What must hold once a connection is over, whichever way it ended.
    void verifyCleanState(const EndToEndRun &run, const QJsonArray &rulesBefore, const QList<quint16> &socksPorts)
    {
        QCOMPARE(network->clientSnapshot(), run.before);
        QVERIFY(!network->clientSnapshot().join(u'\n').contains(QLatin1String("\"tun2\"")));
        QCOMPARE(clientRules(network->clientNamespace()), rulesBefore);
        // The core's engine and tun2socks are gone with the connection.
        QCOMPARE(network->clientProcesses(), QList<qint64> { run.service.processId() });
        for (const quint16 port : socksPorts)
            QVERIFY2(!network->clientTcpListeners().contains(port), qPrintable(QString::number(port)));
        // The resolvers' store is emptied a moment after the confirmed restore.
        QTRY_COMPARE(dnsStoreFiles(), QStringList());
        QCOMPARE(rig->runningEngine(), 0);
        const std::optional<NftablesRuleset> filters = readRulesetFile(rig->installation.filterTablePath());
        QVERIFY(filters);
        QVERIFY(filters->isEmpty());
    }

    // Starts the service and a driver that holds the server; check
    // QTest::currentTestFailed() afterwards.
    void begin(EndToEndRun &run, const QJsonObject &server, const QString &splitSite = {}, bool manualLiveness = false)
    {
        QDir(recordsFolder()).removeRecursively();
        run.begin(rig->installation, [this] { return network->clientSnapshot(); },
                  rig->driverCommands(kNames, server,
                                      splitSite.isEmpty() ? QStringList() : QStringList { "split-sites " + splitSite },
                                      manualLiveness));
    }

    // Ends the driver, checks that nothing of the connection is left, then
    // ends the service as the system does and checks its exit.
    void end(EndToEndRun &run, const QJsonArray &rulesBefore, const QList<quint16> &socksPorts)
    {
        run.endDriver();
        verifyCleanState(run, rulesBefore, socksPorts);
        run.stopService();
    }

    // A plain HTTP request from the client namespace: the status, or nothing.
    QString fetchInClient(const QString &address, const QString &path)
    {
        const std::optional<QByteArray> status =
            network->runInClient(QStandardPaths::findExecutable("curl"),
                                 { "-s", "-o", "/dev/null", "--max-time", "20", "-w", "%{http_code}",
                                   QStringLiteral("http://%1%2").arg(address, path) },
                                 QProcessEnvironment::systemEnvironment(), {}, 30000);
        return status ? QString::fromLatin1(*status) : QString();
    }

    static sockaddr_in udpEcho()
    {
        sockaddr_in echo {};
        echo.sin_family = AF_INET;
        echo.sin_port = htons(VlessLab::kUdpEchoPort);
        ::inet_pton(AF_INET, VlessLab::kSiteAddress.toLatin1().constData(), &echo.sin_addr);
        return echo;
    }

    // A UDP socket of the client namespace; -1 when none could be made.
    int clientUdpSocket() const
    {
        int fd = -1;
        TestNetworkNamespace::runIn(network->clientNamespace(), [&] { fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); });
        return fd;
    }

    // One datagram on a UDP socket of the client namespace to the lab's UDP
    // echo: whether the same bytes came back on it.
    static bool udpEchoedOn(int fd, const QByteArray &payload)
    {
        const sockaddr_in echo = udpEcho();
        if (::sendto(fd, payload.constData(), size_t(payload.size()), 0, reinterpret_cast<const sockaddr *>(&echo), sizeof echo)
            != payload.size())
            return false;
        QByteArray answer(65536, Qt::Uninitialized);
        pollfd wait { fd, POLLIN, 0 };
        if (::poll(&wait, 1, kUdpAnswerWaitMs) != 1)
            return false;
        answer.resize(std::max<ssize_t>(0, ::recv(fd, answer.data(), size_t(answer.size()), MSG_DONTWAIT)));
        return answer == payload;
    }

    // One datagram from the client namespace to the lab's UDP echo, sent
    // once as an application sends it: whether the same bytes came back.
    bool udpEchoedInClient(const QByteArray &payload)
    {
        const int fd = clientUdpSocket();
        const bool echoed = fd >= 0 && udpEchoedOn(fd, payload);
        if (fd >= 0)
            ::close(fd);
        return echoed;
    }

    // One datagram from the client namespace to the lab's UDP echo, as an
    // application sends one into a tunnel whose server may be gone: no
    // answer is waited for.
    void udpSentInClient(const QByteArray &payload)
    {
        const int fd = clientUdpSocket();
        if (fd < 0)
            return;
        const sockaddr_in echo = udpEcho();
        ::sendto(fd, payload.constData(), size_t(payload.size()), 0, reinterpret_cast<const sockaddr *>(&echo), sizeof echo);
        ::close(fd);
    }

    // Ends one interval of the connection's liveness watch once tun2socks
    // reported more than the bytes of the last judgement sent (and, when
    // asked, received); the driver's answer.
    QJsonObject livenessTick(EndToEndRun &run, const QJsonObject &last, bool answered)
    {
        QString command = QStringLiteral("liveness-tick 20000 %1").arg(last.value("sent").toInteger(-1));
        if (answered)
            command += QStringLiteral(" %1").arg(last.value("received").toInteger(-1));
        return ServiceInstallation::ask(run.driver, command, 25000);
    }

    // The interface the client namespace routes the address through.
    QString clientRouteDevice(const QString &address) const
    {
        return namespaceIpJson(network->clientNamespace(), { "route", "get", address }).first().toObject().value("dev").toString();
    }

    // A TCP socket on the lab's site: listening there in the server
    // namespace (it accepts only when the test does), or connected to it
    // from the client namespace, through the tunnel; -1 when none.
    int siteSocket(quint16 port, bool listening) const
    {
        int fd = -1;
        TestNetworkNamespace::runIn(listening ? network->serverNamespace() : network->clientNamespace(), [&] {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in site = udpEcho();
            site.sin_port = htons(port);
            const auto *address = reinterpret_cast<const sockaddr *>(&site);
            const bool ready = fd >= 0
                && (listening ? ::bind(fd, address, sizeof site) == 0 && ::listen(fd, 4) == 0
                              : ::connect(fd, address, sizeof site) == 0);
            if (fd >= 0 && !ready) {
                ::close(fd);
                fd = -1;
            }
        });
        return fd;
    }

    // Reads what waits on the socket without waiting: the bytes read, -1
    // once its peer ended.
    static qint64 drain(int fd)
    {
        char buffer[65536];
        qint64 total = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0)
                return -1;
            if (n < 0)
                return total;
            total += n;
        }
    }

    // Ends one interval of the watch with nothing made for it; the driver's answer.
    QJsonObject quietTick(EndToEndRun &run)
    {
        return ServiceInstallation::ask(run.driver, QStringLiteral("liveness-tick 20000"), 25000);
    }

    // Connected with the watch on the test's ticks; check QTest::currentTestFailed() afterwards.
    void connectWatched(EndToEndRun &run, VlessLab::Transport transport)
    {
        begin(run, VlessLab::serverRecord(VlessLab::clientDocument(inboundWithoutAccount(), transport),
                                          VlessLab::serverAddress(transport)),
              {}, true);
        if (QTest::currentTestFailed())
            return;
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("state").toString() == QStringLiteral("Connected"),
                 qPrintable(compactJson(connected) + u'\n' + startupPhases()));
    }

    // Empty while the driver's answer says Connected; else what it said.
    static QString unlessConnected(const QJsonObject &answer, int interval)
    {
        if (answer.value("ok").toBool() && answer.value("state").toString() == QStringLiteral("Connected"))
            return {};
        return QStringLiteral("interval %1: ").arg(interval) + compactJson(answer);
    }

private slots:
    void initTestCase()
    {
        unavailable = EndToEndNetwork::unavailableReason({ QStringLiteral("curl") });
        if (!unavailable.isEmpty())
            return;
        rig = std::make_unique<VlessEndToEndRig>();
        network = &rig->network;
        unavailable = rig->start(kNames, ky::test::buildPath("KY_TUN2SOCKS_PROGRAM"));
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    void cleanupTestCase()
    {
        network = nullptr;
        rig.reset();
    }

    void carriesTrafficThroughTheTunnelAndStopsClean_data()
    {
        using Transport = VlessLab::Transport;
        QTest::addColumn<QJsonObject>("inbound");
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<bool>("siteSplit");
        QTest::newRow("TCP+TLS, all traffic") << inboundWithoutAccount() << Transport::Tcp << false;
        QTest::newRow("WebSocket+TLS, all traffic") << inboundWithoutAccount() << Transport::WebSocket << false;
        QTest::newRow("HTTP/2+TLS, all traffic") << inboundWithoutAccount() << Transport::Http2 << false;
        QTest::newRow("mKCP, all traffic") << inboundWithoutAccount() << Transport::Kcp << false;
        QTest::newRow("QUIC, all traffic") << inboundWithoutAccount() << Transport::Quic << false;
        QTest::newRow("TCP+TLS, site split") << inboundWithoutAccount() << Transport::Tcp << true;
        QTest::newRow("WebSocket+TLS, site split, imported account with separators")
            << inboundWithAccount("us:er@home/%41", "p@ss:w/rd%") << Transport::WebSocket << true;
    }
    void carriesTrafficThroughTheTunnelAndStopsClean()
    {
        QFETCH(QJsonObject, inbound);
        QFETCH(VlessLab::Transport, transport);
        QFETCH(bool, siteSplit);
        const QJsonArray rulesBefore = clientRules(network->clientNamespace());
        EndToEndRun run;
        begin(run, VlessLab::serverRecord(VlessLab::clientDocument(inbound, transport), VlessLab::serverAddress(transport)),
              siteSplit ? VlessLab::kSiteAddress : QString());
        if (QTest::currentTestFailed())
            return;

        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("ok").toBool(), QJsonDocument(connected).toJson().constData());
        if (connected.value("state").toString() != QStringLiteral("Connected"))
            qWarning().noquote() << compactJson(connected) << startupPhases();
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        QCOMPARE(driverStateNames(connected).count(QStringLiteral("Connected")), 1);
        const QString during = network->clientSnapshot().join(u'\n');
        QVERIFY(during.contains(QLatin1String("\"ifname\":\"tun2\"")));
        QVERIFY(during.contains(QLatin1String("\"local\":\"10.33.0.2\"")));
        const QList<quint16> listening = network->clientTcpListeners();
        QVERIFY(!listening.isEmpty());
        // Neither the engine nor tun2socks runs as root: each is the helper
        // user with only the capability it needs.
        for (const qint64 child : { rig->runningEngine(), rig->runningTun2Socks() }) {
            const ky::test::ProcessRights rights = ky::test::ProcessRights::ofProcess(child);
            QVERIFY2(child > 0 && rights.valid, qPrintable(QString::number(child)));
            QVERIFY(!rights.uids.contains(0));
            QVERIFY(rights.onlyCapabilities(corvel::capabilityOf(CAP_NET_ADMIN)));
            QVERIFY(rights.noNewPrivileges);
        }
        // The listed site's route follows the Connected a moment later.
        if (siteSplit)
            QTRY_COMPARE_WITH_TIMEOUT(clientRouteDevice(VlessLab::kSiteAddress), QStringLiteral("tun2"), 20000);

        // Through the tunnel, the web server's peer is the VLESS server; a
        // site that split tunnelling leaves out comes from the client itself.
        const qsizetype from = rig->lab.webRequests().size();
        QCOMPARE(fetchInClient(VlessLab::kSiteAddress, QStringLiteral("/listed")), QStringLiteral("200"));
        QCOMPARE(fetchInClient(VlessLab::kOtherSiteAddress, QStringLiteral("/other")), QStringLiteral("200"));
        QTRY_COMPARE(rig->lab.peerOf(QStringLiteral("/listed"), from), EndToEndNetwork::kPeerAddress);
        QTRY_COMPARE(rig->lab.peerOf(QStringLiteral("/other"), from),
                     siteSplit ? EndToEndNetwork::kClientAddress : EndToEndNetwork::kPeerAddress);

        // A UDP datagram crosses the tunnel and its answer comes back.
        const qsizetype echoedFrom = rig->lab.udpEchoPeers().size();
        QVERIFY(udpEchoedInClient(QByteArrayLiteral("one datagram, one answer")));
        QCOMPARE(rig->lab.udpEchoPeers().mid(echoedFrom), QStringList { EndToEndNetwork::kPeerAddress });

        // The tunnel's resolvers lie in no network here: an answer came through the tunnel.
        QVERIFY(VlessLab::resolvesInClient(network->clientNamespace(), QStringLiteral("198.51.100.53"), kNames.at(0),
                                           EndToEndNetwork::kServerAddress, 20000));

        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QVERIFY2(disconnected.value("ok").toBool(), QJsonDocument(disconnected).toJson().constData());
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        QCOMPARE(shutdownStages().value(0), QStringLiteral("begin"));
        QCOMPARE(shutdownStages().constLast(), QStringLiteral("safe-stop"));
        end(run, rulesBefore, listening);
    }

    // A key the engine cannot carry never starts anything: the answer names
    // the error, and no process, link or rule comes and goes.
    void refusesARealityKeyBeforeAnythingStarts()
    {
        const QJsonArray rulesBefore = clientRules(network->clientNamespace());
        EndToEndRun run;
        begin(run, VlessLab::serverRecord(VlessLab::clientDocument(inboundWithoutAccount(), false, "reality")));
        if (QTest::currentTestFailed())
            return;
        const QJsonObject refused = run.connect(kConnectWaitMs);
        QCOMPARE(refused.value("refused").toInt(), 806);
        QVERIFY(!driverStateNames(refused).contains(QStringLiteral("Connecting")));
        QVERIFY(!QFile::exists(recordsFolder() + QStringLiteral("/ky-shutdown-stages.json")));
        end(run, rulesBefore, {});
    }

    // Traffic that goes one way through a tunnel whose server is there
    // never ends it, on any transport: the watch asks the far side, through
    // the real core, and the far side answers every question. The watch's
    // intervals are the test's ticks, each once tun2socks reported that
    // interval's traffic and the questions had their answers.
    void oneWayTrafficNeverEndsALiveTunnel_data()
    {
        QTest::addColumn<VlessLab::Transport>("transport");
        QTest::addColumn<QString>("traffic");
        QTest::newRow("TCP+TLS, a 60 s upload answered at its end") << VlessLab::Transport::Tcp << "upload";
        QTest::newRow("mKCP, 60 s of one-way UDP") << VlessLab::Transport::Kcp << "udp";
        QTest::newRow("WebSocket+TLS, a TCP connection to an address that never answers, 5 minutes")
            << VlessLab::Transport::WebSocket << "silent";
        QTest::newRow("QUIC, 10 minutes idle, then a request") << VlessLab::Transport::Quic << "idle";
    }
    void oneWayTrafficNeverEndsALiveTunnel()
    {
        QFETCH(VlessLab::Transport, transport);
        QFETCH(QString, traffic);
        const QJsonArray rulesBefore = clientRules(network->clientNamespace());
        EndToEndRun run;
        connectWatched(run, transport);
        if (QTest::currentTestFailed())
            return;
        const QList<quint16> listening = network->clientTcpListeners();
        QJsonObject last { { "sent", -1 }, { "received", -1 } };
        if (traffic == QLatin1String("upload")) {
            const int listener = siteSocket(7003, true);
            QVERIFY(listener >= 0);
            const auto closeListener = qScopeGuard([&] { ::close(listener); });
            const int upload = siteSocket(7003, false);
            QVERIFY(upload >= 0);
            const auto closeUpload = qScopeGuard([&] { ::close(upload); });
            pollfd waiting { listener, POLLIN, 0 };
            QVERIFY(::poll(&waiting, 1, kUdpAnswerWaitMs) == 1);
            const int far = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            QVERIFY(far >= 0);
            const auto closeFar = qScopeGuard([&] { ::close(far); });
            const QByteArray chunk(64 * 1024, 'u');
            qint64 arrived = 0;
            for (int interval = 0; interval < 60; ++interval) {
                QCOMPARE(::send(upload, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL), ssize_t(chunk.size()));
                last = livenessTick(run, last, false);
                QVERIFY2(unlessConnected(last, interval).isEmpty(), qPrintable(unlessConnected(last, interval)));
                arrived += qMax<qint64>(0, drain(far));
            }
            // Answered once the whole upload arrived.
            QVERIFY(QTest::qWaitFor([&] {
                arrived += qMax<qint64>(0, drain(far));
                return arrived == 60 * chunk.size();
            }, kUdpAnswerWaitMs));
            QCOMPARE(::send(far, "taken\n", 6, MSG_NOSIGNAL), ssize_t(6));
            char answer[6] = {};
            pollfd answered { upload, POLLIN, 0 };
            QVERIFY(::poll(&answered, 1, kUdpAnswerWaitMs) == 1);
            QCOMPARE(::recv(upload, answer, sizeof answer, MSG_WAITALL), ssize_t(6));
            last = livenessTick(run, last, true);
        } else if (traffic == QLatin1String("udp")) {
            const int flow = clientUdpSocket();
            QVERIFY(flow >= 0);
            const auto closeFlow = qScopeGuard([&] { ::close(flow); });
            sockaddr_in nobody = udpEcho();
            nobody.sin_port = htons(9);
            for (int interval = 0; interval < 60; ++interval) {
                const QByteArray datagram = "one way " + QByteArray::number(interval);
                ::sendto(flow, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr *>(&nobody),
                         sizeof nobody);
                last = livenessTick(run, last, false);
                QVERIFY2(unlessConnected(last, interval).isEmpty(), qPrintable(unlessConnected(last, interval)));
            }
        } else if (traffic == QLatin1String("silent")) {
            const int listener = siteSocket(7002, true); // and never accepts
            QVERIFY(listener >= 0);
            const auto closeListener = qScopeGuard([&] { ::close(listener); });
            const int request = siteSocket(7002, false);
            QVERIFY(request >= 0);
            const auto closeRequest = qScopeGuard([&] { ::close(request); });
            QCOMPARE(::send(request, "hello?\n", 7, MSG_NOSIGNAL), ssize_t(7));
            last = livenessTick(run, last, false);
            for (int interval = 1; interval < 5 * 60; ++interval) {
                last = quietTick(run);
                QVERIFY2(unlessConnected(last, interval).isEmpty(), qPrintable(unlessConnected(last, interval)));
            }
        } else {
            for (int interval = 0; interval < 10 * 60; ++interval) {
                last = quietTick(run);
                QVERIFY2(unlessConnected(last, interval).isEmpty(), qPrintable(unlessConnected(last, interval)));
            }
            QCOMPARE(fetchInClient(VlessLab::kSiteAddress, QStringLiteral("/after-idle")), QStringLiteral("200"));
        }
        last = quietTick(run);
        QCOMPARE(last.value("state").toString(), QStringLiteral("Connected"));
        // The far side was asked, through the core, and answered each time.
        QVERIFY2(last.value("answers").toInt() > 0, qPrintable(compactJson(last)));
        QCOMPARE(last.value("unansweredQuestions").toInt(), 0);

        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        end(run, rulesBefore, listening);
    }

    // A server that is really gone is noticed on every transport: within
    // 25 s of intervals under traffic, cached names answered by the core
    // itself included, and within 150 s on a tunnel that carries nothing;
    // the connection ends in 805 with the kill switch's block held, and once
    // the server is back the next connect is Connected again.
    void serverLossEndsTheConnectionWithinTheWatch_data()
    {
        QTest::addColumn<VlessLab::Transport>("transport");
        QTest::addColumn<QString>("traffic");
        QTest::addColumn<int>("noticedWithinMs");
        QTest::newRow("TCP+TLS, steady one-way traffic") << VlessLab::Transport::Tcp << "steady" << 25000;
        QTest::newRow("mKCP, a cached name asked every 5 s") << VlessLab::Transport::Kcp << "cached" << 25000;
        QTest::newRow("QUIC, an idle tunnel") << VlessLab::Transport::Quic << "idle" << 150000;
    }
    void serverLossEndsTheConnectionWithinTheWatch()
    {
        QFETCH(VlessLab::Transport, transport);
        QFETCH(QString, traffic);
        QFETCH(int, noticedWithinMs);
        const TunnelLivenessWatch::Options watch;
        const QJsonArray rulesBefore = clientRules(network->clientNamespace());
        EndToEndRun run;
        connectWatched(run, transport);
        if (QTest::currentTestFailed())
            return;
        const QList<quint16> listening = network->clientTcpListeners();
        const QString tunnelResolver = QStringLiteral("198.51.100.53");
        QJsonObject last = quietTick(run);
        // The name the core's resolver holds from here on; the interval
        // ends once tun2socks reported the query, and so all before it.
        QVERIFY(VlessLab::resolvesInClient(network->clientNamespace(), tunnelResolver, kNames.at(0),
                                           EndToEndNetwork::kServerAddress, 20000));
        last = livenessTick(run, last, false);
        QCOMPARE(last.value("state").toString(), QStringLiteral("Connected"));
        const int answersBefore = last.value("answers").toInt();

        rig->lab.stopVlessServer();
        const auto restarted = qScopeGuard([this] { rig->lab.restartVlessServer(); });
        int intervals = 0;
        while (last.value("state").toString() == QStringLiteral("Connected") && intervals * watch.intervalMs <= noticedWithinMs) {
            if (traffic == QLatin1String("steady")) {
                udpSentInClient("into the void " + QByteArray::number(intervals));
                last = livenessTick(run, last, false);
            } else if (traffic == QLatin1String("cached") && intervals % 5 == 0) {
                // The core answers it without the server.
                QVERIFY2(VlessLab::resolvesInClient(network->clientNamespace(), tunnelResolver, kNames.at(0),
                                                    EndToEndNetwork::kServerAddress, 3000),
                         qPrintable(QString::number(intervals)));
                last = livenessTick(run, last, false);
            } else {
                last = quietTick(run);
            }
            ++intervals;
            // The tick that judges the server gone ends the connection under way.
            QVERIFY2(last.value("ok").toBool() || last.value("state").toString() != QStringLiteral("Connected"),
                     qPrintable(compactJson(last)));
        }
        QVERIFY2(intervals * watch.intervalMs <= noticedWithinMs,
                 qPrintable(QStringLiteral("%1 intervals: ").arg(intervals) + compactJson(last)));
        // Nothing of the far side came after the server went.
        QCOMPARE(last.value("answers").toInt(), answersBefore);
        const QJsonObject lost = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-wait 20000 Error"), 25000);
        QVERIFY2(lost.value("ok").toBool(), qPrintable(compactJson(lost)));
        QCOMPARE(lost.value("state").toString(), QStringLiteral("Error"));
        QCOMPARE(lost.value("lastError").toInt(), 805);
        QTRY_COMPARE(shutdownStages().constLast(), QStringLiteral("safe-stop"));
        QCOMPARE(rig->runningEngine(), 0);
        const std::optional<NftablesRuleset> held = readRulesetFile(rig->installation.filterTablePath());
        QVERIFY(held && !held->isEmpty());

        QCOMPARE(rig->lab.restartVlessServer(), QString());
        const QJsonObject again = run.connect(kConnectWaitMs);
        QCOMPARE(again.value("state").toString(), QStringLiteral("Connected"));
        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        end(run, rulesBefore, listening);
    }

    // Last: the server's web side stays down from here on.
    void failingCheckEndsIn805AndStopsClean()
    {
        network->stopNginx();
        const QJsonArray rulesBefore = clientRules(network->clientNamespace());
        EndToEndRun run;
        begin(run, VlessLab::serverRecord(VlessLab::clientDocument(inboundWithoutAccount(), false)));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject failed = run.connect(kConnectWaitMs);
        QVERIFY2(failed.value("ok").toBool(), QJsonDocument(failed).toJson().constData());
        QCOMPARE(failed.value("state").toString(), QStringLiteral("Error"));
        QVERIFY(!driverStateNames(failed).contains(QStringLiteral("Connected")));
        QCOMPARE(failed.value("lastError").toInt(), 805);
        QCOMPARE(shutdownStages().constLast(), QStringLiteral("safe-stop"));
        // The kill switch's block holds after the failed attempt until the
        // user's disconnect.
        const std::optional<NftablesRuleset> held = readRulesetFile(rig->installation.filterTablePath());
        QVERIFY(held && !held->isEmpty());
        const QJsonObject released = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-disconnect 20000"), 25000);
        QVERIFY2(released.value("ok").toBool(), QJsonDocument(released).toJson().constData());
        end(run, rulesBefore, {});
    }
};

QTEST_GUILESS_MAIN(TestXrayEndToEnd)
#include "tst_xrayendtoend.moc"
