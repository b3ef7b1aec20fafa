/*
 * Serves one fixed body over IPv4 from a background thread. listen() opens the socket and the stop
 * pipe, reads back the port and only then starts serve(), which sleeps in poll on both. The
 * destructor wakes that thread, joins it and closes the descriptors in that order, so serve() does
 * not use a closed one.
 */
#include "tests/service/xray/httpresponder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

HttpResponder::~HttpResponder()
{
    // The byte makes the pipe's read end readable, which ends serve(); poll there has no timeout,
    // so join would otherwise wait for ever.
    if (m_stop[1] >= 0)
        (void)!::write(m_stop[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : { m_listener, m_stop[0], m_stop[1] }) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool HttpResponder::listen(const QHostAddress &address)
{
    // The port stays 0, so bind picks one and getsockname writes the chosen number back into this
    // structure.
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address.toIPv4Address());
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof local;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&local), &length) != 0
        || ::pipe2(m_stop, O_CLOEXEC) != 0)
        return false;
    m_port = ntohs(local.sin_port);
    m_thread = std::thread([this] { serve(); });
    return true;
}

void HttpResponder::serve()
{
    for (;;) {
        pollfd fds[] = { { m_listener, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        QByteArray request;
        char buffer[4096];
        // TCP may deliver the header in pieces; the blank line marks its end.
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        if (request.startsWith("GET ")) {
            const QByteArray body(kBody);
            const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nConnection: close\r\n\r\n" + body;
            // Counted before the answer leaves: whoever reads it sees the count.
            ++m_served;
            (void)!::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        }
        ::close(client);
    }
}
