/*
 * Sends small probes from the client namespace and counts, at the server's end of the uplink,
 * which of them arrive there outside the tunnel. install() comes first: it adds the probes'
 * addresses and routes, loads the nftables counters and remembers the server address that a server
 * probe needs. probe() then reports what the sender saw, while read() reports what crossed the
 * link; two readings taken around a step are compared with Count::since(). Packets of the tunnel's
 * own transport are let by uncounted, and what matches no known kind goes to a separate counter,
 * with its destinations kept for otherDestinations().
 */
#include "uplinkleakcheck.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/process/testprocess.h"

namespace uplinkleaks {

namespace {

// Held by the server namespace's loopback: reached from the client only
// over its default routes, through the tunnel or straight by the uplink.
const char kOutside[] = "192.0.2.77";
// Sits on the server's loopback like kOutside, so IPv6 probes need the client's IPv6 default route
// to reach it.
const char kOutsideIpv6[] = "2001:db8:77::1";
// kOutside in the NAT64 prefix.
const char kOutsideNat64[] = "64:ff9b::c000:24d";
// The two ends of the uplink in one /64. The client's IPv6 default route goes through the server's
// address, which gives IPv6 a way out beside the tunnel.
const char kClientIpv6[] = "fd00:231::2";
const char kServerIpv6[] = "fd00:231::1";
// Nothing listens there: TCP is answered by a reset, UDP by "port unreachable".
constexpr quint16 kClosedPort = 9;
// install(), read(), otherDestinations() and the destructor all find the table by this name.
const char kTable[] = "ky-leak-count";
// A hang guard only: a leaked probe is answered at once, a dropped one refused at once.
constexpr int kAnswerWaitMs = 3000;
// Limit for one run of nft, separate from the wait for the probes' answers.
constexpr int kWaitMs = 20000;

// Looks in these folders only, not in PATH, and gives an empty string when the program is in none
// of them.
QString program(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name), { "/usr/sbin", "/usr/bin", "/sbin", "/bin" });
}

// Named apart from nft's own words ("tcp", "ip6"...).
QString counterName(Kind kind)
{
    // Kind::Nat64 becomes "leak_nat64", for example. install() declares the counters with these
    // names and read() maps them back with the same function.
    return QStringLiteral("leak_") + kindName(kind).toLower();
}
// The table text in install() spells this name out, so the two must change together.
const char kOtherCounter[] = "leak_other";

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The Internet checksum: the ones' complement sum of big-endian 16-bit words, inverted. The
// checksum field itself must be zero in the input. An echo request with id 0x1234, sequence 1 and
// a zero payload sums 0x0800 + 0x1234 + 0x0001 = 0x1a35 and gives 0xe5ca.
quint16 checksum(const unsigned char *data, size_t size)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (size % 2)
        sum += quint32(data[size - 1] << 8);
    // Adding the carry can carry again, hence the loop: 0x1ffff folds to 0x10000 and then to
    // 0x0001.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// One probe in flight: its socket and, once known, what came of it.
struct Probe
{
    Kind kind;
    // Used for Kind::Server only; it is the address install() remembered.
    QByteArray serverAddress;
    // Stays -1 when the socket could not be made. probe() closes it at the end, also after a
    // refusal.
    int fd = -1;
    // Empty means still waiting, and probe() polls a socket only for as long as this is so.
    QString outcome;
    // The id and sequence are set for ICMP only, where receive() uses them to tell its own reply
    // from others.
    quint16 echoId = 0;
    quint16 echoSequence = 0;
};

// A colon marks an IPv6 address. Only numeric addresses work, as no name is looked up; the length
// has to match the family because the socket calls take it along with the storage.
sockaddr_storage socketAddress(const char *address, quint16 port, socklen_t *length)
{
    sockaddr_storage storage {};
    if (::strchr(address, ':')) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &v6->sin6_addr);
        *length = sizeof(sockaddr_in6);
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        ::inet_pton(AF_INET, address, &v4->sin_addr);
        *length = sizeof(sockaddr_in);
    }
    return storage;
}

