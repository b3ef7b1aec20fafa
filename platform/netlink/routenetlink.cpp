/*
 * Carries route netlink requests to the kernel and sorts its replies back to the caller. The
 * public calls choose an answer kind and pass it to exchange(), which opens the socket on first
 * use, stamps the request with a fresh sequence number, sends it and reads until that kind of
 * answer is complete. The socket and the sequence counter serve all calls on one object without a
 * lock, so such calls must not overlap.
 */
#include "platform/netlink/routenetlink.h"

#include "platform/netlink/netlinkreader.h"
#include "platform/netlink/netlinkrequest.h"

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace corvel::platform {

namespace {

// Large enough that a table of tens of thousands of routes comes in few reads.
constexpr std::size_t kDumpBufferBytes = 64 * 1024;
// An acknowledgement echoes the request at most, and a single answer is small.
constexpr std::size_t kAnswerBufferBytes = 8 * 1024;

// The errno of an error message; 0 for an acknowledgement.
int kernelError(const nlmsghdr &message)
{
    // A message too short to hold the error number becomes EBADMSG, so the copy below stays inside
    // it.
    if (message.nlmsg_len < mnl_nlmsg_size(sizeof(int)))
        return EBADMSG;
    int error = 0;
    std::memcpy(&error, mnl_nlmsg_get_payload(&message), sizeof error);
    // The kernel sends the errno negated: -17 comes back as 17 (EEXIST), and 0 stays 0.
    return error < 0 ? -error : error;
}

} // namespace

RouteNetlink::RouteNetlink() = default;

RouteNetlink::~RouteNetlink()
{
    if (m_socket)
        mnl_socket_close(m_socket);
}

Status RouteNetlink::open()
{
    if (m_socket)
        return {};
    m_socket = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC);
    if (!m_socket)
        return Failure::system("socket", errno);
    if (mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) < 0) {
        // Saved first, because closing the socket may overwrite errno.
        const int error = errno;
        mnl_socket_close(m_socket);
        // Lets a later open() try again and keeps the destructor from closing the socket twice.
        m_socket = nullptr;
        return Failure::system("bind", error);
    }
    return {};
}

Status RouteNetlink::apply(NetlinkRequest &request)
{
    return exchange(request, Answer::Acknowledgement, {});
}

Status RouteNetlink::applyOnce(NetlinkRequest request)
{
    // The socket is opened inside apply() and closed when this local goes out of scope.
    RouteNetlink netlink;
    return netlink.apply(request);
}

Status RouteNetlink::query(NetlinkRequest &request, const MessageHandler &message)
{
    return exchange(request, Answer::Single, message);
}

Status RouteNetlink::dump(NetlinkRequest &request, const MessageHandler &message, bool strictFilter)
{
    if (!strictFilter)
        return exchange(request, Answer::Dump, message);
    // The option below needs an existing socket, so it is opened before exchange() would do so.
    if (Status opened = open(); !opened)
        return opened;
    int strict = 1;
    if (mnl_socket_setsockopt(m_socket, NETLINK_GET_STRICT_CHK, &strict, sizeof strict) != 0)
        return Failure::system("NETLINK_GET_STRICT_CHK", errno);
    Status dumped = exchange(request, Answer::Dump, message);
    // The option belongs to the socket, not to the request, so it is switched off after a failed
    // dump too; otherwise later dumps would be filtered strictly.
    strict = 0;
    mnl_socket_setsockopt(m_socket, NETLINK_GET_STRICT_CHK, &strict, sizeof strict);
    return dumped;
}

Status RouteNetlink::exchange(NetlinkRequest &request, Answer answer, const MessageHandler &message)
{
    if (!request.complete())
        return Failure::system(request.name(), EMSGSIZE);
    if (Status opened = open(); !opened)
        return opened;
    const std::uint32_t sequence = ++m_sequence;
    request.setSequence(sequence);
    if (answer == Answer::Acknowledgement)
        request.addFlags(NLM_F_ACK);
    else if (answer == Answer::Dump)
        request.addFlags(NLM_F_DUMP);
    if (mnl_socket_sendto(m_socket, request.data(), request.size()) < 0)
        return Failure::system(request.name(), errno);

    const std::size_t capacity = answer == Answer::Dump ? kDumpBufferBytes : kAnswerBufferBytes;
    const std::unique_ptr<char[]> buffer(new char[capacity]);
    for (;;) {
        const ssize_t received = mnl_socket_recvfrom(m_socket, buffer.get(), capacity);
        if (received < 0 && errno == EINTR)
            continue;
        // A read of zero bytes sets no errno, so it is reported as EIO.
        if (received <= 0)
            return Failure::system(request.name(), received < 0 ? errno : EIO);
        // One read can hold several messages, and a dump can span several reads, so the outer loop
        // goes on until an answer ends it.
        for (const nlmsghdr &reply : NetlinkMessages(buffer.get(), size_t(received))) {
            // What an earlier request on this socket left unread.
            if (reply.nlmsg_seq != sequence)
                continue;
            if (reply.nlmsg_type == NLMSG_ERROR) {
                if (const int error = kernelError(reply))
                    return Failure::system(request.name(), error);
                if (answer == Answer::Acknowledgement)
                    return {};
                // An error number of 0 carries no data, so a dump or a single question keeps
                // waiting.
                continue;
            }
            if (reply.nlmsg_type == NLMSG_DONE)
                return {};
            // Types below NLMSG_MIN_TYPE are netlink control messages, not route data.
            if (answer == Answer::Acknowledgement || reply.nlmsg_type < NLMSG_MIN_TYPE)
                continue;
            message(reply);
            if (answer == Answer::Single)
                return {};
        }
    }
}

} // namespace corvel::platform
