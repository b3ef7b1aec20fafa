#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/client/connection/xray/xrayfixtures.h"
#include "tests/client/connection/xrayprotocol/vlesslab.h"
#include "tests/support/benchscale.h"
#include "tests/support/buildpath.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/fixtureunavailable.h"

namespace {

constexpr int kConnectWaitMs = 90000;
const QStringList kNames { QStringLiteral("check.bench.test"), QStringLiteral("favicon.bench.test"),
                           QStringLiteral("trace.bench.test") };
const QString kUser = QStringLiteral("benchuser");
const QString kPassword = QStringLiteral("benchpassword");

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// One request to the lab's TCP closer, read until it closed: milliseconds
// to the answer's first byte and to the close, or nothing.
struct CloseTiming
{
    double firstByteMs = 0;
    double closeMs = 0;
};
std::optional<CloseTiming> requestUntilClosed(const QString &clientNamespace, const QString &address)
{
    std::optional<CloseTiming> timing;
    TestNetworkNamespace::runIn(clientNamespace, [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval guard { 30, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(VlessLab::kCloserPort);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr);
        const auto started = std::chrono::steady_clock::now();
        const auto since = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        };
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0
            && ::send(fd, "request\n", 8, MSG_NOSIGNAL) == 8) {
            CloseTiming measured;
            QByteArray answer;
            char buffer[512];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    if (n == 0 && answer == NamespaceTcpCloser::kAnswer) {
                        measured.closeMs = since();
                        timing = measured;
                    }
                    break;
                }
                if (answer.isEmpty())
                    measured.firstByteMs = since();
                answer.append(buffer, n);
            }
        }
        if (fd >= 0)
            ::close(fd);
    });
    return timing;
}

} // namespace

// What the tunnel costs on top of the proxy core: the same download and the
// same small request from the client namespace, once through TUN, tun2socks
// and the core (the connection with site split tunnelling off) and once
// through the core's SOCKS inbound directly, in one run over the same VLESS
// server. Reported as the throughput ratio (goal 0.5 or more) and the added
// time of a small request (goal 1 ms or less); nothing is asserted on time.
class BenchXrayCoreTunnel : public QObject
{
    Q_OBJECT

    std::unique_ptr<VlessEndToEndRig> rig;
    QString unavailable;

    // curl in the client namespace: the value of the write-out, or nothing.
    std::optional<double> curl(const QStringList &extra, const QString &url, const QString &writeOut)
    {
        const std::optional<QByteArray> out = rig->network.runInClient(
                QStandardPaths::findExecutable("curl"),
                QStringList { "-s", "-f", "-o", "/dev/null", "--max-time", "60", "-w", writeOut } + extra + QStringList { url },
                QProcessEnvironment::systemEnvironment(), {}, 90000);
        bool ok = false;
        const double value = out ? out->toDouble(&ok) : 0;
        return ok ? std::optional<double>(value) : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        unavailable = EndToEndNetwork::unavailableReason({ QStringLiteral("curl") });
        if (!unavailable.isEmpty())
            return;
        rig = std::make_unique<VlessEndToEndRig>();
        unavailable = rig->start(kNames, ky::test::buildPath("KY_TUN2SOCKS_PROGRAM"));
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    void cleanupTestCase()
    {
        rig.reset();
    }

    // A request read until its peer closes, through the tunnel and straight
    // (site split tunnelling sends one address of the same service through
    // the tunnel, the other straight), in pairs within one run. The close
    // crosses the tunnel at once: goal, per pair, the tunnel's time at most
    // 1.2 times the straight one plus the tunnel's round trip (its time to
    // the answer's first byte), reported as the median of tunnel / (1.2
    // straight + round trip), goal <= 1, with the lab's server closing at
    // once too, as the client's engine does; and the same against a server
    // on v2ray's own timers, which hold each close on the server's side.
    // Nothing is asserted on time.
    void aCloseCrossesTheTunnelAtOnce_data()
    {
        QTest::addColumn<bool>("serverOnEngineDefaults");
        QTest::newRow("the server closes at once") << false;
        QTest::newRow("the server on v2ray's default timers") << true;
    }
    void aCloseCrossesTheTunnelAtOnce()
    {
        QFETCH(bool, serverOnEngineDefaults);
        rig->lab.stopVlessServer();
        rig->lab.setServerOnEngineDefaults(serverOnEngineDefaults);
        QCOMPARE(rig->lab.restartVlessServer(), QString());
        const auto restore = qScopeGuard([this] {
            rig->lab.stopVlessServer();
            rig->lab.setServerOnEngineDefaults(false);
            rig->lab.restartVlessServer();
        });
        EndToEndRun run;
        run.begin(rig->installation, {},
                  rig->driverCommands(kNames, VlessLab::serverRecord(VlessLab::clientDocument(socksInbound(), false)),
                                      { "split-sites " + VlessLab::kSiteAddress }));
        if (QTest::currentTestFailed())
            return;
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        const QString clientNamespace = rig->network.clientNamespace();
        // The listed site's route follows the Connected a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(
            namespaceIpJson(clientNamespace, { "route", "get", VlessLab::kSiteAddress }).first().toObject().value("dev").toString(),
            QStringLiteral("tun2"), 20000);

        const int pairs = kyFullBenchmark() ? 150 : 20;
        QList<double> ratios, tunnel, straight, roundTrip;
        for (int pair = 0; pair < pairs; ++pair) {
            const std::optional<CloseTiming> through = requestUntilClosed(clientNamespace, VlessLab::kSiteAddress);
            const std::optional<CloseTiming> direct = requestUntilClosed(clientNamespace, VlessLab::kOtherSiteAddress);
            QVERIFY(through && direct);
            tunnel << through->closeMs;
            straight << direct->closeMs;
            roundTrip << through->firstByteMs;
            ratios << through->closeMs / (1.2 * direct->closeMs + through->firstByteMs);
        }
        qInfo().noquote() << QStringLiteral("read until closed: tunnel %1 ms (answer after %2 ms), straight %3 ms, "
                                            "tunnel / (1.2 straight + round trip) %4 (goal <= 1)")
                                 .arg(median(tunnel), 0, 'f', 2)
                                 .arg(median(roundTrip), 0, 'f', 2)
                                 .arg(median(straight), 0, 'f', 2)
                                 .arg(median(ratios), 0, 'f', 2);
        QVERIFY(median(ratios) > 0);

        const QJsonObject disconnected = run.disconnect(60000);
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        run.endDriver();
        run.stopService();
    }

