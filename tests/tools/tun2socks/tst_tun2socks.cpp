#include <QDnsLookup>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <linux/capability.h>
#include <pwd.h>
#include <netinet/in.h>
#include <poll.h>
#include <csignal>
#include <mutex>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "client/connection/xrayprotocol/tun2sockscountreader.h"
#include "client/connection/xrayprotocol/tun2socksoutputscanner.h"
#include "client/connection/xrayprotocol/xrayprotocol.h"
#include "loopbackpeers.h"
#include "platform/childprocess/childconfinement.h"
#include "platform/network/tunnellink.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/helperuser.h"
#include "tests/support/process/processrights.h"
#include "tests/support/socks5/socks5testserver.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// An account with characters that would move a raw URL's parts.
const QString kProxyUser = QStringLiteral("us:er@x");
const QString kProxyPassword = QStringLiteral("p/w%d@127.0.0.9:1?#");
const QString kDevice = QStringLiteral("tun2");
// Far addresses, routed into the link; the SOCKS server serves them on its
// loopback.
constexpr std::uint32_t kFarNetwork = 0x0a4d0000; // 10.77.0.0/16
constexpr std::uint32_t kNameServer = 0x0a4d0035; // 10.77.0.53
// The guard against a hang only; nothing waits for it to pass.
constexpr int kHangGuardMs = 90000;

sockaddr_in farAddress(std::uint32_t host, std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kFarNetwork | host);
    address.sin_port = htons(port);
    return address;
}

int connectedSocket(int type, const sockaddr_in &to)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const timeval guard { kHangGuardMs / 1000, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `data`, ends its side, reads until the far side ended; the bytes
// read, or why not.
struct Exchange
{
    QByteArray received;
    int error = 0;
    bool ended = false;
};
Exchange exchange(int fd, const QByteArray &data, bool endFirst = true)
{
    Exchange result;
    std::thread writer([&] {
        qsizetype sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.constData() + sent, std::size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
        if (endFirst)
            ::shutdown(fd, SHUT_WR);
    });
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            result.received.append(buffer, n);
        } else {
            result.ended = n == 0;
            result.error = n < 0 ? errno : 0;
            break;
        }
    }
    writer.join();
    return result;
}

// Sends the datagram on a connected UDP socket until an answer comes back;
// the answer, or nothing. The first datagram of a flow waits while its
// association is made; a datagram is repeated only if its answer is lost.
QByteArray echoedDatagram(int fd, const QByteArray &datagram)
{
    const timeval retry { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &retry, sizeof retry);
    QByteArray answer(4096, Qt::Uninitialized);
    ssize_t n = -1;
    for (int attempt = 0; attempt < kHangGuardMs / 1000 && n < 0; ++attempt) {
        ::send(fd, datagram.constData(), std::size_t(datagram.size()), 0);
        n = ::recv(fd, answer.data(), std::size_t(answer.size()), 0);
    }
    return n < 0 ? QByteArray() : answer.left(n);
}

QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator());
    return bytes;
}

} // namespace

// The real tun2socks in a namespace of the test's own, carrying flows to a
// SOCKS5 server with an account: the far ends are reached under addresses
// that are routed into the link, so nothing reaches them except through it.
// It runs as the service runs it: as the helper user with only its one
// capability, on a link made for it and handed down.
class TestTun2Socks : public QObject
{
    Q_OBJECT

    TestNetworkNamespace m_namespace { "t2s" };
    LoopbackPeers m_peers;
    Socks5TestServer m_socks;
    ky::test::TestProcess m_program;
    // The helper user runs its copy: the build tree may lie out of its reach.
    ky::test::HelperUserFolder m_helperFolder;
    QString m_programPath;
    Tun2SocksOutputScanner m_scanner;
    std::mutex m_reportMutex;
    QString m_report;

