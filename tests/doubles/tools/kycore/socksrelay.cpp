/*
 * Accepts SOCKS5 clients on one listening socket and serves each on a thread of its own:
 * authenticate, dial the destination, then copy bytes both ways until both directions end. The
 * threads share an eventfd that stop() writes once and nobody reads, so it stays readable and
 * wakes every poll that watches it. Sends do not watch it, so stop() also shuts the sockets down.
 * The mutex guards the connection list and the socket numbers in it; port, account and observers
 * are set before the threads start and are read without it.
 */
#include "tests/doubles/tools/kycore/socksrelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kycore {

namespace {

// Byte values of the SOCKS5 protocol: version, authentication methods, command and reply codes.
constexpr unsigned char kVersion = 5;
constexpr unsigned char kMethodNone = 0x00;
constexpr unsigned char kMethodPassword = 0x02;
constexpr unsigned char kNoAcceptableMethod = 0xff;
constexpr unsigned char kCommandConnect = 1;
constexpr unsigned char kReplySucceeded = 0;
constexpr unsigned char kReplyGeneralFailure = 1;
constexpr unsigned char kReplyNetworkUnreachable = 3;
constexpr unsigned char kReplyHostUnreachable = 4;
constexpr unsigned char kReplyConnectionRefused = 5;
constexpr unsigned char kReplyCommandNotSupported = 7;
constexpr unsigned char kReplyAddressNotSupported = 8;

// Phase and failure class ids of the phase lines.
constexpr int kPhaseDialStarted = 1;
// Sent with failure class 0; only a failed connect carries a class from failureClassOf().
constexpr int kPhaseConnectCompleted = 2;
constexpr int kPhaseConnectFailed = 3;

// Loops because send() may take only part of the data. MSG_NOSIGNAL turns a write to a closed peer
// into an error return, where SIGPIPE would end the process. A send that blocks is released by
// shutDownConnections().
bool writeAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Version, code, a reserved byte, address type 1 (IPv4), then four address and two port bytes, all
// zero: the bound address is not reported. The result of the write is ignored, as a client that
// has gone is noticed at the next read.
void reply(int client, unsigned char code)
{
    const unsigned char answer[] = { kVersion, code, 0, 1, 0, 0, 0, 0, 0, 0 };
    writeAll(client, answer, sizeof answer);
}

// Maps the errno of a failed dial to the class in the phase line. Anything not listed, such as the
// ECANCELED of a stop, is class 10.
int failureClassOf(int error)
{
    switch (error) {
    case ETIMEDOUT: return 2;
    case ECONNRESET: return 4;
    case ECONNREFUSED: return 5;
    case EACCES:
    case EPERM: return 6;
    case ENETUNREACH:
    case EHOSTUNREACH: return 7;
    default: return 10;
    }
}

// The same errno as the client sees it. A timeout, for example, is class 2 in the phase line but
// reply 4, host unreachable, on the wire.
unsigned char replyFor(int error)
{
    switch (error) {
    case ECONNREFUSED: return kReplyConnectionRefused;
    case ENETUNREACH: return kReplyNetworkUnreachable;
    case EHOSTUNREACH:
    case ETIMEDOUT: return kReplyHostUnreachable;
    default: return kReplyGeneralFailure;
    }
}

} // namespace

// The threads use this object's members, so they must have ended before it goes away.
SocksRelay::~SocksRelay()
{
    stop();
}

