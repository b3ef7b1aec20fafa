/*
 * Drives the UDP carrier from end to end: a datagram handed to send() goes through a SOCKS5 test
 * server to an echo socket on the loopback, and the answer comes back as an IP packet on the far
 * end of a socket pair. The server, the echo, the link and the writer are made once and shared by
 * the tests, so an answer one test leaves unread may still be in the link for the next. Each test
 * builds its own carrier and sets the shared clock by hand, so expiry is tested without sleeping.
 */
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/support/socks5/socks5testserver.h"
#include "tools/tun2socks/ippacket.h"
#include "tools/tun2socks/packetwriter.h"
#include "tools/tun2socks/proxyhealth.h"
#include "tools/tun2socks/udpcarrier.h"

using namespace corvel::tun;

namespace {

constexpr std::uint32_t kLoopback = 0x7f000001;
// Bounds a read from the link, so that a missing answer fails the test instead of hanging it. Keep
// it in whole seconds: initTestCase() divides by 1000 and sets no microseconds.
constexpr int kHangGuardMs = 60000;

// Sends an empty datagram to the address the socket is bound to, so that a recvfrom() blocked on
// it returns with 0 bytes.
void wake(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::sendto(sender, "", 0, 0, reinterpret_cast<sockaddr *>(&address), length);
    ::close(sender);
}

// A UDP echo on the loopback.
class UdpEcho
{
public:
    UdpEcho()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the kernel picks a free one in bind() and getsockname() reads it
        // back.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the socket is bound and the port is known.
        m_thread = std::thread([this] {
            char buffer[65536];
            while (!m_stopping) {
                sockaddr_in from {};
                socklen_t fromLength = sizeof from;
                const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
                // An empty datagram is valid and is echoed, so only a negative result is an error.
                // The flag is read again because the datagram that ended the wait may be the one
                // from wake().
                if (n < 0 || m_stopping)
                    return;
                ::sendto(m_fd, buffer, std::size_t(n), 0, reinterpret_cast<sockaddr *>(&from), fromLength);
            }
        });
    }
    ~UdpEcho()
    {
        // A blocked receive on a UDP socket is woken by a datagram, not by
        // a shutdown.
        m_stopping = true;
        wake(m_fd);
        // Joined before the close, since the thread uses the descriptor until it returns.
        m_thread.join();
        ::close(m_fd);
    }
    std::uint16_t port() const { return m_port; }

private:
    std::atomic<bool> m_stopping { false };
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace

// The UDP carrier against a SOCKS5 server with an account, writing its
// answers into a datagram socket that stands for the link, on a clock of the
// test's own.
class TestUdpCarrier : public QObject
{
    Q_OBJECT

    Socks5TestServer m_socks;
    UdpEcho m_echo;
    int m_link[2] = { -1, -1 };
    std::unique_ptr<PacketWriter> m_writer;
    std::unique_ptr<ProxyHealth> m_health;
    // Atomic, so that another thread may read the clock while a test sets it.
    std::atomic<std::int64_t> m_nowMs { 0 };

    ProxyAccount account() const { return { { kLoopback, m_socks.port() }, "user", "secret" }; }
    std::unique_ptr<UdpCarrier> carrier(UdpCarrier::Limits limits)
    {
        // The clock reads m_nowMs at each call, so a test can move time after the carrier is
        // built.
        return std::make_unique<UdpCarrier>(account(), *m_writer, *m_health, [this] { return m_nowMs.load(); }, limits);
    }
    // The next packet written into the link, parsed.
    std::optional<std::vector<std::uint8_t>> nextPacket()
    {
        // More than the 65535 bytes an IPv4 packet can have, so recv() cuts none short.
        std::vector<std::uint8_t> packet(70000);
        const ssize_t n = ::recv(m_link[1], packet.data(), packet.size(), 0);
        if (n <= 0)
            return std::nullopt;
        packet.resize(std::size_t(n));
        return packet;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(m_socks.start({ "user", "secret" }), std::string());
        QCOMPARE(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, m_link), 0);
        const timeval guard { kHangGuardMs / 1000, 0 };
        ::setsockopt(m_link[1], SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        m_writer = std::make_unique<PacketWriter>(m_link[0]);
        m_health = std::make_unique<ProxyHealth>(account());
    }

    void answersComeBackAsPacketsFromTheTarget()
    {
        auto udp = carrier({});
        const Endpoint client { 0x0a210002, 40000 };
        const Endpoint target { kLoopback, m_echo.port() };
        const QByteArray payload("question");
        udp->send(client, target, reinterpret_cast<const std::uint8_t *>(payload.constData()), std::size_t(payload.size()));
        const auto packet = nextPacket();
        QVERIFY(packet);
        const auto view = parsePacket(packet->data(), packet->size());
        QVERIFY(view && view->protocol == kProtocolUdp);
        QCOMPARE(view->sourceEndpoint(), target);
        QCOMPARE(view->destinationEndpoint(), client);
        QVERIFY(checksumsHold(packet->data(), *view));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(packet->data() + view->payloadOffset), qsizetype(view->payloadSize())),
                 payload);
        QCOMPARE(udp->size(), std::size_t(1));
    }

    void idleAssociationsEndAndNameQueriesSooner()
    {
        UdpCarrier::Limits limits;
        limits.idleMs = 1000;
        limits.nameQueryIdleMs = 100;
        auto udp = carrier(limits);
        m_nowMs = 10000;
        const std::uint8_t byte = 1;
        udp->send({ 0x0a210002, 1 }, { kLoopback, 53 }, &byte, 1);
        udp->send({ 0x0a210002, 2 }, { kLoopback, m_echo.port() }, &byte, 1);
        QCOMPARE(udp->size(), std::size_t(2));
        // The name query has now been idle for exactly its 100 ms and must go, while the other has
        // used 100 of its 1000 ms. At 11000 that one reaches its limit too: an association ends at
        // the limit, not after it.
        m_nowMs = 10100;
        udp->expire();
        QCOMPARE(udp->size(), std::size_t(1));
        m_nowMs = 11000;
        udp->expire();
        QCOMPARE(udp->size(), std::size_t(0));
    }

    void theLeastRecentlyUsedGivesWay()
    {
        UdpCarrier::Limits limits;
        limits.capacity = 2;
        auto udp = carrier(limits);
        const std::uint8_t byte = 1;
        for (std::uint16_t port = 1; port <= 5; ++port) {
            // A later time for each send gives a clear order of use, from 20001 for port 1 to
            // 20005 for port 5. With room for two, ports 4 and 5 remain at the end.
            m_nowMs = 20000 + port;
            udp->send({ 0x0a210002, port }, { kLoopback, m_echo.port() }, &byte, 1);
            QVERIFY(udp->size() <= 2);
        }
        // The newest one is still carried.
        std::optional<std::vector<std::uint8_t>> packet;
        // Answers to earlier ports may come first and are skipped. If port 5 gets none,
        // nextPacket() runs into its timeout and the check fails.
        do {
            packet = nextPacket();
            QVERIFY(packet);
        } while (parsePacket(packet->data(), packet->size())->destinationPort != 5);
    }
};

QTEST_APPLESS_MAIN(TestUdpCarrier)
#include "tst_udpcarrier.moc"