    void tunnelAgainstTheCoresInbound()
    {
        QJsonObject inbound = socksInbound();
        inbound.insert("settings", QJsonObject { { "auth", "password" },
                                                 { "udp", true },
                                                 { "accounts", QJsonArray { QJsonObject { { "user", kUser }, { "pass", kPassword } } } } });
        EndToEndRun run;
        run.begin(rig->installation, {},
                  rig->driverCommands(kNames, VlessLab::serverRecord(VlessLab::clientDocument(inbound, false))));
        if (QTest::currentTestFailed())
            return;
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));

        // The inbound as the core runs it: the client picks its port.
        const QJsonObject coreInbound = rig->runningEngineDocument().value("inbounds").toArray().first().toObject();
        const int socksPort = coreInbound.value("port").toInt();
        const QJsonObject account = coreInbound.value("settings").toObject().value("accounts").toArray().first().toObject();
        QCOMPARE(account.value("user").toString(), kUser);

        const QString big = QStringLiteral("http://%1/big").arg(VlessLab::kSiteAddress);
        const QString small = QStringLiteral("http://%1/small").arg(VlessLab::kSiteAddress);
        const QStringList socks { "--socks5", QStringLiteral("127.0.0.1:%1").arg(socksPort), "--proxy-user",
                                  account.value("user").toString() + u':' + account.value("pass").toString() };
        const int rounds = kyFullBenchmark() ? 5 : 2;
        const int requests = kyFullBenchmark() ? 50 : 15;
        QList<double> tunnelSpeed, socksSpeed, tunnelTime, socksTime;
        for (int round = 0; round < rounds; ++round) {
            const std::optional<double> throughTunnel = curl({}, big, "%{speed_download}");
            const std::optional<double> throughSocks = curl(socks, big, "%{speed_download}");
            QVERIFY(throughTunnel && throughSocks);
            tunnelSpeed << *throughTunnel;
            socksSpeed << *throughSocks;
        }
        for (int request = 0; request < requests; ++request) {
            const std::optional<double> throughTunnel = curl({}, small, "%{time_total}");
            const std::optional<double> throughSocks = curl(socks, small, "%{time_total}");
            QVERIFY(throughTunnel && throughSocks);
            tunnelTime << *throughTunnel;
            socksTime << *throughSocks;
        }
        const double ratio = median(tunnelSpeed) / std::max(1.0, median(socksSpeed));
        const double addedMs = (median(tunnelTime) - median(socksTime)) * 1000.0;
        qInfo().noquote() << QStringLiteral("throughput: tunnel %1 MB/s, core inbound %2 MB/s, ratio %3 (goal >= 0.5)")
                                 .arg(median(tunnelSpeed) / 1e6, 0, 'f', 1)
                                 .arg(median(socksSpeed) / 1e6, 0, 'f', 1)
                                 .arg(ratio, 0, 'f', 2);
        qInfo().noquote() << QStringLiteral("small request: tunnel %1 ms, core inbound %2 ms, added %3 ms (goal <= 1)")
                                 .arg(median(tunnelTime) * 1000.0, 0, 'f', 2)
                                 .arg(median(socksTime) * 1000.0, 0, 'f', 2)
                                 .arg(addedMs, 0, 'f', 2);
        QVERIFY(ratio > 0);

        const QJsonObject disconnected = run.disconnect(60000);
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        run.endDriver();
        run.stopService();
    }
};

QTEST_GUILESS_MAIN(BenchXrayCoreTunnel)
#include "bench_xraycoretunnel.moc"
