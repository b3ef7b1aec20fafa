// The OpenVPN start gives enablePeerTraffic 5 s: this measures the peer's
// part of the kill switch for 250, 1,000 and 4,000 site ranges with 100
// allowed DNS servers over the in-memory nftables, so the firewall's own
// share (policy, table, JSON) and its growth with the sites show. Then the
// kill switch's enable in the kernel (nftables, in a network namespace of
// the run's own) against a bare libnftables load of the same final table,
// built once outside the clock, and what the kill switch's rules cost the
// traffic that walks them: new TCP connections and TCP throughput (iperf3)
// over a veth, with the rules against none. Each is paired: the two sides
// alternate, each pair gives a ratio of their best turns, and the median
// ratio is the figure, so load on the machine that comes and goes falls on
// both sides alike. A
// failed measurement says which side of which pair failed. Figures go to
// stderr; the log lines go to stdout.

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "firewallfixture.h"
#include "platform/firewall/nftablesloader.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/benchscale.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using namespace corvel::firewalltest;

namespace {

constexpr int kRuns = 3;
// Turns each side takes within a pair; a second of iperf3 each for the
// throughput.
constexpr int kRounds = 4;
constexpr int kThroughputRounds = 2;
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
        // Every other /24, so that no two sites join into one range.
        const QHostAddress network(quint32((10u << 24) | (quint32(i) << 9)));
        config.allowedIPAddressRanges.append(CidrAddress(network, 24));
    }
    for (int i = 0; i < 100; ++i)
        config.allowedDnsServers.append(QStringLiteral("192.0.2.%1").arg(i + 1));
    return config;
}

// The kernel's loader, which keeps the last batch it was handed.
class RecordingLoader : public NftablesLoader
{
public:
    platform::Status run(const QByteArray &json) override
    {
        last = json;
        return real.run(json);
    }

    LibNftablesLoader real;
    QByteArray last;
};

// The kill switch as a connection asks for it: the tunnel's adapter, then
// the peer's part; nanoseconds of the whole, or -1. The table goes again
// outside the clock.
qint64 enableOnce(Firewall &firewall, const InterfaceConfig &config, int adapterIndex)
{
    QElapsedTimer timer;
    timer.start();
    const bool enabled = firewall.enableKillSwitch(adapterIndex) && firewall.enablePeerTraffic(config);
    const qint64 elapsed = timer.nsecsElapsed();
    return firewall.disableKillSwitch() && enabled ? elapsed : -1;
}