bool SocksRelay::start(const std::string &address, int port, const std::string &user, const std::string &password,
                       RelayObservers observers, std::string *error)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(port));
    // The range is checked because the cast to 16 bits wraps: 70000 would become port 4464. Only a
    // numeric IPv4 address passes inet_pton, so a host name is refused.
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        *error = "socks inbound: no usable listen address or port";
        return false;
    }
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::listen(m_listener, 64) != 0) {
        *error = std::string("socks inbound: listen failed: ") + std::strerror(errno);
        if (m_listener >= 0)
            ::close(m_listener);
        // A listener of -1 means "not running": stop() and the destructor then do nothing, and
        // start may be tried again.
        m_listener = -1;
        return false;
    }
    m_stopEvent = ::eventfd(0, EFD_CLOEXEC);
    m_port = port;
    m_user = user;
    m_password = password;
    m_observers = std::move(observers);
    // Started last, because the acceptor and the connection threads read the members set above
    // without a lock.
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void SocksRelay::stop()
{
    // Makes a second stop, or one without a start, do nothing.
    if (m_listener < 0)
        return;
    const uint64_t one = 1;
    (void)!::write(m_stopEvent, &one, sizeof one);
    // The acceptor goes first, so no connection can be added once the sockets are shut down and
    // the list is emptied.
    if (m_acceptor.joinable())
        m_acceptor.join();
    // A connection waiting on its peer (a slow reader, a dial that hangs)
    // must not hold the stop: its sockets are shut down under it.
    shutDownConnections();
    // Joins every connection thread. The listener and the event are closed only after this,
    // because the threads poll the event up to their end.
    reapFinished(true);
    ::close(m_listener);
    ::close(m_stopEvent);
    m_listener = -1;
    m_stopEvent = -1;
    m_port = 0;
}

void SocksRelay::shutDownConnections()
{
    std::lock_guard lock(m_mutex);
    for (const std::unique_ptr<Connection> &connection : m_connections) {
        // Only shut down here, not closed: the connection's own thread still uses the descriptor
        // and closes it itself.
        if (connection->client >= 0)
            ::shutdown(connection->client, SHUT_RDWR);
        if (connection->destination >= 0)
            ::shutdown(connection->destination, SHUT_RDWR);
    }
}

// Joins the finished connections, or all of them, and so frees their objects. The acceptor calls
// it with false at each new client, so finished threads are kept until the next client or the
// stop.
void SocksRelay::reapFinished(bool all)
{
    // Joined outside the mutex: a thread still running takes it to give up its sockets.
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::unique_ptr<Connection> &connection : finished)
        connection->thread.join();
}

// The mutex keeps shutDownConnections() from reading the number while it changes. Callers set -1
// before they close the socket, or a stop could shut down an unrelated descriptor that got the
// same number.
void SocksRelay::setDestination(Connection &connection, int socket)
{
    std::lock_guard lock(m_mutex);
    connection.destination = socket;
}

