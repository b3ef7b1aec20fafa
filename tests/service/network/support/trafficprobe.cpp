/*
 * Sends packets between network namespaces and reports whether they arrived. getsThrough() turns
 * the wait into one deadline and picks the probe: ICMP and TCP have their own, while UDP, DNS and
 * DHCP share datagram() with different ports. The probes open their sockets through socketIn(),
 * and the sending side is marked with setMark() before anything leaves it. Sockets are held in Fd
 * objects, so an early return closes whatever was opened.
 */
#include "trafficprobe.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/platform/network/testnetworknamespace.h"

namespace trafficprobe {

namespace {

// A file descriptor closed when it goes.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    // The source is left at -1, so just one object closes the descriptor.
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

sockaddr_in ipv4(const QHostAddress &address, quint16 port)
{
    sockaddr_in out {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    out.sin_addr.s_addr = htonl(address.toIPv4Address());
    return out;
}

// Reads errno, so call it straight after the failing call, before another call can overwrite it.
QString errorText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A socket made inside the namespace; it stays there.
Fd socketIn(const QString &nameSpace, int type, int protocol, QString *why)
{
    int fd = -1;
    // A socket belongs to the namespace its thread is in when it is created, so only socket() has
    // to run inside; later calls on the descriptor work from outside.
    if (!TestNetworkNamespace::runIn(nameSpace, [&] { fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol); })) {
        *why = QStringLiteral("cannot enter %1").arg(nameSpace);
        return Fd();
    }
    if (fd < 0)
        *why = errorText("socket");
    return Fd(fd);
}

bool setMark(const Fd &fd, quint32 mark, QString *why)
{
    // An unmarked socket already has mark 0, so the option, which needs extra privileges, is left
    // alone.
    if (mark == 0)
        return true;
    const int value = int(mark);
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_MARK, &value, sizeof(value)) == 0)
        return true;
    *why = errorText("SO_MARK");
    return false;
}

// A socket bound to the address (any address of its namespace when null) on
// a port the kernel picks (or the given one); the port it got.
quint16 bindTo(const Fd &fd, const QHostAddress &address, quint16 port, QString *why)
{
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in any = ipv4(address.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : address, port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&any), sizeof(any)) != 0) {
        *why = errorText("bind");
        // 0 can stand for failure because a successfully bound socket has a nonzero port.
        return 0;
    }
    // With port 0 the kernel chose one during bind, so the address is read back to learn it.
    socklen_t length = sizeof(any);
    ::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&any), &length);
    return ntohs(any.sin_port);
}