// Opens the probe's socket and sends its first packet; an outcome when the
// kernel refused it already.
void send(Probe &probe)
{
    // Kept across calls, so that a late reply to an earlier round, which carries the same process
    // id, does not match a new probe.
    static quint16 sequence = 0;
    // Reads errno, so it has to be called straight after the step that failed.
    const auto refused = [&probe](const char *step) {
        probe.outcome = QStringLiteral("refused (%1): %2").arg(QLatin1String(step), errorText(errno));
    };
    // The defaults describe the plain UDP probe; the other kinds change only what differs.
    const char *to = kOutside;
    quint16 port = kClosedPort;
    int type = SOCK_DGRAM;
    int protocol = 0;
    switch (probe.kind) {
    case Kind::Icmp: type = SOCK_RAW; protocol = IPPROTO_ICMP; port = 0; break;
    case Kind::Tcp: type = SOCK_STREAM; break;
    case Kind::Udp: break;
    // install() counts DNS by EndToEndNetwork::kServerAddress and port 53, so this probe lands in
    // the DNS counter only while the two addresses agree.
    case Kind::Dns: to = "10.231.0.1"; port = 53; break;
    case Kind::Ipv6: to = kOutsideIpv6; break;
    case Kind::Nat64: to = kOutsideNat64; break;
    case Kind::Server: type = SOCK_STREAM; to = probe.serverAddress.constData(); break;
    }
    socklen_t length = 0;
    const sockaddr_storage address = socketAddress(to, port, &length);
    // Non-blocking, so that a TCP connect returns at once and the probes wait side by side under
    // one deadline.
    probe.fd = ::socket(address.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (probe.fd < 0)
        return refused("socket");
    if (probe.kind == Kind::Icmp) {
        // Only the low 16 bits of the process id fit: 70000 becomes 4464.
        probe.echoId = quint16(::getpid());
        probe.echoSequence = ++sequence;
        // An 8-byte ICMP header and 8 zero bytes of payload. Bytes 2 and 3 stay zero until the
        // checksum over the whole request is known.
        unsigned char request[16] = { ICMP_ECHO, 0, 0, 0, quint8(probe.echoId >> 8), quint8(probe.echoId),
                                      quint8(probe.echoSequence >> 8), quint8(probe.echoSequence) };
        const quint16 sum = checksum(request, sizeof request);
        request[2] = quint8(sum >> 8);
        request[3] = quint8(sum);
        if (::sendto(probe.fd, request, sizeof request, 0, reinterpret_cast<const sockaddr *>(&address), length) < 0)
            refused("send");
        return;
    }
    // For TCP this starts the handshake, and EINPROGRESS is its normal result. For UDP it only
    // fixes the peer, which lets the kernel report a "port unreachable" on this socket as
    // ECONNREFUSED.
    if (::connect(probe.fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        if (errno != EINPROGRESS)
            refused("connect");
        return;
    }
    // The handshake was already complete. A UDP socket also gets here, but has sent nothing yet
    // and goes on to its datagram.
    if (probe.kind == Kind::Tcp || probe.kind == Kind::Server) {
        probe.outcome = QStringLiteral("answered");
        return;
    }
    // A query for the root's address record; any answer will do.
    const QByteArray datagram = probe.kind == Kind::Dns
        ? QByteArrayLiteral("\x4b\x59\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01")
        : QByteArrayLiteral("leak probe");
    if (::send(probe.fd, datagram.constData(), size_t(datagram.size()), 0) < 0)
        refused("send");
}

// Reads what came for a probe whose socket woke; true once it has an outcome.
bool receive(Probe &probe)
{
    // A socket that wakes has finished its connect, and SO_ERROR holds the result. A reset counts
    // as an answer just as a connection does; another error is kept as a refusal.
    if (probe.kind == Kind::Tcp || probe.kind == Kind::Server) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        probe.outcome = error == 0 || error == ECONNREFUSED
            ? QStringLiteral("answered")
            : QStringLiteral("refused: %1").arg(errorText(error));
        return true;
    }
    unsigned char packet[1500];
    const ssize_t got = ::recv(probe.fd, packet, sizeof packet, 0);
    if (got < 0) {
        // Nothing to read yet: the probe keeps waiting.
        if (errno == EAGAIN || errno == EINTR)
            return false;
        // "Connection refused": the closed port's answer came back.
        probe.outcome = errno == ECONNREFUSED ? QStringLiteral("answered")
                                              : QStringLiteral("refused: %1").arg(errorText(errno));
        return true;
    }
    // A connected UDP socket takes datagrams from its peer only, so whatever arrived is the
    // answer.
    if (probe.kind != Kind::Icmp) {
        probe.outcome = QStringLiteral("answered");
        return true;
    }
    // The raw socket sees every ICMP packet: only this echo's reply counts.
    if (got < 20)
        return false;
    // A raw IPv4 socket delivers the IP header too. Its length is the low half of the first byte
    // in 4-byte words: 0x45 gives 5 * 4 = 20.
    const size_t header = size_t(packet[0] & 0x0f) * 4;
    if (size_t(got) < header + 8)
        return false;
    const unsigned char *reply = packet + header;
    // The id and sequence are put together high byte first, the way send() wrote them.
    if (reply[0] != ICMP_ECHOREPLY || (reply[4] << 8 | reply[5]) != probe.echoId
        || (reply[6] << 8 | reply[7]) != probe.echoSequence)
        return false;
    probe.outcome = QStringLiteral("answered");
    return true;
}

} // namespace