    // Empty once started, else why not. The link goes with the program.
    QString startProgram(QProcess &process, const QString &device, const QString &password, quint16 port)
    {
        const platform::Result<OwnTunLink> link = OwnTunLink::make(device);
        if (!link)
            return QString::fromStdString(link.failure().text());
        const platform::Result<ChildConfinement> rights = ChildConfinement::forHelperUser(capabilityOf(CAP_NET_ADMIN));
        if (!rights)
            return QString::fromStdString(rights.failure().text());
        ky::test::dieWithTest(process, rights->childSetUp(link->descriptor(), 3));
        process.start(m_programPath, { "-device", "fd://3", "-proxy",
                                       XrayProtocol::tun2socksArguments(kProxyUser, password, port).constLast() });
        return {};
    }
    void scanOutput()
    {
        m_scanner.feed(m_program.readAllStandardOutput(), Tun2SocksOutputScanner::StandardOutput);
        m_scanner.feed(m_program.readAllStandardError(), Tun2SocksOutputScanner::StandardError);
    }

private slots:
    void initTestCase()
    {
        if (const QString error = m_namespace.enter(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QVERIFY(m_namespace.run("link set lo up"));
        // Strict reverse-path filtering, the hardest a desktop may have: the
        // translated packets must come in where their answers go out.
        for (const char *path : { "/proc/sys/net/ipv4/conf/all/rp_filter", "/proc/sys/net/ipv4/conf/default/rp_filter" }) {
            QFile setting(QString::fromLatin1(path));
            QVERIFY(setting.open(QIODevice::WriteOnly));
            QCOMPARE(setting.write("1\n"), qint64(2));
        }
        if (const std::string error = m_peers.start(); !error.empty())
            KY_FIXTURE_UNAVAILABLE(QString::fromStdString(error));
        Socks5TestServer::Options options;
        options.user = kProxyUser.toStdString();
        options.password = kProxyPassword.toStdString();
        options.redirect = [](Socks5TestServer::Endpoint target) {
            return (target.address & 0xffff0000) == kFarNetwork ? Socks5TestServer::Endpoint { 0x7f000001, target.port }
                                                                : target;
        };
        if (const std::string error = m_socks.start(options); !error.empty())
            KY_FIXTURE_UNAVAILABLE(QString::fromStdString(error));

        if (const QString missing = ky::test::ensureHelperUser(); !missing.isEmpty())
            KY_FIXTURE_UNAVAILABLE(missing);
        m_programPath = m_helperFolder.copy(ky::test::buildPath("KY_TUN2SOCKS_PROGRAM"), QStringLiteral("tun2socks"));
        QVERIFY2(!m_programPath.isEmpty(), "tun2socks could not be copied where the helper user reaches it");
        m_scanner.reset(kDevice);
        QCOMPARE(startProgram(m_program, kDevice, kProxyPassword, m_socks.port()), QString());
        QVERIFY(QTest::qWaitFor([&] {
            scanOutput();
            return m_scanner.stackReady() || m_program.state() == QProcess::NotRunning;
        }, kHangGuardMs));
        QVERIFY2(m_scanner.stackReady(), m_program.readAllStandardError().constData());
        const ky::test::ProcessRights rights = ky::test::ProcessRights::ofProcess(m_program.processId());
        const passwd *helper = ::getpwnam(kHelperUserName);
        QVERIFY(helper);
        QCOMPARE(rights.uids, (QList<qint64> { helper->pw_uid, helper->pw_uid, helper->pw_uid, helper->pw_uid }));
        QVERIFY(rights.onlyCapabilities(capabilityOf(CAP_NET_ADMIN)));
        QVERIFY(rights.noNewPrivileges);
        // What the service does once the stack is up: the link's address,
        // and routes into it.
        QVERIFY(m_namespace.run("address add 10.33.0.2/32 dev " + kDevice));
        QVERIFY(m_namespace.run("route add 10.77.0.0/16 dev " + kDevice));
    }

    void cleanupTestCase()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
        m_socks.stop();
        m_namespace.leave();
    }

    void tcpFlowsAreCarriedBothWays_data()
    {
        QTest::addColumn<int>("flows");
        QTest::addColumn<int>("bytes");
        QTest::newRow("one large flow") << 1 << 8 * 1024 * 1024;
        QTest::newRow("200 flows at once") << 200 << 64 * 1024;
    }
    void tcpFlowsAreCarriedBothWays()
    {
        QFETCH(int, flows);
        QFETCH(int, bytes);
        std::vector<std::thread> threads;
        std::vector<int> failures(std::size_t(flows), 0);
        for (int i = 0; i < flows; ++i) {
            threads.emplace_back([&, i] {
                const int fd = connectedSocket(SOCK_STREAM, farAddress(std::uint32_t(1 + i % 250), m_peers.echoPort()));
                if (fd < 0) {
                    failures[std::size_t(i)] = 1;
                    return;
                }
                const QByteArray sent = randomBytes(bytes, unsigned(i));
                const Exchange result = exchange(fd, sent);
                ::close(fd);
                failures[std::size_t(i)] = result.ended && result.received == sent ? 0 : 2;
                if (failures[std::size_t(i)] == 2) {
                    std::lock_guard lock(m_reportMutex);
                    m_report = QStringLiteral("flow %1: %2 of %3 bytes back, %4, error %5")
                                   .arg(i)
                                   .arg(result.received.size())
                                   .arg(sent.size())
                                   .arg(result.ended ? "ended" : "not ended")
                                   .arg(result.error);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(std::count(failures.begin(), failures.end(), 1), 0);
        if (std::count(failures.begin(), failures.end(), 2) != 0) {
            // What tun2socks said about the flows it could not carry.
            m_program.waitForReadyRead(500);
            qWarning("%s", m_program.readAllStandardError().right(3000).constData());
        }
        QVERIFY2(std::count(failures.begin(), failures.end(), 2) == 0, qPrintable(m_report));
        // The SOCKS server was asked for the flows' own destinations.
        const auto targets = m_socks.connectTargets();
        QVERIFY(std::any_of(targets.begin(), targets.end(), [&](const Socks5TestServer::Endpoint &target) {
            return target.address == (kFarNetwork | 1) && target.port == m_peers.echoPort();
        }));
    }

    // The ends of a flow, whichever side ends or resets it.
    void flowEndsReachTheClient_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("far side closes first") << 2 << true << 0 << QByteArray("bye");
        QTest::newRow("far side resets") << 1 << false << int(ECONNRESET) << QByteArray();
        QTest::newRow("nothing listens at the far side") << 0 << false << int(ECONNRESET) << QByteArray();
    }
    void flowEndsReachTheClient()
    {
        QFETCH(int, which);
        QFETCH(bool, ended);
        QFETCH(int, error);
        QFETCH(QByteArray, received);
        // Port 1 is where nothing listens.
        const std::uint16_t port = which == 1 ? m_peers.resetPort() : which == 2 ? m_peers.greeterPort() : 1;
        const int fd = connectedSocket(SOCK_STREAM, farAddress(7, port));
        QVERIFY(fd >= 0);
        const Exchange result = exchange(fd, "hello", which != 1);
        ::close(fd);
        QCOMPARE(result.received, received);
        QCOMPARE(result.ended, ended);
        QCOMPARE(result.error, error);
    }

    void udpFlowsAreCarriedBothWays()
    {
        constexpr int kFlows = 50;
        std::vector<std::thread> threads;
        std::vector<int> failures(kFlows, 0);
        for (int i = 0; i < kFlows; ++i) {
            threads.emplace_back([&, i] {
                const sockaddr_in to = farAddress(std::uint32_t(9 + i % 5), m_peers.udpEchoPort());
                const int fd = connectedSocket(SOCK_DGRAM, to);
                const QByteArray sent = randomBytes(1000 + i, unsigned(i));
                const QByteArray answer = echoedDatagram(fd, sent);
                ::close(fd);
                failures[std::size_t(i)] = answer == sent ? 0 : 1;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(std::count(failures.begin(), failures.end(), 1), 0);
        QVERIFY(m_socks.udpAssociations() >= kFlows);
    }

    // What the flows carry to the proxy and back is reported on standard
    // output while it changes: a TCP flow's bytes each way and a datagram's
    // payload and its answer's are in the totals.
    void carriedBytesAreReported()
    {
        Tun2SocksCountReader reader;
        const CarriedBytes before = reader.feed(m_program.readAllStandardOutput()).value_or(CarriedBytes {});
        const QByteArray stream = randomBytes(300 * 1024, 7);
        const int tcp = connectedSocket(SOCK_STREAM, farAddress(5, m_peers.echoPort()));
        QVERIFY(tcp >= 0);
        const Exchange echoed = exchange(tcp, stream);
        ::close(tcp);
        QCOMPARE(echoed.received, stream);
        const QByteArray datagram = randomBytes(900, 8);
        const int udp = connectedSocket(SOCK_DGRAM, farAddress(9, m_peers.udpEchoPort()));
        QVERIFY(udp >= 0);
        const QByteArray answer = echoedDatagram(udp, datagram);
        ::close(udp);
        QCOMPARE(answer, datagram);

        const quint64 least = quint64(stream.size() + datagram.size());
        CarriedBytes now = before;
        QVERIFY2(QTest::qWaitFor([&] {
            if (const std::optional<CarriedBytes> totals = reader.feed(m_program.readAllStandardOutput()))
                now = *totals;
            return now.sent - before.sent >= least && now.received - before.received >= least;
        }, kHangGuardMs), qPrintable(QStringLiteral("%1 sent, %2 received").arg(now.sent - before.sent).arg(now.received - before.received)));
    }

    // A name query crosses and its answer comes back; the query counts as
    // sent, the answer not as received: the proxy core's resolver answers
    // names it holds without the server behind it.
    void nameQueriesAreCarried()
    {
        Tun2SocksCountReader reader;
        CarriedBytes now;
        // A datagram answered by another service: once its answer shows in
        // the totals, everything carried before it does too.
        const auto echoCounted = [&](unsigned seed) {
            const CarriedBytes from = now;
            const QByteArray datagram = randomBytes(300, seed);
            const int udp = connectedSocket(SOCK_DGRAM, farAddress(9, m_peers.udpEchoPort()));
            const bool echoed = udp >= 0 && echoedDatagram(udp, datagram) == datagram;
            if (udp >= 0)
                ::close(udp);
            return echoed && QTest::qWaitFor([&] {
                if (const std::optional<CarriedBytes> totals = reader.feed(m_program.readAllStandardOutput()))
                    now = *totals;
                return now.received - from.received >= quint64(datagram.size());
            }, kHangGuardMs);
        };
        QVERIFY(echoCounted(11));
        const CarriedBytes before = now;

        QDnsLookup lookup(QDnsLookup::A, QStringLiteral("probe.example"), QHostAddress(kNameServer));
        QSignalSpy finished(&lookup, &QDnsLookup::finished);
        lookup.lookup();
        QVERIFY(finished.wait(kHangGuardMs));
        QCOMPARE(lookup.error(), QDnsLookup::NoError);
        QCOMPARE(lookup.hostAddressRecords().size(), 1);
        QCOMPARE(lookup.hostAddressRecords().constFirst().value(), QHostAddress(LoopbackPeers::kNameAnswer));

        QVERIFY(echoCounted(12));
        QCOMPARE(now.received - before.received, quint64(300));
        QVERIFY(now.sent - before.sent > quint64(300));
    }

    void wrongAccountIsRefusedBeforeReady()
    {
        ky::test::TestProcess other;
        QCOMPARE(startProgram(other, QStringLiteral("tun3"), QStringLiteral("wrong"), m_socks.port()), QString());
        QVERIFY(other.waitForFinished(kHangGuardMs));
        QCOMPARE(other.exitCode(), 1);
        Tun2SocksOutputScanner scanner;
        scanner.reset(QStringLiteral("tun3"));
        scanner.feed(other.readAllStandardOutput(), Tun2SocksOutputScanner::StandardOutput);
        QVERIFY(!scanner.stackReady());
        // Told as a refused account, not as a proxy gone, though the refusal
        // leaves the rest of the conversation unread at the proxy.
        const QByteArray errors = other.readAllStandardError();
        QVERIFY2(errors.contains("[PROXY]") && errors.contains("rejected the account"), errors.constData());
    }

    // Asked to end, the program ends its carried connections in order while
    // the link still carries the end to the client.
    void endingTheProgramEndsItsFlowsInOrder()
    {
        const int fd = connectedSocket(SOCK_STREAM, farAddress(3, m_peers.echoPort()));
        QVERIFY(fd >= 0);
        char byte = 'x';
        QCOMPARE(::send(fd, &byte, 1, 0), ssize_t(1));
        QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t(1));
        m_program.terminate();
        QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t(0));
        ::close(fd);
        QVERIFY(m_program.waitForFinished(kHangGuardMs));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
    }

    // Last: it takes the SOCKS server away.
    void lostSocksServerEndsTheProgramWithAFault()
    {
        const QString device = QStringLiteral("tun3");
        ky::test::TestProcess program;
        QCOMPARE(startProgram(program, device, kProxyPassword, m_socks.port()), QString());
        Tun2SocksOutputScanner scanner;
        scanner.reset(device);
        const auto scan = [&] {
            scanner.feed(program.readAllStandardOutput(), Tun2SocksOutputScanner::StandardOutput);
            scanner.feed(program.readAllStandardError(), Tun2SocksOutputScanner::StandardError);
        };
        QVERIFY(QTest::qWaitFor([&] {
            scan();
            return scanner.stackReady() || program.state() == QProcess::NotRunning;
        }, kHangGuardMs));
        QVERIFY(scanner.stackReady());
        m_socks.stop();
        QVERIFY(program.waitForFinished(kHangGuardMs));
        scan();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(scanner.patternsSeen().contains(QStringLiteral("fatal error:")));
    }
};

QTEST_GUILESS_MAIN(TestTun2Socks)
#include "tst_tun2socks.moc"