// Waits for input until the deadline. A signal may interrupt poll with EINTR; the time left is
// then computed afresh, so interruptions do not lengthen the wait. Once the deadline has passed
// the wait is 0 and poll only checks.
bool readable(const Fd &fd, const QDeadlineTimer &deadline)
{
    pollfd entry { fd.get(), POLLIN, 0 };
    for (;;) {
        const int wait = int(qMax<qint64>(0, deadline.remainingTime()));
        const int ready = ::poll(&entry, 1, wait);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool tcp(const Route &route, QString *why, const QDeadlineTimer &deadline)
{
    const Fd listener = socketIn(route.toNamespace, SOCK_STREAM, 0, why);
    const quint16 port = listener.valid() ? bindTo(listener, {}, 0, why) : 0;
    // No accept() is needed: the kernel completes the handshake for a listening socket and queues
    // the connection.
    if (!port || ::listen(listener.get(), 4) != 0)
        return false;
    // Non-blocking, so connect() returns with EINPROGRESS and the poll below can bound the
    // handshake by the deadline.
    const Fd client = socketIn(route.fromNamespace, SOCK_STREAM | SOCK_NONBLOCK, 0, why);
    if (!client.valid() || !setMark(client, route.mark, why))
        return false;
    const sockaddr_in to = ipv4(route.to, port);
    if (::connect(client.get(), reinterpret_cast<const sockaddr *>(&to), sizeof(to)) != 0 && errno != EINPROGRESS) {
        *why = errorText("connect");
        return false;
    }
    pollfd entry { client.get(), POLLOUT, 0 };
    if (::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0) {
        *why = QStringLiteral("no answer to the connection");
        return false;
    }
    // A refused connection also wakes the poll, so being writable proves nothing yet; SO_ERROR
    // tells whether the handshake succeeded.
    int error = 0;
    socklen_t length = sizeof(error);
    ::getsockopt(client.get(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        // SO_ERROR hands the code back as a value, while errorText() reads errno.
        errno = error;
        *why = errorText("connect");
        return false;
    }
    return true;
}

// A datagram from the sender to the receiver; with an answer, the receiver
// sends it back and the sender must get it.
bool datagram(const Route &route, quint16 fixedPort, quint16 senderPort, bool answer, QString *why,
              const QDeadlineTimer &deadline)
{
    // Bound to the address it is sent to, so that its answer comes from there.
    const Fd receiver = socketIn(route.toNamespace, SOCK_DGRAM, 0, why);
    // With a link set the datagram is a broadcast, which a receiver bound to one host address
    // would not get, so it listens on any address.
    const QHostAddress local = route.link.isEmpty() ? route.to : QHostAddress();
    const quint16 port = receiver.valid() ? bindTo(receiver, local, fixedPort, why) : 0;
    if (!port)
        return false;
    const Fd sender = socketIn(route.fromNamespace, SOCK_DGRAM, 0, why);
    if (!sender.valid() || !setMark(sender, route.mark, why))
        return false;
    if (senderPort && !bindTo(sender, {}, senderPort, why))
        return false;
    if (!route.link.isEmpty()) {
        const int on = 1;
        // Binding to the device sends the broadcast out of this link whatever the routing table
        // prefers.
        const QByteArray link = route.link.toLocal8Bit();
        if (::setsockopt(sender.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0
            || ::setsockopt(sender.get(), SOL_SOCKET, SO_BINDTODEVICE, link.constData(), socklen_t(link.size())) != 0) {
            *why = errorText("broadcast socket");
            return false;
        }
    }
    // Every datagram kind sends these 17 bytes. QByteArrayLiteral takes its size from the array,
    // so the zero bytes inside do not cut it short.
    const QByteArray query = QByteArrayLiteral("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01");
    const sockaddr_in to = ipv4(route.to, port);
    if (::sendto(sender.get(), query.constData(), size_t(query.size()), 0, reinterpret_cast<const sockaddr *>(&to),
                 sizeof(to))
        < 0) {
        *why = errorText("send");
        return false;
    }
    if (!readable(receiver, deadline)) {
        *why = QStringLiteral("nothing arrived");
        return false;
    }
    char buffer[512];
    sockaddr_in from {};
    socklen_t fromLength = sizeof(from);
    const ssize_t got =
            ::recvfrom(receiver.get(), buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (got != query.size()) {
        *why = QStringLiteral("another datagram arrived");
        return false;
    }
    if (!answer)
        return true;
    buffer[2] = char(0x81); // an answer
    ::sendto(receiver.get(), buffer, size_t(got), 0, reinterpret_cast<sockaddr *>(&from), fromLength);
    if (!readable(sender, deadline)) {
        *why = QStringLiteral("the answer did not come back");
        return false;
    }
    return ::recv(sender.get(), buffer, sizeof(buffer), 0) == got;
}

// The Internet checksum: the complement of the one's-complement sum of big-endian 16-bit words, an
// odd last byte counting as a high byte. For an echo request with id 0x1234 and sequence 1, 0x0800
// + 0x1234 + 0x0001 = 0x1A35, which gives 0xE5CA.
quint16 checksum(const unsigned char *data, size_t size)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += quint32(data[size - 1] << 8);
    // Folding can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

bool icmp(const Route &route, QString *why, const QDeadlineTimer &deadline)
{
    const Fd sender = socketIn(route.fromNamespace, SOCK_RAW, IPPROTO_ICMP, why);
    if (!sender.valid() || !setMark(sender, route.mark, why))
        return false;
    // A new sequence number for each probe keeps a late reply to an earlier one from counting for
    // this one.
    static quint16 sequence = 0;
    const quint16 id = quint16(::getpid()), seq = ++sequence;
    // The checksum bytes (2 and 3) must be zero while the sum is taken; they are filled in
    // afterwards.
    unsigned char request[16] = { ICMP_ECHO, 0, 0, 0, quint8(id >> 8), quint8(id), quint8(seq >> 8), quint8(seq) };
    const quint16 sum = checksum(request, sizeof(request));
    request[2] = quint8(sum >> 8);
    request[3] = quint8(sum);
    const sockaddr_in to = ipv4(route.to, 0);
    if (::sendto(sender.get(), request, sizeof(request), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) < 0) {
        *why = errorText("send");
        return false;
    }
    // The raw socket sees every ICMP packet: wait for this echo's reply.
    while (readable(sender, deadline)) {
        unsigned char packet[1500];
        const ssize_t got = ::recv(sender.get(), packet, sizeof(packet), 0);
        // A raw IPv4 socket delivers the IP header too, and that is at least 20 bytes long.
        if (got < 20)
            continue;
        // The low four bits give the header length in 32-bit words: 5 means 20 bytes, so the ICMP
        // part starts at packet[20]. Options make it longer.
        const size_t header = size_t(packet[0] & 0x0f) * 4;
        if (size_t(got) < header + 8)
            continue;
        const unsigned char *reply = packet + header;
        // The type check matters on loopback, where the socket also sees its own request with the
        // same id and sequence.
        if (reply[0] == ICMP_ECHOREPLY && (reply[4] << 8 | reply[5]) == id && (reply[6] << 8 | reply[7]) == seq)
            return true;
    }
    *why = QStringLiteral("no echo reply");
    return false;
}

} // namespace

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Icmp: return QStringLiteral("ICMP");
    case Kind::Tcp: return QStringLiteral("TCP");
    case Kind::Udp: return QStringLiteral("UDP");
    case Kind::Dns: return QStringLiteral("DNS");
    case Kind::Dhcp: return QStringLiteral("DHCP");
    }
    return {};
}

bool getsThrough(Kind kind, const Route &route, QString *why, int waitMs)
{
    QString ignored;
    // The probes write their reason without a null check, so a caller that wants none gets a local
    // string instead.
    QString &reason = why ? *why : ignored;
    const QDeadlineTimer deadline(waitMs);
    switch (kind) {
    case Kind::Icmp: return icmp(route, &reason, deadline);
    case Kind::Tcp: return tcp(route, &reason, deadline);
    // Port 0 leaves the choice to the kernel. DNS and DHCP need their fixed ports, which are below
    // 1024 and so normally need privileges to bind; only DNS waits for the answer.
    case Kind::Udp: return datagram(route, 0, 0, false, &reason, deadline);
    case Kind::Dns: return datagram(route, 53, 0, true, &reason, deadline);
    case Kind::Dhcp: return datagram(route, 67, 68, false, &reason, deadline);
    }
    return false;
}

} // namespace trafficprobe