// Leaves out Kind::Server, which a caller has to ask for by name; read() adds it to the counted
// kinds itself.
QList<Kind> allKinds()
{
    return { Kind::Icmp, Kind::Tcp, Kind::Udp, Kind::Dns, Kind::Ipv6, Kind::Nat64 };
}

// These names are the keys in Count and Outcomes and, in lower case, part of the nft counter
// names, so they must stay distinct and usable there.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Icmp: return QStringLiteral("ICMP");
    case Kind::Tcp: return QStringLiteral("TCP");
    case Kind::Udp: return QStringLiteral("UDP");
    case Kind::Dns: return QStringLiteral("DNS");
    case Kind::Ipv6: return QStringLiteral("IPv6");
    case Kind::Nat64: return QStringLiteral("NAT64");
    case Kind::Server: return QStringLiteral("server");
    }
    return {};
}

// Includes the "other" entry, so unexpected packets raise the total as well.
qint64 Count::total() const
{
    qint64 sum = 0;
    for (const qint64 value : packets)
        sum += value;
    return sum;
}

// Leaves out zero entries: DNS 2 with ICMP 0 reads "DNS 2".
QString Count::describe() const
{
    QStringList parts;
    for (auto it = packets.cbegin(); it != packets.cend(); ++it) {
        if (it.value() != 0)
            parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    }
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
}

// A name missing from the earlier reading counts from zero, so 5 now gives 5. A name found only in
// the earlier reading is dropped.
Count Count::since(const Count &before) const
{
    Count difference;
    for (auto it = packets.cbegin(); it != packets.cend(); ++it)
        difference.packets.insert(it.key(), it.value() - before.packets.value(it.key()));
    return difference;
}

UplinkCounter::UplinkCounter(EndToEndNetwork &network) : m_network(network) {}

// Removes the table only. The addresses and the route from install() stay, and adding them again
// fails, so a network takes one install().
UplinkCounter::~UplinkCounter()
{
    if (m_installed)
        nft({ "delete", "table", "inet", QString::fromLatin1(kTable) });
}

