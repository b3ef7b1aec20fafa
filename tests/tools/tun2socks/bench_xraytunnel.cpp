// What the TUN link and tun2socks cost against an application that speaks
// SOCKS5 to the proxy core itself: TCP throughput and the round trip of a
// small request, both ways in the same run. The core is Debian's v2ray with
// a SOCKS5 inbound on the loopback (with an account, UDP on), as tun2socks
// takes no proxy elsewhere, and a direct outbound whose sockets carry a mark
// that routes them over a veth to a namespace of its own, where the far ends
// sit (the way the service routes the core's sockets past the tunnel).
// Printed as ratios; the goals (throughput at least half, at most 1 ms more
// round trip) are checked by the reader, not asserted.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/benchscale.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tools/tun2socks/socks5client.h"

using namespace corvel::tun;

namespace {

constexpr std::uint32_t kCoreAddress = 0x7f000001;  // 127.0.0.1, the core's inbound
// Used twice in initTestCase: as the sockopt mark of the core's outbound and in the ip rule that
// selects table 100. Both are written in decimal, 1264123905, and must stay equal, or the core's
// own connections would follow the main table into tun2 and come back to the core.
constexpr std::uint32_t kCoreMark = 0x4b590001;     // the mark of the core's own sockets
constexpr std::uint32_t kFarAddress = 0x0ad30001;   // 10.211.0.1, the far ends
constexpr std::uint16_t kCorePort = 1080;
constexpr std::uint16_t kSinkPort = 5001;
constexpr std::uint16_t kEchoPort = 5002;
constexpr std::uint16_t kIperfPort = 5201;
const char *const kUser = "bench";
const char *const kPassword = "bench-secret";

// The endpoint is in host byte order; 0x0ad30001 goes out as the bytes 10, 211, 0, 1.
sockaddr_in socketAddress(Endpoint endpoint)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

// A way to reach a far end: straight (through the link) or through the core.
enum class Path { Tunnel, Socks };

// Gives a connected blocking socket that the caller closes, or a negative number on failure.
int open(Path path, Endpoint target)
{
    if (path == Path::Socks) {
        const ProxyConnection connection = openProxyConnection(
            { { kCoreAddress, kCorePort }, kUser, kPassword }, ProxyCommand::Connect, target, 10000);
        return connection.fd;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = socketAddress(target);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Far-end servers, made inside the far namespace, served by threads that
// end with the listener.
class FarServers
{
public:
    // The shutdown makes the blocked accept4 fail, which ends serve() and lets the join return.
    // Closing comes last, so that no descriptor number can be reused while a thread still accepts
    // on it.
    ~FarServers()
    {
        for (const int fd : m_listeners)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread &thread : m_threads)
            thread.join();
        for (const int fd : m_listeners)
            ::close(fd);
    }
    bool start(const QString &farNamespace)
    {
        bool made = true;
        // A socket stays in the network namespace it was made in. Only its creation has to happen
        // in there; the threads that accept on it can be started outside.
        TestNetworkNamespace::runIn(farNamespace, [&] {
            for (const std::uint16_t port : { kSinkPort, kEchoPort }) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in address = socketAddress({ kFarAddress, port });
                made = made && fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                    && ::listen(fd, 64) == 0;
                // Kept even when a step failed, so the destructor still finds it, and in port
                // order: index 0 is the sink, index 1 the echo.
                m_listeners.push_back(fd);
            }
        });
        if (!made)
            return false;
        m_threads.emplace_back([fd = m_listeners[0]] { serve(fd, false); });
        m_threads.emplace_back([fd = m_listeners[1]] { serve(fd, true); });
        return true;
    }

private:
    static void serve(int listener, bool echo)
    {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // Captures plain values only, as a connection's thread is detached and may outlive the
            // FarServers object.
            std::thread([fd, echo] {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::vector<char> buffer(256 * 1024);
                for (;;) {
                    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                    // The sink only discards, so its loop runs until the client ends or fails. The
                    // echo also gives up when a chunk could not be returned whole.
                    if (n <= 0 || (echo && ::send(fd, buffer.data(), std::size_t(n), MSG_NOSIGNAL) != n))
                        break;
                }
                ::close(fd);
            }).detach();
        }
    }

