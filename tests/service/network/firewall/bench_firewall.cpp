// The OpenVPN start gives enablePeerTraffic 5 s: this measures the peer
// filters for 250, 1,000 and 4,000 site ranges with 100 allowed DNS servers
// on the in-memory engine, so the engine's own share is small and the growth
// with the sites shows. Figures go to stderr; the log lines go to stdout.

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include "firewallfixture.h"

using namespace corvel;
using namespace corvel::firewalltest;

namespace {

constexpr int kRuns = 3;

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

qsizetype recordBytes(const WindowsFirewall &firewall)
{
    qsizetype bytes = firewall.activeFilterIds().capacity() * qsizetype(sizeof(quint64));
    for (const QList<quint64> &ids : firewall.peerFilterIds())
        bytes += ids.capacity() * qsizetype(sizeof(quint64));
    return bytes;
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
        WindowsFirewall *firewall = fixture.create();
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
        std::fprintf(stderr, "bench_firewall: %d sites: %d peer filters, median %.2f ms (min %.2f ms), records %lld bytes\n",
                     sites, filters, nanoseconds.at(kRuns / 2) / 1e6, nanoseconds.constFirst() / 1e6,
                     static_cast<long long>(bytes));
    }
};

QTEST_GUILESS_MAIN(BenchFirewall)
#include "bench_firewall.moc"
