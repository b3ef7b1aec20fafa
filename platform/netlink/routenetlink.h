#pragma once

#include "platform/faults/result.h"

#include <cstdint>
#include <functional>

struct mnl_socket;
struct nlmsghdr;

namespace corvel::platform {

class NetlinkRequest;

// A route netlink socket of the network namespace the calling thread is in
// when it is made: a socket keeps that namespace, so a caller that moves
// between namespaces makes one per request. Every call answers the kernel's
// refusal as the failure of the request's name ("RTM_NEWROUTE") with its
// errno.
class RouteNetlink
{
public:
    using MessageHandler = std::function<void(const nlmsghdr &)>;

    RouteNetlink();
    ~RouteNetlink();
    RouteNetlink(const RouteNetlink &) = delete;
    RouteNetlink &operator=(const RouteNetlink &) = delete;

    // Sends a change and waits for the kernel's acknowledgement.
    Status apply(NetlinkRequest &request);
    // The same on a socket of its own, for a caller that may be in another
    // namespace by its next request.
    static Status applyOnce(NetlinkRequest request);
    // Sends a dump request and hands every answer to `message`. With a
    // strict filter the kernel applies the request's fields and attributes
    // to the dump; a kernel that cannot fails it.
    Status dump(NetlinkRequest &request, const MessageHandler &message, bool strictFilter = false);
    // Sends one question and hands its one answer to `message`.
    Status query(NetlinkRequest &request, const MessageHandler &message);

private:
    enum class Answer { Acknowledgement, Dump, Single };

    Status open();
    Status exchange(NetlinkRequest &request, Answer answer, const MessageHandler &message);

    mnl_socket *m_socket = nullptr;
    std::uint32_t m_sequence = 0;
};

} // namespace corvel::platform
