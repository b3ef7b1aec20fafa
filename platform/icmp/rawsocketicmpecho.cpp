#include "platform/icmp/rawsocketicmpecho.h"

#include "platform/network/ownsocketmark.h"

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

std::atomic<quint16> g_handleCounter = 0;

quint16 checksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    const auto *data = reinterpret_cast<const quint8 *>(bytes.constData());
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (bytes.size() % 2)
        sum += quint32(data[bytes.size() - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

quint16 readBigEndian16(const quint8 *at)
{
    return quint16(at[0] << 8 | at[1]);
}

std::uint32_t unreachableStatus(quint8 code)
{
    switch (code) {
    case 0: return icmp_status::DestNetUnreachable;
    case 1: return icmp_status::DestHostUnreachable;
    case 2: return icmp_status::DestProtUnreachable;
    case 3: return icmp_status::DestPortUnreachable;
    default: return icmp_status::GeneralFailure;
    }
}

} // namespace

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
    stopping = true;
    wake();
    reader.join();
    ::close(socketFd);
    ::close(wakeFd);
}

std::uint32_t RawSocketIcmpEcho::sendEcho(EchoCompletions &completions, const QHostAddress &source,
                                          const QHostAddress &destination, const QByteArray &data, int timeoutMs)
{
    bool isIpv4 = false;
    const quint32 destinationIpv4 = destination.toIPv4Address(&isIpv4);
    if (!isIpv4)
        return EINVAL;

    QMutexLocker lock(&mutex);
    const quint16 sequence = nextSequence++;
    QByteArray packet(kIcmpHeaderSize, '\0');
    packet[0] = char(kEchoRequest);
    packet[4] = char(identifier >> 8);
    packet[5] = char(identifier & 0xFF);
    packet[6] = char(sequence >> 8);
    packet[7] = char(sequence & 0xFF);
    packet += data;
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
            return EINVAL;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info {};
        info.ipi_spec_dst.s_addr = htonl(sourceIpv4);
        std::memcpy(CMSG_DATA(header), &info, sizeof(info));
    }
    if (::sendmsg(socketFd, &message, 0) < 0)
        return std::uint32_t(errno);
    inFlight[sequence] = { &completions, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) };
    lock.unlock();
    wake();
    return kEchoPending;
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
            eventfd_t ignored = 0;
            (void)::read(wakeFd, &ignored, sizeof(ignored));
        }
        if (fds[0].revents & POLLIN)
            readAnswers();
    }
}

void RawSocketIcmpEcho::readAnswers()
{
    quint8 buffer[1500];
    for (;;) {
        const ssize_t size = ::recv(socketFd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (size <= 0)
            return;
        // Raw IPv4 sockets hand over the IP header too.
        const int headerSize = (buffer[0] & 0x0F) * 4;
        if (size < headerSize + kIcmpHeaderSize)
            continue;
        const quint8 *icmp = buffer + headerSize;
        const quint8 type = icmp[0];
        if (type == kEchoReply) {
            if (readBigEndian16(icmp + 4) != identifier)
                continue;
            const QByteArray data(reinterpret_cast<const char *>(icmp + kIcmpHeaderSize),
                                  qsizetype(size - headerSize - kIcmpHeaderSize));
            finish(readBigEndian16(icmp + 6), { { data }, icmp_status::Success });
        } else if (type == kUnreachable || type == kTimeExceeded) {
            // The error quotes the request's IP header and its first 8 bytes.
            const quint8 *quoted = icmp + kIcmpHeaderSize;
            const ssize_t quotedSize = size - headerSize - kIcmpHeaderSize;
            if (quotedSize < 20)
                continue;
            const int quotedHeaderSize = (quoted[0] & 0x0F) * 4;
            if (quotedSize < quotedHeaderSize + kIcmpHeaderSize || quoted[9] != IPPROTO_ICMP)
                continue;
            const quint8 *request = quoted + quotedHeaderSize;
            if (request[0] != kEchoRequest || readBigEndian16(request + 4) != identifier)
                continue;
            const std::uint32_t status = type == kUnreachable ? unreachableStatus(icmp[1]) : icmp_status::TtlExpiredTransit;
            finish(readBigEndian16(request + 6), { {}, status });
        }
    }
}

void RawSocketIcmpEcho::finish(quint16 sequence, EchoReplies replies)
{
    QMutexLocker lock(&mutex);
    const auto found = inFlight.find(sequence);
    if (found == inFlight.end())
        return;
    EchoCompletions *completions = found->second.completions;
    inFlight.erase(found);
    completions->post(std::move(replies));
}

int RawSocketIcmpEcho::expire()
{
    QMutexLocker lock(&mutex);
    const auto now = std::chrono::steady_clock::now();
    int waitMs = -1;
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        if (it->second.deadline <= now) {
            it->second.completions->post({ {}, icmp_status::RequestTimedOut });
            it = inFlight.erase(it);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.deadline - now).count() + 1;
        waitMs = waitMs < 0 ? int(left) : std::min(waitMs, int(left));
        ++it;
    }
    return waitMs;
}

std::unique_ptr<IcmpEcho> RawSocketIcmpEchoProvider::open()
{
    const int socketFd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (socketFd < 0)
        return nullptr;
    // The service's own traffic: the kill switch lets marked sockets through.
    const int mark = int(ownSocketMark());
    ::setsockopt(socketFd, SOL_SOCKET, SO_MARK, &mark, sizeof(mark));
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        const int error = errno;
        ::close(socketFd);
        errno = error;
        return nullptr;
    }
    return std::make_unique<RawSocketIcmpEcho>(socketFd, wakeFd);
}

} // namespace corvel::platform
