#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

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
