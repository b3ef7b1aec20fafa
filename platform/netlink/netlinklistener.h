#pragma once

#include "platform/faults/result.h"

#include <cstdint>
#include <functional>
#include <memory>

struct mnl_socket;
struct nlmsghdr;

namespace corvel::platform {

// A route netlink socket that listens to the kernel's multicast groups
// (RTMGRP_LINK, RTMGRP_IPV4_IFADDR...) of the network namespace the calling
// thread is in when it opens. Its owner waits for the descriptor to become
// readable (poll, a socket notifier) and then reads what came.
class NetlinkListener
{
public:
    using MessageHandler = std::function<void(const nlmsghdr &)>;

    // What a read found besides its messages.
    enum class Delivery {
        Complete,
        // The socket's buffer overflowed since the last read: the kernel
        // dropped reports, so anything may have changed.
        SomeLost,
    };

    // Fails with "socket" or "bind" and the errno.
    static Result<std::unique_ptr<NetlinkListener>> open(std::uint32_t groups);
    ~NetlinkListener();
    NetlinkListener(const NetlinkListener &) = delete;
    NetlinkListener &operator=(const NetlinkListener &) = delete;

    // Readable when reports wait.
    int descriptor() const;
    // Hands every whole message that waits to `message`, without waiting for
    // more. Fails with "recv" and the errno when the socket breaks.
    Result<Delivery> readPending(const MessageHandler &message);

private:
    explicit NetlinkListener(mnl_socket *socket);

    mnl_socket *m_socket;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace corvel::platform