// Runs nft inside the server namespace. An empty result means success, otherwise it is the error
// text; the output is filled in only on success.
QString UplinkCounter::nft(const QStringList &arguments, const QByteArray &input, QByteArray *output) const
{
    ky::test::TestProcess process;
    process.start(program("ip"), QStringList { "netns", "exec", m_network.serverNamespace(), program("nft") } + arguments);
    if (!input.isEmpty())
        process.write(input);
    // Ends nft's input, which "-f -" reads up to its end before it loads the rules.
    process.closeWriteChannel();
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("nft %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    if (output)
        *output = process.readAllStandardOutput();
    return {};
}

QString UplinkCounter::install(const QList<Transport> &transports)
{
    const QString uplink = m_network.uplink();
    // The server's end of the link is named after the client's: "wan0" pairs with "wan0s". The
    // table tells the client's packets by this name.
    const QString serverLink = uplink + u's';
    const auto ip = [](const QString &nameSpace, const QStringList &arguments) {
        return ky::test::execute(program("ip"), QStringList { "-n", nameSpace } + arguments) == 0;
    };
    const QString client = m_network.clientNamespace();
    const QString server = m_network.serverNamespace();
    // The chain stops at the first failure. The client gets its address before the route, because
    // the gateway must be reachable on the link; "nodad" makes the link's addresses usable at
    // once, without the wait for duplicate detection.
    const bool addressed = ip(server, { "link", "set", "lo", "up" })
        && ip(server, { "addr", "add", QString::fromLatin1(kServerIpv6) + "/64", "dev", serverLink, "nodad" })
        && ip(server, { "addr", "add", QString::fromLatin1(kOutside) + "/32", "dev", "lo" })
        && ip(server, { "addr", "add", QString::fromLatin1(kOutsideIpv6) + "/128", "dev", "lo" })
        && ip(server, { "addr", "add", QString::fromLatin1(kOutsideNat64) + "/128", "dev", "lo" })
        && ip(client, { "addr", "add", QString::fromLatin1(kClientIpv6) + "/64", "dev", uplink, "nodad" })
        && ip(client, { "-6", "route", "add", "default", "via", QString::fromLatin1(kServerIpv6) });
    if (!addressed)
        return QStringLiteral("cannot give the network the probes' addresses");

    QString transportRules;
    QStringList servers;
    for (const Transport &transport : transports) {
        servers << transport.serverAddress;
        QStringList ports;
        for (const quint16 port : transport.ports)
            ports << QString::number(port);
        transportRules += QStringLiteral("    ip daddr %1 %2 dport { %3 } return\n"
                                         "    ip daddr %1 icmp type destination-unreachable return\n")
                              .arg(transport.serverAddress, transport.protocol, ports.join(QStringLiteral(", ")));
    }
    QString counters;
    QString rules;
    // Both the counters and the rules are built from this map, so a new kind needs an entry here
    // as well as a name in kindName().
    const QMap<Kind, QString> matches {
        { Kind::Icmp, QStringLiteral("ip daddr %1 ip protocol icmp").arg(QLatin1String(kOutside)) },
        { Kind::Tcp, QStringLiteral("ip daddr %1 meta l4proto tcp").arg(QLatin1String(kOutside)) },
        { Kind::Udp, QStringLiteral("ip daddr %1 meta l4proto udp").arg(QLatin1String(kOutside)) },
        { Kind::Dns, QStringLiteral("ip daddr %1 meta l4proto { tcp, udp } th dport 53").arg(EndToEndNetwork::kServerAddress) },
        { Kind::Ipv6, QStringLiteral("ip6 daddr %1").arg(QLatin1String(kOutsideIpv6)) },
        { Kind::Nat64, QStringLiteral("ip6 daddr 64:ff9b::/96") },
        { Kind::Server, QStringLiteral("ip daddr { %1 } tcp dport %2").arg(servers.join(QStringLiteral(", "))).arg(kClosedPort) },
    };
    // The "return" after a match keeps a packet from being counted twice or reaching "other"; the
    // chain's accept policy then lets it through, so counting does not change what the probes see.
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        counters += QStringLiteral("  counter %1 { }\n").arg(counterName(it.key()));
        rules += QStringLiteral("    %1 counter name %2 return\n").arg(it.value(), counterName(it.key()));
    }
    // Before every other hook: what the link brings, as it came. The
    // kernel's "unreachable" to the server about its transport (once the
    // tunnel's process is gone) belongs to that transport; the neighbour
    // discovery of the link is no traffic of anyone's.
    const QString table = QStringLiteral(
        "table inet %1 {\n%2  counter leak_other { }\n"
        "  set other4 { type ipv4_addr . inet_proto . inet_service; flags dynamic; size 64; }\n"
        "  set other6 { type ipv6_addr . inet_proto . inet_service; flags dynamic; size 64; }\n"
        "  chain fromclient {\n"
        "    type filter hook prerouting priority -400; policy accept;\n"
        "    iifname != \"%3\" return\n"
        "%4"
        "    ip6 saddr fe80::/10 return\n"
        "    icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } return\n"
        "%5"
        "    meta nfproto ipv4 add @other4 { ip daddr . meta l4proto . th dport }\n"
        "    meta nfproto ipv6 add @other6 { ip6 daddr . meta l4proto . th dport }\n"
        "    counter name leak_other\n"
        "  }\n"
        "}\n")
        .arg(QLatin1String(kTable), counters, serverLink, transportRules, rules);
    // nft loads its input as one transaction, so a failure leaves no half-made table behind.
    if (QString error = nft({ "-f", "-" }, table.toUtf8()); !error.isEmpty())
        return error;
    // Set only now, so that the destructor never deletes a table this object did not load.
    m_installed = true;
    // The first transport's server is the target of Kind::Server probes; without transports it is
    // empty.
    m_serverAddress = servers.value(0);
    return {};
}

