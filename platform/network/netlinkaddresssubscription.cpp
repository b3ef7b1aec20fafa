/*
 * Waits on a thread of its own for kernel reports of IPv4 address changes and hands each one to
 * the callback. start() opens the listener and an eventfd, the constructor starts run(), and the
 * destructor wakes it through the eventfd and joins it. The callback runs on that thread, so it
 * must not destroy the subscription, which would make the thread join itself.
 */
#include "platform/network/netlinkaddresssubscription.h"

#include "platform/netlink/netlinklistener.h"
#include "platform/network/routemessages.h"

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace corvel {

platform::Result<std::unique_ptr<NetlinkAddressSubscription>> NetlinkAddressSubscription::start(AddressChangeCallback callback)
{
    // Opened on the caller's thread, so it listens in the caller's namespace.
    platform::Result<std::unique_ptr<platform::NetlinkListener>> listener =
            platform::NetlinkListener::open(RTMGRP_IPV4_IFADDR);
    if (!listener)
        return listener.failure();
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0)
        return platform::Failure::system("eventfd", errno);
    return std::unique_ptr<NetlinkAddressSubscription>(
            new NetlinkAddressSubscription(std::move(listener).value(), wake, std::move(callback)));
}

NetlinkAddressSubscription::NetlinkAddressSubscription(std::unique_ptr<platform::NetlinkListener> listener, int wake,
                                                       AddressChangeCallback callback)
    : m_listener(std::move(listener)), m_wake(wake), m_callback(std::move(callback)), m_thread([this] { run(); })
{
}

NetlinkAddressSubscription::~NetlinkAddressSubscription()
{
    const quint64 one = 1;
    // An eventfd takes an 8-byte count; a nonzero one makes it readable and ends the poll.
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
    // The join comes before the close, as run() may poll the descriptor until it returns.
    m_thread.join();
    ::close(m_wake);
}

void NetlinkAddressSubscription::run()
{
    for (;;) {
        pollfd waits[2] = { { m_listener->descriptor(), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the listener, so a stop wins over reports still waiting.
        if (waits[1].revents)
            return;
        // Reports the kernel dropped are not made up: the subscriber hears of
        // those it delivered.
        const auto read = m_listener->readPending([this](const nlmsghdr &message) {
            for (const UnicastAddressChange &change : route_messages::addressChangesOf(message))
                m_callback(change);
        });
        if (!read)
            return;
    }
}

} // namespace corvel
