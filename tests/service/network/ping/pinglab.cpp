#include "tests/service/network/ping/pinglab.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/process/testprocess.h"

PingLab::PingLab() : device(QStringLiteral("pingdev")), peer(QStringLiteral("pingpeer")), router(QStringLiteral("pingrtr"))
{
}

PingLab::~PingLab()
{
    stopDnsmasq();
    for (const int fd : { peerCapture, routerCapture }) {
        if (fd >= 0)
            ::close(fd);
    }
}

QString PingLab::setUp()
{
    // Both must exist before the device's batch runs, because it creates the far veth ends
    // directly inside them.
    for (TestNetworkNamespace *made : { &peer, &router }) {
        if (const QString error = made->create(); !error.isEmpty())
            return error;
    }
    if (const QString error = device.enter(); !error.isEmpty())
        return error;
    // The links go up before the route is added: the kernel refuses a gateway it cannot reach
    // through an active link.
    const QByteArray deviceSide = QStringLiteral("link add kyd0 type veth peer name kyp0 netns %1\n"
                                                 "link add kyd1 type veth peer name kyr0 netns %2\n"
                                                 "addr add 10.8.0.5/24 dev kyd0\n"
                                                 "addr add 10.8.0.2/24 dev kyd0\n"
                                                 "addr add 10.9.0.2/24 dev kyd1\n"
                                                 "link set kyd0 up\n"
                                                 "link set kyd1 up\n"
                                                 "route add 10.66.0.0/16 via 10.9.0.1\n")
                                      .arg(peer.name(), router.name())
                                      .toUtf8();
    QString error;
    if (!device.ipBatch(deviceSide, &error))
        return error;
    if (!peer.ipBatch("addr add 10.8.0.1/24 dev kyp0\nlink set kyp0 up\n", &error))
        return error;
    if (!router.ipBatch("addr add 10.9.0.1/24 dev kyr0\n"
                        "link set kyr0 up\n"
                        "route add 10.8.0.0/24 via 10.9.0.2\n"
                        "route add unreachable 10.66.1.0/24\n"
                        "route add blackhole 10.66.2.0/24\n",
                        &error))
        return error;
    // Only a forwarding router answers for what it cannot reach; no rate limit, so every echo gets its answer.
    bool written = false;
    // /proc/sys/net shows the settings of the namespace of the thread that opens it, so both files
    // are opened inside the router.
    runIn(router.name(), [&written] {
        QFile forward(QStringLiteral("/proc/sys/net/ipv4/ip_forward"));
        QFile rateLimit(QStringLiteral("/proc/sys/net/ipv4/icmp_ratelimit"));
        written = forward.open(QIODevice::WriteOnly) && forward.write("1\n") == 2 && rateLimit.open(QIODevice::WriteOnly)
            && rateLimit.write("0\n") == 2;
    });
    return written ? QString() : QStringLiteral("cannot make the router namespace forward");
}

bool PingLab::runIn(const QString &namespaceName, const std::function<void()> &work)
{
    return TestNetworkNamespace::runIn(namespaceName, work);
}

bool PingLab::capture(const QString &namespaceName, const QString &interfaceName, int *fd)
{
    // The caller's descriptor must be -1 or open: an earlier capture is closed here, and a failed
    // one leaves -1.
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
    runIn(namespaceName, [&] {
        // SOCK_DGRAM strips the link header, so read() finds the IPv4 header at byte 0. The socket
        // stays tied to this namespace after the work returns.
        const int made = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_IP));
        sockaddr_ll link {};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_IP);
        link.sll_ifindex = int(::if_nametoindex(interfaceName.toLocal8Bit().constData()));
        // Index 0 means an unknown interface name; binding to it would capture from every
        // interface.
        if (made >= 0 && link.sll_ifindex > 0 && ::bind(made, reinterpret_cast<sockaddr *>(&link), sizeof(link)) == 0)
            *fd = made;
        else if (made >= 0)
            ::close(made);
    });
    return *fd >= 0;
}

QList<PingLab::Packet> PingLab::read(int fd)
{
    QList<Packet> packets;
    quint8 buffer[2048];
    for (;;) {
        // A negative descriptor or an empty queue ends the loop. Packets are consumed, so the next
        // call returns only newer ones.
        const ssize_t size = fd < 0 ? -1 : ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (size <= 0)
            return packets;
        // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, so the ICMP type is
        // at byte 20 and the data starts at 28.
        const int headerSize = (buffer[0] & 0x0F) * 4;
        if (size < headerSize + 8 || buffer[9] != IPPROTO_ICMP)
            continue;
        Packet packet;
        packet.source = QHostAddress(quint32(buffer[12] << 24 | buffer[13] << 16 | buffer[14] << 8 | buffer[15]));
        packet.destination = QHostAddress(quint32(buffer[16] << 24 | buffer[17] << 16 | buffer[18] << 8 | buffer[19]));
        packet.icmpType = buffer[headerSize];
        packet.icmpData = QByteArray(reinterpret_cast<const char *>(buffer + headerSize + 8), size - headerSize - 8);
        packets.append(packet);
    }
}

QString PingLab::startDnsmasq()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"), { "/usr/sbin", "/sbin", "/usr/bin" });
    if (program.isEmpty())
        return QStringLiteral("dnsmasq is not installed (Debian package dnsmasq-base)");
    // This thread is in the device namespace: so is its child.
    dnsmasq = std::make_unique<ky::test::TestProcess>();
    dnsmasq->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Running in the foreground keeps dnsmasq the direct child whose pid stopDnsmasq() signals;
    // the host's own configuration, resolvers and hosts file stay out.
    dnsmasq->start(program, { "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                              "--listen-address=127.0.0.1", "--bind-interfaces", "--port=53", "--pid-file=",
                              "--user=root", "--log-facility=-" });
    if (!dnsmasq->waitForStarted(10000))
        return QStringLiteral("dnsmasq did not start: %1").arg(dnsmasq->errorString());
    return {};
}

void PingLab::stopDnsmasq()
{
    // Makes a repeated stop harmless, including the destructor's.
    if (!dnsmasq)
        return;
    if (dnsmasq->state() != QProcess::NotRunning) {
        ::kill(pid_t(dnsmasq->processId()), SIGTERM);
        if (!dnsmasq->waitForFinished(10000)) {
            ::kill(pid_t(dnsmasq->processId()), SIGKILL);
            dnsmasq->waitForFinished(10000);
        }
    }
    dnsmasq.reset();
}
