/*
 * Sends ICMP echo requests over a raw IPv4 socket and matches the answers to them by identifier
 * and sequence number. sendEcho() sends on the caller's thread, records the request in inFlight
 * and wakes the reader thread, which sleeps in poll() until an answer, a wake or the nearest
 * deadline. An entry leaves inFlight under the mutex together with the posting of its outcome, by
 * finish() for an answer or expire() for a timeout, so the two cannot both report it.
 */
#include "platform/icmp/rawsocketicmpecho.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/icmp/echocompletions.h"
#include "platform/network/ownsocketmark.h"

namespace corvel::platform {

namespace {

constexpr quint8 kEchoReply = 0;
constexpr quint8 kUnreachable = 3;
constexpr quint8 kEchoRequest = 8;
constexpr quint8 kTimeExceeded = 11;
constexpr int kIcmpHeaderSize = 8;

// Atomic, so that handles made on different threads at once still draw different numbers.
std::atomic<quint16> g_handleCounter = 0;

// The Internet checksum: the ones' complement of the sum of big-endian 16-bit words. The bytes 08
// 00 00 00 00 01 00 02 add up to 0x0803 and give 0xF7FC.
quint16 checksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    const auto *data = reinterpret_cast<const quint8 *>(bytes.constData());
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word: 0x41 adds 0x4100.
    if (bytes.size() % 2)
        sum += quint32(data[bytes.size() - 1] << 8);
    // Folding can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 0x0001.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

quint16 readBigEndian16(const quint8 *at)
{
    return quint16(at[0] << 8 | at[1]);
}

// The errno the kernel gives an ICMP "destination unreachable" of this code.
int unreachableError(quint8 code)
{
    // Codes without a case of their own, host unreachable among them, end as EHOSTUNREACH.
    switch (code) {
    case ICMP_NET_UNREACH:
    case ICMP_NET_UNKNOWN:
    case ICMP_NET_ANO:
    case ICMP_NET_UNR_TOS: return ENETUNREACH;
    case ICMP_PROT_UNREACH: return ENOPROTOOPT;
    case ICMP_PORT_UNREACH:
    case ICMP_HOST_ANO: return ECONNREFUSED;
    case ICMP_FRAG_NEEDED: return EMSGSIZE;
    case ICMP_SR_FAILED: return EOPNOTSUPP;
    case ICMP_HOST_UNKNOWN: return EHOSTDOWN;
    case ICMP_HOST_ISOLATED: return ENONET;
    default: return EHOSTUNREACH;
    }
}

} // namespace

// Members are initialised in the order of their declaration, and reader comes last, so everything
// readLoop() uses exists before the thread starts. The identifier keeps the low 16 bits: process
// 3000 with counter 2 gives 93002, kept as 27466.
RawSocketIcmpEcho::RawSocketIcmpEcho(int socket, int wakeEvent)
    : socketFd(socket)
    , wakeFd(wakeEvent)
    // Every raw ICMP socket sees every answer: the identifier tells this handle's apart.
    , identifier(quint16(::getpid() * 31 + g_handleCounter.fetch_add(1)))
    , reader([this] { readLoop(); })
{
}

RawSocketIcmpEcho::~RawSocketIcmpEcho()
{
    // Set before the wake, so that the reader sees it on leaving poll(). The join must precede the
    // closes, because the reader uses both descriptors until it ends; entries still in flight are
    // dropped without a post.
    stopping = true;
    wake();
    reader.join();
    ::close(socketFd);
    ::close(wakeFd);
}

Status RawSocketIcmpEcho::sendEcho(EchoCompletions &completions, const QHostAddress &source,
                                   const QHostAddress &destination, const QByteArray &data, int timeoutMs)
{
    // An IPv4 raw socket sends to IPv4 addresses only.
    bool isIpv4 = false;
    const quint32 destinationIpv4 = destination.toIPv4Address(&isIpv4);
    if (!isIpv4)
        return Failure::system("sendmsg", EAFNOSUPPORT);

    // Held until the request is in inFlight: an answer arriving right after sendmsg() makes
    // finish() wait here instead of finding no entry and being dropped.
    QMutexLocker lock(&mutex);
    const quint16 sequence = nextSequence++;
    QByteArray packet(kIcmpHeaderSize, '\0');
    packet[0] = char(kEchoRequest);
    packet[4] = char(identifier >> 8);
    packet[5] = char(identifier & 0xFF);
    packet[6] = char(sequence >> 8);
    packet[7] = char(sequence & 0xFF);
    packet += data;
    // Taken over header and data while the checksum's own two bytes are still zero.
    const quint16 sum = checksum(packet);
    packet[2] = char(sum >> 8);
    packet[3] = char(sum & 0xFF);

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(destinationIpv4);
    iovec part { packet.data(), size_t(packet.size()) };
    msghdr message {};
    message.msg_name = &to;
    message.msg_namelen = sizeof(to);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // The source goes with each request, so the echo leaves from that address.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (!source.isNull()) {
        bool sourceIsIpv4 = false;
        const quint32 sourceIpv4 = source.toIPv4Address(&sourceIsIpv4);
        if (!sourceIsIpv4)
            return Failure::system("sendmsg", EAFNOSUPPORT);
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info {};
        // For sending, this field is the local address to use; the interface index stays 0, which
        // leaves the interface to routing.
        info.ipi_spec_dst.s_addr = htonl(sourceIpv4);
        std::memcpy(CMSG_DATA(header), &info, sizeof(info));
    }
    if (::sendmsg(socketFd, &message, 0) < 0)
        return Failure::system("sendmsg", errno);
    inFlight[sequence] = { &completions, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) };
    lock.unlock();
    // The reader may be asleep with no deadline or a later one; waking it makes expire() work out
    // the wait again.
    wake();
    return {};
}