void SocksRelay::acceptLoop()
{
    for (;;) {
        pollfd fds[] = { { m_listener, POLLIN, 0 }, { m_stopEvent, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Looked at before the listener, so a stop wins over a client that is already waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Must come before the lock below, since it takes the same mutex.
        reapFinished(false);
        auto connection = std::make_unique<Connection>();
        Connection *raw = connection.get();
        // Held until the connection is in the list. The new thread may begin at once, but it waits
        // in setDestination() until then, so a stop can find every destination socket.
        std::lock_guard lock(m_mutex);
        connection->client = client;
        connection->thread = std::thread([this, client, raw] {
            serve(*raw);
            {
                // The number is withdrawn under the mutex before the close, so that a stop cannot
                // shut down a reused descriptor.
                std::lock_guard lock(m_mutex);
                raw->client = -1;
            }
            ::close(client);
            // The thread's last use of the connection; from here on reapFinished() may join it and
            // free the object.
            raw->done = true;
        });
        m_connections.push_back(std::move(connection));
    }
}

// Reads exactly size bytes, or fails on end of stream, error or stop. The poll comes before each
// recv() so that the stop event can end the wait. Size 0 succeeds without touching the socket,
// which lets empty names and passwords through.
bool SocksRelay::readExact(int fd, void *buffer, size_t size)
{
    char *bytes = static_cast<char *>(buffer);
    while (size > 0) {
        pollfd fds[] = { { fd, POLLIN, 0 }, { m_stopEvent, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents)
            return false;
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

// Agrees on a method and, if a user is set, checks the account. False ends the connection; the
// client gets an answer only if it lacks the wanted method or its account is wrong.
bool SocksRelay::authenticate(int client)
{
    unsigned char head[2];
    if (!readExact(client, head, 2) || head[0] != kVersion || head[1] == 0)
        return false;
    // The method count is a single byte, so 255 entries are enough for any greeting.
    unsigned char methods[255];
    if (!readExact(client, methods, head[1]))
        return false;
    // There is no falling back: with a user set, a client that offers only "no authentication" is
    // refused.
    const unsigned char wanted = m_user.empty() ? kMethodNone : kMethodPassword;
    if (std::memchr(methods, wanted, head[1]) == nullptr) {
        const unsigned char refusal[] = { kVersion, kNoAcceptableMethod };
        writeAll(client, refusal, sizeof refusal);
        return false;
    }
    const unsigned char choice[] = { kVersion, wanted };
    if (!writeAll(client, choice, sizeof choice))
        return false;
    if (wanted == kMethodNone)
        return true;

    // The password exchange has a version of its own, 1 and not 5. Then come a length byte and the
    // user, and a length byte and the password, so each is at most 255 bytes.
    unsigned char version = 0;
    unsigned char length = 0;
    std::string user;
    std::string password;
    if (!readExact(client, &version, 1) || version != 1 || !readExact(client, &length, 1))
        return false;
    user.resize(length);
    if (!readExact(client, user.data(), length) || !readExact(client, &length, 1))
        return false;
    password.resize(length);
    if (!readExact(client, password.data(), length))
        return false;
    const bool accepted = user == m_user && password == m_password;
    // Counted before the client can see the answer.
    if (!accepted && m_observers.clientRefused)
        m_observers.clientRefused();
    const unsigned char status[] = { 1, accepted ? kReplySucceeded : kReplyGeneralFailure };
    writeAll(client, status, sizeof status);
    return accepted;
}

// Reads the request, dials its destination and answers the client; the
// connected socket, or -1.
int SocksRelay::finishConnect(int socket)
{
    // Any event on the socket, an error included, means that the dial has ended; SO_ERROR then
    // tells how, with 0 for success. A stop gives ECANCELED, which openDestination() handles like
    // any other failed dial.
    for (;;) {
        pollfd fds[] = { { socket, POLLOUT, 0 }, { m_stopEvent, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (fds[1].revents)
            return ECANCELED;
        if (!fds[0].revents)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return errno;
        return error;
    }
}

// A broken request or a stop while reading returns -1 without an answer; the other failures send a
// reply code first. On success the caller owns the returned socket and must withdraw it with
// setDestination() and close it.
int SocksRelay::openDestination(Connection &connection)
{
    const int client = connection.client;
    unsigned char head[4];
    if (!readExact(client, head, 4) || head[0] != kVersion)
        return -1;
    if (head[1] != kCommandConnect) {
        // Counted before the reply goes out, so a test that has seen the refusal also sees the
        // count.
        if (m_observers.clientRefused)
            m_observers.clientRefused();
        reply(client, kReplyCommandNotSupported);
        return -1;
    }
    std::string host;
    // Address types 1 and 4 are raw IPv4 and IPv6 bytes, turned into text so that getaddrinfo()
    // can take them like the host name of type 3.
    if (head[3] == 1 || head[3] == 4) {
        unsigned char raw[16];
        const int family = head[3] == 1 ? AF_INET : AF_INET6;
        if (!readExact(client, raw, family == AF_INET ? 4 : 16))
            return -1;
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(family, raw, text, sizeof text);
        host = text;
    } else if (head[3] == 3) {
        unsigned char length = 0;
        if (!readExact(client, &length, 1))
            return -1;
        host.resize(length);
        if (!readExact(client, host.data(), length))
            return -1;
    } else {
        reply(client, kReplyAddressNotSupported);
        return -1;
    }
    unsigned char portBytes[2];
    if (!readExact(client, portBytes, 2))
        return -1;
    // The port comes with its high byte first: bytes 1 and 187 give 1 * 256 + 187 = 443.
    const int port = (portBytes[0] << 8) | portBytes[1];
    const std::string target = host + ":" + std::to_string(port);

    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        if (m_observers.logLine)
            m_observers.logLine("app/dns: failed to resolve " + target);
        reply(client, kReplyHostUnreachable);
        return -1;
    }
    if (m_observers.logLine)
        m_observers.logLine("transport/internet/tcp: dialing TCP to tcp:" + target);
    if (m_observers.phase)
        m_observers.phase(kPhaseDialStarted, 0);
    // Dialled without blocking, so that a stop ends the wait at once.
    const int destination = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // errno is saved at once, before the calls below can change it.
    int error = destination < 0 ? errno : 0;
    if (destination >= 0) {
        // Registered before the observer and the dial, so a stop can reach the socket from the
        // start.
        setDestination(connection, destination);
        if (m_observers.socketCreated)
            m_observers.socketCreated(destination);
        if (::connect(destination, found->ai_addr, found->ai_addrlen) != 0)
            error = errno == EINPROGRESS ? finishConnect(destination) : errno;
        // Back to blocking for the relay: on a non-blocking socket a full send buffer gives
        // EAGAIN, which writeAll() treats as a failure.
        if (error == 0)
            ::fcntl(destination, F_SETFL, ::fcntl(destination, F_GETFL) & ~O_NONBLOCK);
    }
    ::freeaddrinfo(found);
    // A refused dial, for example, logs the error, sends phase 3 with class 5 and answers the
    // client with code 5. The socket is withdrawn before it is closed.
    if (error != 0) {
        if (m_observers.logLine)
            m_observers.logLine("proxy/freedom: failed to open connection to tcp:" + target + " > dial tcp " + target
                                + ": connect: " + std::strerror(error));
        if (m_observers.phase)
            m_observers.phase(kPhaseConnectFailed, failureClassOf(error));
        reply(client, replyFor(error));
        if (destination >= 0) {
            setDestination(connection, -1);
            ::close(destination);
        }
        return -1;
    }
    if (m_observers.phase)
        m_observers.phase(kPhaseConnectCompleted, 0);
    reply(client, kReplySucceeded);
    return destination;
}

// Runs on the connection's thread. The client socket is left to the thread function, which closes
// it on every path; the destination is closed here.
void SocksRelay::serve(Connection &connection)
{
    const int client = connection.client;
    if (!authenticate(client))
        return;
    const int destination = openDestination(connection);
    if (destination < 0)
        return;
    relay(client, destination);
    setDestination(connection, -1);
    ::close(destination);
}

// Copies in both directions over one buffer. Each chunk is written in full before the next read,
// so a slow reader on one side holds up both directions.
void SocksRelay::relay(int client, int destination)
{
    char buffer[16384];
    bool clientOpen = true;
    bool destinationOpen = true;
    while (clientOpen || destinationOpen) {
        // poll() skips a negative descriptor and reports no events for it, so a finished direction
        // is no longer read while the other goes on.
        pollfd fds[] = { { clientOpen ? client : -1, POLLIN, 0 },
                         { destinationOpen ? destination : -1, POLLIN, 0 },
                         { m_stopEvent, POLLIN, 0 } };
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[2].revents)
            return;
        for (int side = 0; side < 2; ++side) {
            if (!fds[side].revents)
                continue;
            const int from = side == 0 ? client : destination;
            const int to = side == 0 ? destination : client;
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            // End of stream, a read error and a failed write all end this direction only. If the
            // client has sent its request and closed its sending side, the destination sees the
            // end but can still answer.
            if (got <= 0 || !writeAll(to, buffer, size_t(got))) {
                // Half-close: the other direction may still carry the answer.
                ::shutdown(to, SHUT_WR);
                (side == 0 ? clientOpen : destinationOpen) = false;
            }
        }
    }
}

} // namespace kycore
