// The OpenVPN start gives enablePeerTraffic 5 s: this measures the peer
// filters for 250, 1,000 and 4,000 site ranges with 100 allowed DNS servers
// on the in-memory engine, so the engine's own share is small and the growth
// with the sites shows. Then the kernel's engine (nftables, in a network
// namespace of the run's own) against the in-memory one for the same kill
// switch, and TCP throughput over a veth with the kill switch's rules
// against none (iperf3). Both are paired: the two sides alternate, each pair
// gives a ratio, and the median ratio is the figure, so load on the machine
// that comes and goes falls on both sides alike. Figures go to stderr; the
// log lines go to stdout.

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <net/if.h>

#include "firewallfixture.h"
#include "platform/firewall/nftablesfilterengine.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/benchscale.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using namespace corvel::firewalltest;

namespace {

constexpr int kRuns = 3;
// Pairs of a paired figure; the largest inputs get more.
int pairCount()
{
    return kyFullBenchmark() ? 9 : 5;
}

InterfaceConfig peerWithSites(int sites)
{
    InterfaceConfig config;
    config.serverPublicKey = QStringLiteral("openvpn");
    config.primaryDnsServer = QStringLiteral("10.8.0.1");
    config.serverIpv4Gateway = QStringLiteral("10.8.0.1");
    config.serverIpv4AddrIn = QStringLiteral("203.0.113.10");
    config.excludedAddresses = { config.serverIpv4AddrIn };
    for (int i = 0; i < sites; ++i) {
        const QHostAddress network(quint32((10u << 24) | (quint32(i) << 8)));
        config.allowedIPAddressRanges.append(CidrAddress(network, 24));
    }
    for (int i = 0; i < 100; ++i)
        config.allowedDnsServers.append(QStringLiteral("192.0.2.%1").arg(i + 1));
    return config;
}

qsizetype recordBytes(const Firewall &firewall)
{
    qsizetype bytes = firewall.activeFilterIds().capacity() * qsizetype(sizeof(quint64));
    for (const QList<quint64> &ids : firewall.peerFilterIds())
        bytes += ids.capacity() * qsizetype(sizeof(quint64));
    return bytes;
}

// The kill switch as a connection asks for it: the tunnel's adapter, then
// the peer's filters; nanoseconds of the whole.
qint64 enableOnce(const std::shared_ptr<FilterEngine> &engine, const InterfaceConfig &config, int adapterIndex)
{
    Firewall::usePlatform(FirewallPlatform { engine, [] { return QCoreApplication::applicationFilePath(); },
                                                    [] { return QList<NetworkInterfaceRow>(); } });
    Firewall *firewall = Firewall::create(nullptr);
    if (!firewall)
        return -1;
    QElapsedTimer timer;
    timer.start();
    const bool enabled = firewall->enableKillSwitch(adapterIndex) && firewall->enablePeerTraffic(config);
    const qint64 elapsed = timer.nsecsElapsed();
    firewall->disableKillSwitch();
    Firewall::closeInstance();
    return enabled ? elapsed : -1;
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Measures `pairs` pairs of (baseline, subject), the side that goes first
// alternating from pair to pair so that neither always meets a warmer or
// colder machine; the ratios subject / baseline, and each side's figures.
// A side that fails (0 or less) fails the whole: no ratios.
QList<double> pairedRatios(int pairs, const std::function<double()> &baseline, const std::function<double()> &subject,
                           QList<double> *baselines, QList<double> *subjects)
{
    QList<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double first = 0;
        double second = 0;
        if (pair % 2 == 0) {
            first = baseline();
            second = subject();
        } else {
            second = subject();
            first = baseline();
        }
        if (first <= 0 || second <= 0)
            return {};
        ratios << second / first;
        *baselines << first;
        *subjects << second;
    }
    return ratios;
}

// iperf3's received bits per second of one run; 0 when it failed.
double throughput(const QString &serverAddress, int seconds)
{
    ky::test::TestProcess client;
    client.start(QStringLiteral("iperf3"), { "-c", serverAddress, "-t", QString::number(seconds), "-J" });
    if (!client.waitForFinished(60000))
        return 0;
    const QJsonObject result = QJsonDocument::fromJson(client.readAllStandardOutput()).object();
    return result.value("end").toObject().value("sum_received").toObject().value("bits_per_second").toDouble();
}

} // namespace

class BenchFirewall : public QObject
{
    Q_OBJECT
private slots:
    void peerTraffic_data()
    {
        QTest::addColumn<int>("sites");
        QTest::newRow("250 sites") << 250;
        QTest::newRow("1000 sites") << 1000;
        QTest::newRow("4000 sites") << 4000;
    }

    void peerTraffic()
    {
        QFETCH(int, sites);
        const InterfaceConfig config = peerWithSites(sites);
        FirewallFixture fixture;
        Firewall *firewall = fixture.create();
        QVERIFY(firewall);

        QList<qint64> nanoseconds;
        int filters = 0;
        qsizetype bytes = 0;
        for (int run = 0; run < kRuns; ++run) {
            QVERIFY(firewall->enableKillSwitch(5));
            QElapsedTimer timer;
            timer.start();
            QVERIFY(firewall->enablePeerTraffic(config));
            nanoseconds.append(timer.nsecsElapsed());
            filters = int(firewall->peerFilterIds().value(config.serverPublicKey).size());
            bytes = recordBytes(*firewall);
            QVERIFY(firewall->disableKillSwitch());
        }
        std::sort(nanoseconds.begin(), nanoseconds.end());
        QCOMPARE(filters, 2 * (sites + 2 + 100 + 1));
        qInfo("%d sites: %d peer filters, median %.2f ms (min %.2f ms), records %lld bytes", sites, filters,
              nanoseconds.at(kRuns / 2) / 1e6, nanoseconds.constFirst() / 1e6, static_cast<long long>(bytes));
    }

