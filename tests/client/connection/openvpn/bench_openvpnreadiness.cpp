// The OpenVPN readiness check runs every 100 ms on the worker thread until
// the tunnel is proven, and the probe's route predicate once per address it
// uses. Both read the adapter and route tables; this measures one tick that
// reads both and does not prove, and one run of the predicate, in a
// namespace holding 5,000 routes.

#include <QTest>

#include <algorithm>

#include "client/connection/openvpn/tunnelproof.h"
#include "common/utils/networkutilities.h"
#include "platform/network/linuxroutetable.h"
#include "tests/platform/network/testnetworknamespace.h"

using namespace corvel;

namespace {

constexpr int kRoutes = 5000;
constexpr int kSamples = 101;
const QString kLink = QStringLiteral("kyovb0");
const QString kLocal = QStringLiteral("10.60.0.1");
const QString kGateway = QStringLiteral("10.60.0.2");
const QString kDns = QStringLiteral("10.60.0.53");

template<typename Run>
double medianMs(Run run)
{
    QList<double> samples;
    for (int i = 0; i < kSamples; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        samples.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples.at(kSamples / 2);
}

} // namespace

class BenchOpenVpnReadiness : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dnsFolder.isValid());
        m_namespace = std::make_unique<TestNetworkNamespace>(QStringLiteral("ovbench"));
        const QString error = m_namespace->enter();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QVERIFY(m_namespace->openTun(kLink));
        QByteArray commands = QStringLiteral("link set %1 up\naddress add %2/16 dev %1\n").arg(kLink, kLocal).toLatin1();
        for (int i = 0; i < kRoutes; ++i)
            commands += QStringLiteral("route add 10.%1.%2.0/24 dev %3\n").arg(100 + i / 256).arg(i % 256).arg(kLink).toLatin1();
        QString ipError;
        if (!m_namespace->ipBatch(commands, &ipError))
            KY_FIXTURE_UNAVAILABLE(ipError);
        m_table = std::make_unique<LinuxRouteTable>(InterfaceDnsStore(m_dnsFolder.path()));
        QVERIFY(InterfaceDnsStore(m_dnsFolder.path()).setServers(kLink, { QHostAddress(kDns) }));
        m_expected = { kLink, kLocal, kDns, kGateway };
        QTRY_VERIFY_WITH_TIMEOUT(m_table->adapterTable().has_value(), 5000);
        QVERIFY(m_table->ipv4Routes()->size() >= kRoutes);
    }

    void cleanupTestCase() { m_namespace.reset(); }

    // Before OpenVPN added its half-default routes: both tables read, no proof.
    void readinessTickWithoutProof()
    {
        QVERIFY(!proveTunnelInTables(*m_table, m_expected).isProven());
        const double median = medianMs([this] { proveTunnelInTables(*m_table, m_expected); });
        qInfo("readiness tick with %d routes, not proven: median %.3f ms (target 5 ms)", kRoutes, median);
    }

    // Once they are there: the best route to an address and a fresh proof.
    void routePredicate()
    {
        QString ipError;
        QVERIFY2(m_namespace->ipBatch(QStringLiteral("route add 0.0.0.0/1 via %1 dev %2 onlink\n"
                                                     "route add 128.0.0.0/1 via %1 dev %2 onlink\n")
                                              .arg(kGateway, kLink).toLatin1(), &ipError),
                 qPrintable(ipError));
        const TunnelProof proof = proveTunnelInTables(*m_table, m_expected);
        QVERIFY(proof.isProven());
        const QHostAddress target(QStringLiteral("198.51.100.7"));
        const auto predicate = [&] {
            return NetworkUtilities::bestRouteInterfaceIndex(target, *m_table) == proof.vpnAdapterIndex
                && proveTunnelInTables(*m_table, m_expected) == proof;
        };
        QVERIFY(predicate());
        const double median = medianMs(predicate);
        qInfo("route predicate with %d routes: median %.3f ms (target 5 ms)", kRoutes, median);
    }

private:
    QTemporaryDir m_dnsFolder;
    std::unique_ptr<TestNetworkNamespace> m_namespace;
    std::unique_ptr<LinuxRouteTable> m_table;
    TunnelProofExpectation m_expected;
};

QTEST_GUILESS_MAIN(BenchOpenVpnReadiness)
#include "bench_openvpnreadiness.moc"