void RawSocketIcmpEcho::wake()
{
    const eventfd_t one = 1;
    (void)::write(wakeFd, &one, sizeof(one));
}

void RawSocketIcmpEcho::readLoop()
{
    while (!stopping) {
        const int waitMs = expire();
        pollfd fds[2] = { { socketFd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        if (::poll(fds, 2, waitMs) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            // One read clears the whole count, however many wakes have gathered; left unread, the
            // event would make every later poll() return at once.
            eventfd_t ignored = 0;
            (void)::read(wakeFd, &ignored, sizeof(ignored));
        }
        if (fds[0].revents & POLLIN)
            readAnswers();
    }
}

// Empties the socket without blocking, passing over packets that are too short or belong to other
// handles.
void RawSocketIcmpEcho::readAnswers()
{
    quint8 buffer[1500];
    for (;;) {
        const ssize_t size = ::recv(socketFd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (size <= 0)
            return;
        // Raw IPv4 sockets hand over the IP header too.
        const int headerSize = (buffer[0] & 0x0F) * 4;
        // The header length is counted in 4-byte words: a value of 5 means 20 bytes, so at least
        // 28 must have arrived.
        if (size < headerSize + kIcmpHeaderSize)
            continue;
        const quint8 *icmp = buffer + headerSize;
        const quint8 type = icmp[0];
        if (type == kEchoReply) {
            if (readBigEndian16(icmp + 4) != identifier)
                continue;
            const QByteArray data(reinterpret_cast<const char *>(icmp + kIcmpHeaderSize),
                                  qsizetype(size - headerSize - kIcmpHeaderSize));
            finish(readBigEndian16(icmp + 6), QList<QByteArray> { data });
        } else if (type == kUnreachable || type == kTimeExceeded) {
            // The error quotes the request's IP header and its first 8 bytes.
            const quint8 *quoted = icmp + kIcmpHeaderSize;
            const ssize_t quotedSize = size - headerSize - kIcmpHeaderSize;
            // 20 bytes is the shortest IPv4 header, needed before its length and protocol bytes
            // may be read.
            if (quotedSize < 20)
                continue;
            const int quotedHeaderSize = (quoted[0] & 0x0F) * 4;
            if (quotedSize < quotedHeaderSize + kIcmpHeaderSize || quoted[9] != IPPROTO_ICMP)
                continue;
            const quint8 *request = quoted + quotedHeaderSize;
            if (request[0] != kEchoRequest || readBigEndian16(request + 4) != identifier)
                continue;
            finish(readBigEndian16(request + 6),
                   type == kUnreachable ? Failure::system("echo, destination unreachable", unreachableError(icmp[1]))
                                        : Failure::system("echo, time exceeded", EHOSTUNREACH));
        }
    }
}

// An answer that comes after its timeout, or a second one to the same request, finds no entry and
// is dropped.
void RawSocketIcmpEcho::finish(quint16 sequence, EchoReplies replies)
{
    QMutexLocker lock(&mutex);
    const auto found = inFlight.find(sequence);
    if (found == inFlight.end())
        return;
    EchoCompletions *completions = found->second.completions;
    inFlight.erase(found);
    // Posted with the handle's mutex held; post() takes the completions' mutex inside it, so the
    // locks must not be taken in the reverse order.
    completions->post(std::move(replies));
}

int RawSocketIcmpEcho::expire()
{
    QMutexLocker lock(&mutex);
    const auto now = std::chrono::steady_clock::now();
    int waitMs = -1;
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        if (it->second.deadline <= now) {
            it->second.completions->post(Failure::system("echo", ETIMEDOUT));
            it = inFlight.erase(it);
            continue;
        }
        // The cast drops fractions, so one is added: 0.4 ms left waits 1 ms, where 0 would keep
        // poll() spinning until the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.deadline - now).count() + 1;
        waitMs = waitMs < 0 ? int(left) : std::min(waitMs, int(left));
        ++it;
    }
    return waitMs;
}

Result<std::unique_ptr<IcmpEcho>> RawSocketIcmpEchoProvider::open()
{
    const int socketFd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (socketFd < 0)
        return Failure::system("socket", errno);
    // The service's own traffic: the kill switch lets marked sockets
    // through, and an unmarked ping would be blocked by it.
    const int mark = int(ownSocketMark());
    if (::setsockopt(socketFd, SOL_SOCKET, SO_MARK, &mark, sizeof(mark)) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(socketFd);
        return Failure::system("setsockopt SO_MARK", error);
    }
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        const int error = errno;
        ::close(socketFd);
        return Failure::system("eventfd", error);
    }
    // From here the handle owns both descriptors and closes them in its destructor.
    return std::unique_ptr<IcmpEcho>(std::make_unique<RawSocketIcmpEcho>(socketFd, wakeFd));
}

} // namespace corvel::platform