    void nftablesAgainstInMemory_data()
    {
        QTest::addColumn<int>("sites");
        QTest::newRow("1000 sites") << 1000;
        QTest::newRow("4000 sites") << 4000;
    }

    void nftablesAgainstInMemory()
    {
        QFETCH(int, sites);
        TestNetworkNamespace space(QStringLiteral("benchfw"));
        if (const QString error = space.enter(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QTemporaryDir state;
        const InterfaceConfig config = peerWithSites(sites);
        const std::function<double()> kernel = [&] {
            return double(enableOnce(std::make_shared<NftablesFilterEngine>(state.filePath("k.json"),
                                                                            NftablesLoader::system()),
                                     config, 1));
        };
        const std::function<double()> memory = [&] {
            return double(enableOnce(std::make_shared<InMemoryFilterEngine>(state.filePath("m.json")), config, 1));
        };
        // Once each before measuring: the first enable loads and allocates what the later ones reuse.
        QVERIFY(kernel() > 0 && memory() > 0);
        QList<double> kernelNs, memoryNs;
        const QList<double> ratios = pairedRatios(pairCount(), memory, kernel, &memoryNs, &kernelNs);
        QVERIFY(!ratios.isEmpty());
        qInfo("enable with %d sites: nftables %.2f ms, in memory %.2f ms (medians), paired ratio %.2f "
              "(median of %lld, goal <= 2)",
              sites, medianOf(kernelNs) / 1e6, medianOf(memoryNs) / 1e6, medianOf(ratios),
              static_cast<long long>(ratios.size()));
    }

    void throughputWithRules()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("iperf3")).isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("iperf3 is not installed"));
        TestNetworkNamespace client(QStringLiteral("benchfwc"));
        TestNetworkNamespace server(QStringLiteral("benchfws"));
        QString error = server.create();
        if (error.isEmpty())
            error = client.enter();
        if (error.isEmpty()) {
            client.ipBatch(QStringLiteral("link add kyb0 type veth peer name kyb1 netns %1\n"
                                          "addr add 10.95.0.2/24 dev kyb0\nlink set kyb0 up\n")
                                   .arg(server.name())
                                   .toLocal8Bit(),
                           &error);
        }
        if (error.isEmpty())
            server.ipBatch("addr add 10.95.0.1/24 dev kyb1\nlink set kyb1 up\n", &error);
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        ky::test::TestProcess iperfServer;
        iperfServer.start(QStringLiteral("ip"), { "netns", "exec", server.name(), "iperf3", "-s", "-B", "10.95.0.1" });
        QVERIFY(iperfServer.waitForStarted());
        const auto stopServer = qScopeGuard([&iperfServer] {
            iperfServer.kill();
            iperfServer.waitForFinished();
        });
        // The server answers once it listens: the first run waits for it.
        const int seconds = kyFullBenchmark() ? 2 : 1;
        double first = 0;
        for (int attempt = 0; attempt < 50 && first == 0; ++attempt) {
            first = throughput(QStringLiteral("10.95.0.1"), seconds);
            if (first == 0)
                QTest::qWait(100);
        }
        QVERIFY(first > 0);

        // The veth stands for the tunnel's adapter: its traffic passes the
        // kill switch after the peer's 1,000 site filters are in.
        QTemporaryDir state;
        const auto engine = std::make_shared<NftablesFilterEngine>(state.filePath("k.json"), NftablesLoader::system());
        Firewall::usePlatform(FirewallPlatform { engine, [] { return QCoreApplication::applicationFilePath(); },
                                                        [] { return QList<NetworkInterfaceRow>(); } });
        Firewall *firewall = Firewall::create(nullptr);
        QVERIFY(firewall);
        const auto closeFirewall = qScopeGuard([] { Firewall::closeInstance(); });
        const InterfaceConfig peer = peerWithSites(1000);
        const int adapter = int(::if_nametoindex("kyb0"));
        const std::function<double()> without = [&] { return throughput(QStringLiteral("10.95.0.1"), seconds); };
        const std::function<double()> with = [&] {
            if (!firewall->enableKillSwitch(adapter) || !firewall->enablePeerTraffic(peer))
                return 0.0;
            const double bitsPerSecond = throughput(QStringLiteral("10.95.0.1"), seconds);
            return firewall->disableKillSwitch() ? bitsPerSecond : 0.0;
        };
        QList<double> withoutRules, withRules;
        const QList<double> ratios = pairedRatios(pairCount(), without, with, &withoutRules, &withRules);
        QVERIFY(!ratios.isEmpty());
        qInfo("TCP over veth: %.2f Gbit/s without rules, %.2f Gbit/s with the kill switch's (medians), paired ratio "
              "%.3f (median of %lld, goal >= 0.95)",
              medianOf(withoutRules) / 1e9, medianOf(withRules) / 1e9, medianOf(ratios),
              static_cast<long long>(ratios.size()));
    }
};

QTEST_GUILESS_MAIN(BenchFirewall)
#include "bench_firewall.moc"