    std::vector<int> m_listeners;
    std::vector<std::thread> m_threads;
};

// Bulk data on one connection for `seconds`; bits per second, counted until
// the far end has taken the last byte.
double throughput(Path path, double seconds)
{
    const int fd = open(path, { kFarAddress, kSinkPort });
    // Zero loses against any real result in throughputRatio(), so one failed connection does not
    // spoil the best of the rounds.
    if (fd < 0)
        return 0;
    std::vector<char> block(128 * 1024, 'x');
    QElapsedTimer timer;
    timer.start();
    double sent = 0;
    // The clock is looked at between sends only, and a send may block past the limit. The result
    // therefore divides by the time measured, not by `seconds`.
    while (timer.nsecsElapsed() < qint64(seconds * 1e9)) {
        const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += double(n);
    }
    ::shutdown(fd, SHUT_WR);
    // The sink never sends, so this receive waits until the connection ends, which the sink does
    // after reading everything. Without it, bytes still lying in socket buffers would count as
    // delivered.
    char byte = 0;
    ::recv(fd, &byte, 1, 0);
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    ::close(fd);
    // For example, 2.5e9 bytes in 2 s give 1e10, that is 10 Gbit/s.
    return sent * 8 / elapsed;
}

// The median round trip of a one-byte request and its answer, in
// microseconds.
double roundTripUs(Path path, int requests)
{
    const int fd = open(path, { kFarAddress, kEchoPort });
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<double> samples;
    char byte = 'r';
    for (int i = 0; i < requests; ++i) {
        QElapsedTimer timer;
        timer.start();
        // One request is under way at a time: the next byte leaves after the answer to the last
        // has come. A failure ends the loop, and the median is taken from the samples gathered so
        // far.
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || ::recv(fd, &byte, 1, 0) != 1)
            break;
        samples.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    ::close(fd);
    if (samples.empty())
        return -1;
    // Puts just the middle element in its place, without a full sort; of 2000 samples that is
    // index 1000. A median keeps a few slow requests from moving the result as they would a mean.
    std::nth_element(samples.begin(), samples.begin() + long(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

void ending(QProcess &process)
{
    ky::test::dieWithTest(process);
}

// Does nothing for a process that is not running, so cleanup can call it however far the set-up
// came. A process that ignores the request for 5 s is killed.
void stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

} // namespace

// The core, tun2socks and the measuring sockets live in the client namespace, the sink, echo and
// iperf3 servers in the far one. Qt Test runs the slots in the order they are declared, between
// initTestCase() and cleanupTestCase().
class BenchXrayTunnel : public QObject
{
    Q_OBJECT

    TestNetworkNamespace m_client { "xtc" };
    TestNetworkNamespace m_far { "xtf" };
    QTemporaryDir m_dir;
    ky::test::TestProcess m_core;
    ky::test::TestProcess m_tun2socks;
    ky::test::TestProcess m_iperfServer;
    // Held by pointer so that cleanupTestCase() can end the servers at a chosen point.
    std::unique_ptr<FarServers> m_servers;

    // Returns an empty string once the program runs, else the reason, which the caller compares
    // with QString().
    QString inFar(QProcess &process, const QString &program, const QStringList &arguments)
    {
        ending(process);
        // `ip netns exec` replaces itself with the program, so a later terminate() reaches the
        // program and not a wrapper. The search list names the sbin directories, which an ordinary
        // user's PATH may lack.
        process.start(QStandardPaths::findExecutable("ip", { "/usr/sbin", "/sbin", "/usr/bin", "/bin" }),
                      QStringList { "netns", "exec", m_far.name(), program } + arguments);
        return process.waitForStarted() ? QString() : program + QStringLiteral(" did not start");
    }

private slots:
    void initTestCase()
    {
        const QString v2ray = QStandardPaths::findExecutable("v2ray");
        const QString iperf = QStandardPaths::findExecutable("iperf3");
        if (v2ray.isEmpty() || iperf.isEmpty())
            KY_FIXTURE_UNAVAILABLE("v2ray and iperf3 are needed (scripts/deps.sh test)");
        QString error = m_far.create();
        if (error.isEmpty())
            error = m_client.enter();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QString ipError;
        const QByteArray far = m_far.name().toUtf8();
        if (!m_client.ipBatch("link set lo up\nlink add xtv0 type veth peer name xtv1 netns " + far
                                  + "\naddress add 10.210.0.1/24 dev xtv0\nlink set xtv0 up\n"
                                  + "rule add fwmark " + QByteArray::number(kCoreMark) + " lookup 100\n"
                                  + "route add 10.211.0.0/24 via 10.210.0.2 dev xtv0 table 100\n",
                              &ipError)
            || !m_far.ipBatch("link set lo up\nlink set xtv1 up\naddress add 10.210.0.2/24 dev xtv1\n"
                              "address add 10.211.0.1/32 dev lo\n",
                              &ipError))
            KY_FIXTURE_UNAVAILABLE(ipError);

        QVERIFY(m_dir.isValid());
        const QJsonObject account { { "user", kUser }, { "pass", kPassword } };
        // The inbound demands the same account that open() and tun2socks present.
        const QJsonObject config {
            { "log", QJsonObject { { "loglevel", "warning" } } },
            { "inbounds", QJsonArray { QJsonObject {
                  { "listen", "127.0.0.1" }, { "port", kCorePort }, { "protocol", "socks" },
                  { "settings", QJsonObject { { "auth", "password" }, { "accounts", QJsonArray { account } },
                                              { "udp", true }, { "ip", "127.0.0.1" } } } } } },
            { "outbounds", QJsonArray { QJsonObject {
                  { "protocol", "freedom" },
                  { "streamSettings", QJsonObject { { "sockopt", QJsonObject { { "mark", qint64(kCoreMark) } } } } } } } },
        };
        QFile file(m_dir.filePath("core.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
        // Closed before the core starts, since QFile buffers what is written and the core must
        // find the whole configuration.
        file.close();
        m_core.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_core.setStandardOutputFile(QProcess::nullDevice());
        ending(m_core);
        m_core.start(v2ray, { "-config", file.fileName() });
        QVERIFY(m_core.waitForStarted());
        m_iperfServer.setStandardOutputFile(QProcess::nullDevice());
        QCOMPARE(inFar(m_iperfServer, iperf, { "-s", "-B", "10.211.0.1", "-p", QString::number(kIperfPort) }),
                 QString());
        m_servers = std::make_unique<FarServers>();
        QVERIFY(m_servers->start(m_far.name()));
        // The core answers once its inbound listens; the ceiling only
        // bounds one that never does.
        QVERIFY(QTest::qWaitFor([] {
            // Each try logs in without asking for a destination and closes its connection again,
            // so no far end is involved yet.
            const ProxyConnection check = openProxyConnection({ { kCoreAddress, kCorePort }, kUser, kPassword },
                                                              ProxyCommand::AuthenticateOnly, {}, 1000);
            if (check.fd >= 0)
                ::close(check.fd);
            return check.fd >= 0;
        }, 30000));

        ending(m_tun2socks);
        m_tun2socks.setProcessChannelMode(QProcess::MergedChannels);
        m_tun2socks.start(ky::test::buildPath("KY_TUN2SOCKS_PROGRAM"),
                          { "-device", "tun://tun2", "-proxy",
                            QStringLiteral("socks5://%1:%2@127.0.0.1:%3").arg(kUser, kPassword).arg(kCorePort) });
        QByteArray output;
        // The output is collected over the polls, as the line may arrive in pieces. The wait also
        // ends when the program has exited, and the check after it then shows what was printed.
        QVERIFY(QTest::qWaitFor([&] {
            output += m_tun2socks.readAll();
            return output.contains("[STACK] tun://tun2 <-> socks5://") || m_tun2socks.state() == QProcess::NotRunning;
        }, 30000));
        QVERIFY2(m_tun2socks.state() == QProcess::Running, output.constData());
        QVERIFY(m_client.run("address add 10.33.0.2/32 dev tun2"));
        // From here on unmarked connections to the far ends enter the link, while the core's
        // marked ones still match the rule for table 100. It has to follow the wait, as the route
        // needs the device to exist.
        QVERIFY(m_client.run("route add 10.211.0.0/24 dev tun2"));
    }

    void cleanupTestCase()
    {
        // tun2socks goes first, while the proxy it depends on is still there; the namespace is
        // left once nothing of the test runs in it.
        stop(m_tun2socks);
        m_servers.reset();
        stop(m_iperfServer);
        stop(m_core);
        m_client.leave();
    }

    void throughputRatio()
    {
        // The short run takes about 12 s for three rounds of both paths, the full one about 60 s,
        // and iperf3 adds one more period.
        const double seconds = kyFullBenchmark() ? 10 : 2;
        const int rounds = 3;
        // Alternated and the best of each kept, so a burst of load from
        // elsewhere on the machine weighs on neither side alone.
        double direct = 0;
        double tunnel = 0;
        for (int round = 0; round < rounds; ++round) {
            direct = std::max(direct, throughput(Path::Socks, seconds));
            tunnel = std::max(tunnel, throughput(Path::Tunnel, seconds));
        }
        QVERIFY(direct > 0 && tunnel > 0);
        qInfo("TCP through the core's SOCKS5 inbound directly: %.2f Gbit/s", direct / 1e9);
        qInfo("TCP through TUN + tun2socks + the same inbound:  %.2f Gbit/s", tunnel / 1e9);
        qInfo("throughput ratio (goal >= 0.5): %.2f", tunnel / direct);

        // A second opinion on the tunnel path from a separate tool; its figure is printed and
        // enters no ratio.
        ky::test::TestProcess iperf;
        ending(iperf);
        iperf.start(QStandardPaths::findExecutable("iperf3"),
                    { "-c", "10.211.0.1", "-p", QString::number(kIperfPort), "-t", QString::number(seconds), "-J" });
        // Leaves 30 s beyond the transfer itself, so 32 s in the short run.
        QVERIFY(iperf.waitForFinished(int(seconds * 1000) + 30000));
        // A missing key in Qt's JSON classes yields an empty object and then 0, so an iperf3 run
        // that reported an error prints 0.00 and does not fail the test.
        const QJsonObject end = QJsonDocument::fromJson(iperf.readAllStandardOutput()).object().value("end").toObject();
        qInfo("iperf3 through TUN + tun2socks + the core: %.2f Gbit/s",
              end.value("sum_received").toObject().value("bits_per_second").toDouble() / 1e9);
    }

    void addedRoundTrip()
    {
        const int requests = kyFullBenchmark() ? 20000 : 2000;
        double direct = 1e12;
        double tunnel = 1e12;
        for (int round = 0; round < 3; ++round) {
            // A failed measurement is -1 and wins every min(), so unlike in throughputRatio() one
            // failed round is enough to fail the check below.
            direct = std::min(direct, roundTripUs(Path::Socks, requests));
            tunnel = std::min(tunnel, roundTripUs(Path::Tunnel, requests));
        }
        QVERIFY(direct > 0 && tunnel > 0);
        qInfo("round trip of a 1-byte request, median: directly %.0f us, through TUN %.0f us", direct, tunnel);
        // With medians of 60 us directly and 210 us through the link, this prints 150.
        qInfo("added round trip (goal <= 1000 us): %.0f us", tunnel - direct);
    }
};

QTEST_GUILESS_MAIN(BenchXrayTunnel)
#include "bench_xraytunnel.moc"
