/*
 * Keeps one UDP ASSOCIATE conversation open and takes its end as the sign to ask the server again.
 * The lease is opened without the lock and stored under it; the watch loop waits on the stored
 * descriptor and asks for a new lease when it ends, and a refusal then goes to endWithFault.
 * confirmAfter() opens a short conversation of its own and leaves the held one untouched.
 */
#include "tools/tun2socks/proxyhealth.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tools/tun2socks/faultline.h"

namespace corvel::tun {

namespace {

constexpr int kConversationMs = 5000;
constexpr int kPollWithoutLeaseMs = 1000;

std::string serverText(Endpoint server)
{
    in_addr address { htonl(server.address) };
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text) + ':' + std::to_string(server.port);
}

} // namespace

ProxyHealth::ProxyHealth(ProxyAccount account) : m_account(std::move(account))
{
}

std::string ProxyHealth::lease()
{
    const ProxyConnection connection =
        openProxyConnection(m_account, ProxyCommand::UdpAssociate, {}, kConversationMs);
    if (connection.failure == ProxyFailure::RequestRefused) {
        // No UDP at this server: the account check alone, asked again by
        // the watch.
        const ProxyConnection check =
            openProxyConnection(m_account, ProxyCommand::AuthenticateOnly, {}, kConversationMs);
        if (check.fd >= 0)
            ::close(check.fd);
        // A check that succeeded carries no reason, so this is then the empty text that means
        // success.
        return check.reason;
    }
    if (connection.fd < 0)
        return connection.reason;
    std::lock_guard lock(m_mutex);
    if (m_leaseFd >= 0)
        ::close(m_leaseFd);
    m_leaseFd = connection.fd;
    return {};
}

std::string ProxyHealth::establish()
{
    return lease();
}

void ProxyHealth::watch()
{
    for (;;) {
        int fd = -1;
        {
            // The lock ends with this block: lease() below takes the same mutex, which is not
            // recursive.
            std::lock_guard lock(m_mutex);
            fd = m_leaseFd;
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollWithoutLeaseMs));
        } else {
            pollfd entry { fd, POLLIN, 0 };
            if (::poll(&entry, 1, -1) < 0 && errno == EINTR)
                continue;
            char byte = 0;
            // Readable can mean data or the end. A stray byte is dropped and the wait goes on; 0
            // or another error leads to a new lease. The descriptor is blocking, hence
            // MSG_DONTWAIT.
            const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
                continue;
        }
        // The conversation ended, or there is none to hold: the server has
        // to answer a new one.
        if (const std::string error = lease(); !error.empty())
            endWithFault("[PROXY] lost the SOCKS5 server " + serverText(m_account.server) + ": " + error);
    }
}

void ProxyHealth::confirmAfter(const std::string &reason)
{
    const ProxyConnection check =
        openProxyConnection(m_account, ProxyCommand::AuthenticateOnly, {}, kConversationMs);
    if (check.fd >= 0) {
        ::close(check.fd);
        return;
    }
    endWithFault("[PROXY] lost the SOCKS5 server " + serverText(m_account.server) + ": " + reason);
}

} // namespace corvel::tun