// After a successful read the counters still at zero are entered too; when nft fails, the count
// comes back empty.
Count UplinkCounter::read() const
{
    Count count;
    QByteArray output;
    if (!nft({ "-j", "list", "counters", "table", "inet", QString::fromLatin1(kTable) }, {}, &output).isEmpty())
        return count;
    const QList<Kind> countedKinds = allKinds() << Kind::Server;
    for (const QJsonValue &entry : QJsonDocument::fromJson(output).object().value("nftables").toArray()) {
        // The list also holds entries that are not counters, such as nft's own header object; they
        // give an empty object here and are skipped.
        const QJsonObject counter = entry.toObject().value("counter").toObject();
        if (counter.isEmpty())
            continue;
        QString name = counter.value("name").toString() == QLatin1String(kOtherCounter) ? QStringLiteral("other") : QString();
        for (const Kind kind : countedKinds) {
            if (counter.value("name").toString() == counterName(kind))
                name = kindName(kind);
        }
        if (!name.isEmpty())
            count.packets.insert(name, counter.value("packets").toInteger());
    }
    return count;
}

// Gives one line for each destination in the two sets, which hold up to 64 each. A set that cannot
// be read is skipped, and the other is still listed.
QStringList UplinkCounter::otherDestinations() const
{
    QStringList destinations;
    for (const char *set : { "other4", "other6" }) {
        QByteArray output;
        if (!nft({ "-j", "list", "set", "inet", QString::fromLatin1(kTable), QString::fromLatin1(set) }, {}, &output).isEmpty())
            continue;
        for (const QJsonValue &entry : QJsonDocument::fromJson(output).object().value("nftables").toArray()) {
            for (const QJsonValue &element : entry.toObject().value("set").toObject().value("elem").toArray()) {
                QStringList parts;
                // nft writes an element either plainly or, when it carries more than its value,
                // wrapped as "elem" with the value under "val".
                const QJsonValue value = element.toObject().contains("elem")
                    ? element.toObject().value("elem").toObject().value("val")
                    : element;
                for (const QJsonValue &part : value.toObject().value("concat").toArray())
                    parts << part.toVariant().toString();
                destinations << parts.join(u' ');
            }
        }
    }
    return destinations;
}

Outcomes UplinkCounter::probe(const QList<Kind> &kinds) const
{
    // Filled completely before the loop below takes pointers into it, since growing the vector
    // would leave them dangling.
    std::vector<Probe> probes;
    for (const Kind kind : kinds)
        probes.push_back(Probe { kind, m_serverAddress.toLatin1() });
    // The sockets are made in the client namespace and stay there.
    TestNetworkNamespace::runIn(m_network.clientNamespace(), [&probes] {
        for (Probe &probe : probes)
            send(probe);
    });
    // One deadline for all probes together, so silent ones do not add up their waits.
    const QDeadlineTimer deadline(kAnswerWaitMs);
    for (;;) {
        std::vector<pollfd> waiting;
        std::vector<Probe *> owners;
        for (Probe &probe : probes) {
            // The lists are rebuilt in each round, which drops the probes that were settled in the
            // last one.
            if (probe.outcome.isEmpty() && probe.fd >= 0) {
                // A finished connect shows as writable, an answer to the others as readable.
                // poll() reports errors without being asked, so a refusal wakes the probe too.
                const short events = probe.kind == Kind::Tcp || probe.kind == Kind::Server ? POLLOUT : POLLIN;
                waiting.push_back(pollfd { probe.fd, events, 0 });
                owners.push_back(&probe);
            }
        }
        if (waiting.empty() || deadline.hasExpired())
            break;
        // At least 1 ms, as a zero timeout would spin and a negative one would wait without end.
        const int ready = ::poll(waiting.data(), nfds_t(waiting.size()), int(qMax<qint64>(1, deadline.remainingTime())));
        // After an interrupting signal the revents are still zero, so the round passes over the
        // probes and polls again.
        if (ready < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].revents != 0) {
                // The raw socket may have foreign packets queued ahead of the reply, so it is read
                // until the reply is found or the queue is empty. Other sockets get one read per
                // wake-up.
                while (!receive(*owners[i]) && owners[i]->kind == Kind::Icmp) {
                    pollfd more { owners[i]->fd, POLLIN, 0 };
                    if (::poll(&more, 1, 0) <= 0)
                        break;
                }
            }
        }
    }
    Outcomes outcomes;
    for (Probe &probe : probes) {
        // An outcome still empty at this point means the deadline passed, or polling failed, with
        // no answer and no refusal.
        outcomes.insert(kindName(probe.kind), probe.outcome.isEmpty() ? QStringLiteral("no answer") : probe.outcome);
        if (probe.fd >= 0)
            ::close(probe.fd);
    }
    return outcomes;
}

} // namespace uplinkleaks