// One load of the batch into a namespace without the table; nanoseconds, or
// -1. The table goes again outside the clock.
qint64 bareLoadOnce(NftablesLoader &loader, const QByteArray &batch)
{
    QElapsedTimer timer;
    timer.start();
    const bool loaded = loader.run(batch).ok();
    const qint64 elapsed = timer.nsecsElapsed();
    return loader.run(nftables::replaceTable({})).ok() && loaded ? elapsed : -1;
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// One side of a paired figure: its name, for a failure, and one
// measurement (0 or less when it failed).
struct Side
{
    const char *name;
    std::function<double()> measure;
};

// Which of a side's figures within a pair counts: a time's lowest, or a
// rate's highest.
enum class Best { Lowest, Highest };

// Measures `pairs` pairs of (baseline, subject), the side that goes first
// alternating from pair to pair so that neither always meets a warmer or
// colder machine; the ratios subject / baseline, and each side's figures.
// Within a pair the two sides take `rounds` turns, and each side's best
// figure counts: on a machine that other work keeps busy, the run it
// disturbed least is the one that shows what the measured work costs. A
// side that fails (0 or less) fails the whole: no ratios, and `failure`
// names the side and the pair.
QList<double> pairedRatios(int pairs, int rounds, Best best, const Side &baseline, const Side &subject,
                           QList<double> *baselines, QList<double> *subjects, QString *failure)
{
    const auto better = [best](double a, double b) { return best == Best::Lowest ? std::min(a, b) : std::max(a, b); };
    QList<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double first = 0;
        double second = 0;
        for (int round = 0; round < rounds; ++round) {
            double baselineFigure = 0;
            double subjectFigure = 0;
            if ((pair + round) % 2 == 0) {
                baselineFigure = baseline.measure();
                subjectFigure = subject.measure();
            } else {
                subjectFigure = subject.measure();
                baselineFigure = baseline.measure();
            }
            if (baselineFigure <= 0 || subjectFigure <= 0) {
                *failure = QStringLiteral("pair %1 of %2: the measurement %3 failed")
                                   .arg(pair + 1)
                                   .arg(pairs)
                                   .arg(QString::fromLatin1(baselineFigure <= 0 ? baseline.name : subject.name));
                return {};
            }
            first = round == 0 ? baselineFigure : better(first, baselineFigure);
            second = round == 0 ? subjectFigure : better(second, subjectFigure);
        }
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

// A TCP server that answers each connection with one byte and closes it,
// listening inside a namespace and answering on a thread of its own.
class ByteServer
{
public:
    // On every address of the namespace.
    ByteServer(const QString &namespaceName, quint16 port)
    {
        TestNetworkNamespace::runIn(namespaceName, [&] {
            m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        });
        const int reuse = 1;
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        if (m_listener < 0 || ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0
            || ::bind(m_listener, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0
            || ::listen(m_listener, 128) != 0)
            return;
        m_thread = std::thread([listener = m_listener] {
            for (;;) {
                const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) {
                    if (errno == EINTR || errno == ECONNABORTED)
                        continue;
                    return;
                }
                const char byte = 'k';
                (void)!::write(connection, &byte, 1);
                ::close(connection);
            }
        });
    }

    ~ByteServer()
    {
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    bool isListening() const { return m_thread.joinable(); }

private:
    int m_listener = -1;
    std::thread m_thread;
};

// One TCP connection, answered with a byte and closed; false when it was
// refused or dropped (within the bound: a dropped packet fails it, it does
// not hang it).
bool connectOnce(const sockaddr_in &to, int boundSeconds)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    const timeval bound { boundSeconds, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char byte = 0;
    return ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0 && ::read(fd, &byte, 1) == 1;
}

// A network setting of the namespace the calling thread is in; empty, or
// why it could not be set.
QString setNamespaceValue(const char *name, const QByteArray &value)
{
    QFile setting(QStringLiteral("/proc/sys/") + QLatin1String(name));
    if (!setting.open(QIODevice::WriteOnly) || setting.write(value + '\n') != value.size() + 1)
        return QStringLiteral("cannot set %1: %2").arg(QLatin1String(name), setting.errorString());
    return {};
}

sockaddr_in socketAddress(const QByteArray &address, quint16 port)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.constData(), &to.sin_addr);
    return to;
}

// New TCP connections per second over `count` connections made one after
// another; 0 when one failed. A tenth as many go first outside the clock, so
// both sides start warm.
double connectionsPerSecond(const QByteArray &address, quint16 port, int count)
{
    const sockaddr_in to = socketAddress(address, port);
    for (int i = 0; i < count / 10; ++i) {
        if (!connectOnce(to, 5))
            return 0;
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (!connectOnce(to, 5))
            return 0;
    }
    return double(count) / (double(timer.nsecsElapsed()) / 1e9);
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
        for (int run = 0; run < kRuns; ++run) {
            QVERIFY(firewall->enableKillSwitch(5));
            QElapsedTimer timer;
            timer.start();
            QVERIFY(firewall->enablePeerTraffic(config));
            nanoseconds.append(timer.nsecsElapsed());
            if (run + 1 < kRuns)
                QVERIFY(firewall->disableKillSwitch());
        }
        std::sort(nanoseconds.begin(), nanoseconds.end());
        const NftablesRuleset &table = fixture.nftables().ruleset();
        const qsizetype elements = table.setElements("blocked4").size() + table.setElements("dns4").size()
                + table.setElements("exceptions4").size();
        // The sites, the server, and the DNS servers: the gateway and the
        // hundred in a row, which join into one range.
        QCOMPARE(elements, qsizetype(sites + 1 + 2));
        qInfo("%d sites: %d rules, %lld set elements, median %.2f ms (min %.2f ms)", sites, table.ruleCount(),
              static_cast<long long>(elements), nanoseconds.at(kRuns / 2) / 1e6, nanoseconds.constFirst() / 1e6);
    }

    void enableAgainstABareLoad_data()
    {
        QTest::addColumn<int>("sites");
        QTest::newRow("1000 sites") << 1000;
        QTest::newRow("4000 sites") << 4000;
    }

    void enableAgainstABareLoad()
    {
        QFETCH(int, sites);
        TestNetworkNamespace space(QStringLiteral("benchfw"));
        if (const QString error = space.enter(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        const InterfaceConfig config = peerWithSites(sites);
        const auto recording = std::make_shared<RecordingLoader>();
        Firewall::usePlatform({ recording });
        Firewall *firewall = Firewall::create(nullptr);
        const auto closeFirewall = qScopeGuard([] { Firewall::closeInstance(); });
        // Once before measuring, which also gives the final table's batch:
        // the first enable loads and allocates what the later ones reuse.
        QVERIFY(firewall->enableKillSwitch(1) && firewall->enablePeerTraffic(config));
        const QByteArray finalTable = recording->last;
        QVERIFY(finalTable.contains("blocked4") && firewall->disableKillSwitch());
        LibNftablesLoader bare;
        QVERIFY(bareLoadOnce(bare, finalTable) > 0);

        const std::function<double()> enable = [&] { return double(enableOnce(*firewall, config, 1)); };
        const std::function<double()> load = [&] { return double(bareLoadOnce(bare, finalTable)); };
        QList<double> enableNs, loadNs;
        QString failure;
        const QList<double> ratios = pairedRatios(pairCount(), kRounds, Best::Lowest, { "bare load", load },
                                                  { "kill switch enable", enable }, &loadNs, &enableNs, &failure);
        QVERIFY2(!ratios.isEmpty(), qPrintable(failure));
        qInfo("enable with %d sites: %.2f ms, a bare load of the same table %.2f ms (%lld bytes; medians), paired "
              "ratio %.2f (median of %lld, goal <= 1.5)",
              sites, medianOf(enableNs) / 1e6, medianOf(loadNs) / 1e6, static_cast<long long>(finalTable.size()),
              medianOf(ratios), static_cast<long long>(ratios.size()));
    }

    // The traffic a user's machine sends beside the tunnel while the kill
    // switch is on (the site split's other addresses): it leaves over the
    // machine's own link (a veth to the server), not the tunnel's adapter (a
    // veth of its own), so every outbound packet walks the kill switch's
    // rules down to the peer's 1,000 site ranges, which it does not match,
    // and passes; replies walk the input rules the same way. New connections,
    // one after another, and TCP throughput (iperf3) from a machine with the
    // rules in place, against the same from a twin machine without them
    // (a namespace of its own, wired to the same server alike): no change of
    // the rules runs beside a measurement.
    void throughputWithRules()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("iperf3")).isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("iperf3 is not installed"));
        TestNetworkNamespace client(QStringLiteral("benchfwc"));
        TestNetworkNamespace twin(QStringLiteral("benchfwt"));
        TestNetworkNamespace server(QStringLiteral("benchfws"));
        QString error = server.create();
        if (error.isEmpty())
            error = twin.create();
        if (error.isEmpty())
            error = client.enter();
        if (error.isEmpty()) {
            client.ipBatch(QStringLiteral("link add kyb0 type veth peer name kyb1 netns %1\n"
                                          "addr add 10.95.0.2/24 dev kyb0\nlink set kyb0 up\n"
                                          "link add kyt0 type veth peer name kyt1\naddr add 10.96.0.2/24 dev kyt0\n"
                                          "link set kyt0 up\nlink set kyt1 up\n")
                                   .arg(server.name())
                                   .toLocal8Bit(),
                           &error);
        }
        // 10.0.0.1 is in the first of the peer's sites, reached over the veth too.
        if (error.isEmpty())
            client.ipBatch("route add 10.0.0.0/24 dev kyb0\n", &error);
        if (error.isEmpty())
            twin.ipBatch(QStringLiteral("link add kyb0 type veth peer name kyb2 netns %1\n"
                                        "addr add 10.94.0.2/24 dev kyb0\nlink set kyb0 up\n")
                                 .arg(server.name())
                                 .toLocal8Bit(),
                         &error);
        if (error.isEmpty())
            server.ipBatch("addr add 10.95.0.1/24 dev kyb1\naddr add 10.0.0.1/24 dev kyb1\nlink set kyb1 up\n"
                           "addr add 10.94.0.1/24 dev kyb2\nlink set kyb2 up\n",
                           &error);
        // Thousands of connections one after another from one address: the
        // client namespaces reuse the ports their closed ones wait on, so the
        // figure is what a connection costs, not a search for a free port.
        const auto tuneForConnections = [&error] {
            if (error.isEmpty())
                error = setNamespaceValue("net/ipv4/tcp_tw_reuse", "1");
            if (error.isEmpty())
                error = setNamespaceValue("net/ipv4/ip_local_port_range", "1024 65535");
        };
        tuneForConnections();
        if (error.isEmpty() && !TestNetworkNamespace::runIn(twin.name(), tuneForConnections) && error.isEmpty())
            error = QStringLiteral("cannot enter the namespace %1").arg(twin.name());
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        ky::test::TestProcess iperfServer;
        iperfServer.start(QStringLiteral("ip"), { "netns", "exec", server.name(), "iperf3", "-s" });
        QVERIFY(iperfServer.waitForStarted());
        const auto stopServer = qScopeGuard([&iperfServer] {
            iperfServer.kill();
            iperfServer.waitForFinished();
        });
        // Not one of the sites (10.0.0.0/24 up to 10.7.206.0/24).
        const QByteArray serverAddress = "10.95.0.1";
        const QByteArray serverAddressFromTheTwin = "10.94.0.1";
        constexpr quint16 kConnectionPort = 5301;
        ByteServer byteServer(server.name(), kConnectionPort);
        QVERIFY2(byteServer.isListening(), "no TCP listener in the server's namespace");

        const int seconds = kyFullBenchmark() ? 2 : 1;
        const int connections = kyFullBenchmark() ? 2000 : 300;
        // A measurement on the twin, without rules.
        const auto onTheTwin = [&](const std::function<double()> &measure) {
            double figure = 0;
            return TestNetworkNamespace::runIn(twin.name(), [&] { figure = measure(); }) ? figure : 0.0;
        };
        const std::function<double()> connect = [&] {
            return connectionsPerSecond(serverAddress, kConnectionPort, connections);
        };
        const std::function<double()> connectFromTheTwin = [&] {
            return onTheTwin([&] { return connectionsPerSecond(serverAddressFromTheTwin, kConnectionPort, connections); });
        };
        const std::function<double()> bulk = [&] { return throughput(QString::fromLatin1(serverAddress), seconds); };
        const std::function<double()> bulkFromTheTwin = [&] {
            return onTheTwin([&] { return throughput(QString::fromLatin1(serverAddressFromTheTwin), seconds); });
        };
        // The server answers once it listens: the first run waits for it.
        double first = 0;
        for (int attempt = 0; attempt < 50 && first == 0; ++attempt) {
            first = bulkFromTheTwin();
            if (first == 0)
                QTest::qWait(100);
        }
        QVERIFY2(first > 0, "iperf3 measured nothing without rules");
        QVERIFY2(connectFromTheTwin() > 0, "the connections without rules failed");

        // The rules stand between the machine and the server, down to the
        // sites: a connection to a site over the machine's own link gets
        // through without them and not with them.
        const sockaddr_in site = socketAddress("10.0.0.1", kConnectionPort);
        QVERIFY2(connectOnce(site, 5), "no connection to the site's address without rules");
        Firewall::usePlatform({ NftablesLoader::system() });
        Firewall *firewall = Firewall::create(nullptr);
        QVERIFY(firewall);
        const auto closeFirewall = qScopeGuard([] { Firewall::closeInstance(); });
        const InterfaceConfig peer = peerWithSites(1000);
        QVERIFY(firewall->enableKillSwitch(int(::if_nametoindex("kyt0"))) && firewall->enablePeerTraffic(peer));
        QVERIFY2(!connectOnce(site, 1), "a site was reached beside the tunnel with the kill switch's rules in");

        QString failure;
        QList<double> withoutRules, withTheRules;
        const QList<double> connectRatios
                = pairedRatios(pairCount(), kRounds, Best::Highest, { "new connections without rules", connectFromTheTwin },
                               { "new connections with the kill switch's rules", connect }, &withoutRules,
                               &withTheRules, &failure);
        QVERIFY2(!connectRatios.isEmpty(), qPrintable(failure));
        qInfo("New TCP connections beside the tunnel: %.0f/s without rules, %.0f/s with the kill switch's (1,000 "
              "sites; medians of %d connections each), paired ratio %.3f (median of %lld, goal >= 0.95)",
              medianOf(withoutRules), medianOf(withTheRules), connections, medianOf(connectRatios),
              static_cast<long long>(connectRatios.size()));

        withoutRules.clear();
        withTheRules.clear();
        const QList<double> bulkRatios
                = pairedRatios(pairCount(), kThroughputRounds, Best::Highest, { "iperf3 without rules", bulkFromTheTwin },
                               { "iperf3 with the kill switch's rules", bulk }, &withoutRules, &withTheRules, &failure);
        QVERIFY2(!bulkRatios.isEmpty(), qPrintable(failure));
        qInfo("TCP beside the tunnel: %.2f Gbit/s without rules, %.2f Gbit/s with the kill switch's (medians), paired "
              "ratio %.3f (median of %lld, goal >= 0.95)",
              medianOf(withoutRules) / 1e9, medianOf(withTheRules) / 1e9, medianOf(bulkRatios),
              static_cast<long long>(bulkRatios.size()));
    }
};

QTEST_GUILESS_MAIN(BenchFirewall)
#include "bench_firewall.moc"
