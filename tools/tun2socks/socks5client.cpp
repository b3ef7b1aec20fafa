/*
 * Speaks the client side of SOCKS5 over IPv4 TCP, and packs and unpacks the header of relayed UDP
 * datagrams. A conversation begins with a non-blocking connect and one attempt to send the
 * opening, whose byte count travels in ProxyDial. The second half builds the same opening again,
 * sends what is left and reads the answers in order, so both halves must be given the same
 * account, command and target. A failure comes back as a kind and a reason, with the descriptor
 * already closed.
 */
#include "tools/tun2socks/socks5client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/network/ownsocketmark.h"

namespace corvel::tun {

namespace {

using Clock = std::chrono::steady_clock;

// One end point shared by the waits of a conversation, so its steps draw on a common budget: of
// 5000 ms, a dial that took 2000 leaves 3000 for the rest.
class Deadline
{
public:
    explicit Deadline(int ms) : m_end(Clock::now() + std::chrono::milliseconds(ms)) {}
    int remainingMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now()).count();
        // Never negative, since poll takes a negative timeout as a wait without end.
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    Clock::time_point m_end;
};

bool waitFor(int fd, short events, const Deadline &deadline)
{
    pollfd entry { fd, events, 0 };
    // The time left is worked out anew on each pass, so repeated signals do not stretch the wait.
    for (;;) {
        const int ready = ::poll(&entry, 1, deadline.remainingMs());
        // POLLERR and POLLHUP count as ready too; the next call on the socket then reports what
        // happened.
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Failure kinds of the conversation itself: a proxy that closes or resets
// in the middle of it is a proxy that is going away.
struct Conversation
{
    int fd;
    const Deadline &deadline;
    ProxyConnection &result;

    // The result is false in every case, so a step can note its failure and end its caller in one
    // return statement.
    bool fail(ProxyFailure failure, std::string reason)
    {
        result.failure = failure;
        result.reason = std::move(reason);
        return false;
    }

    // Tries first and waits only on EAGAIN, which needs a non-blocking descriptor. A size of 0,
    // left when the dial already took the whole opening, succeeds at once.
    bool send(const std::uint8_t *data, std::size_t size)
    {
        std::size_t sent = 0;
        while (sent < size) {
            // Without MSG_NOSIGNAL a proxy that closed would raise SIGPIPE, which by default ends
            // the process, instead of giving EPIPE.
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                // Running out of time is Local, while a close or a reset is Unreachable: slowness
                // alone does not make the proxy count as gone.
                if (!waitFor(fd, POLLOUT, deadline))
                    return fail(ProxyFailure::Local, "the proxy does not take the request in time");
            } else {
                return fail(ProxyFailure::Unreachable, std::string("write to the proxy: ") + std::strerror(errno));
            }
        }
        return true;
    }

    // Reads exactly `size` bytes and leaves the rest in the socket. After the reply to a CONNECT,
    // the next bytes may already be the target's and belong to whoever relays the stream.
    bool receive(std::uint8_t *data, std::size_t size)
    {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd, data + got, size - got, 0);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0) {
                return fail(ProxyFailure::Unreachable, "the proxy closed the connection");
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN) {
                if (!waitFor(fd, POLLIN, deadline))
                    return fail(ProxyFailure::Local, "the proxy does not answer in time");
            } else {
                return fail(ProxyFailure::Unreachable, std::string("read from the proxy: ") + std::strerror(errno));
            }
        }
        return true;
    }
};

sockaddr_in socketAddress(Endpoint endpoint)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

// Sorts an errno from connect or from the first send: the four named here tell of the far end, any
// other is put down to this machine.
ProxyFailure dialFailure(int error)
{
    return error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH || error == ECONNRESET
        ? ProxyFailure::Unreachable
        : ProxyFailure::Local;
}

// A dial still under way when it was begun: wait for its outcome.
bool completeDial(int fd, const Deadline &deadline, ProxyConnection &result)
{
    if (!waitFor(fd, POLLOUT, deadline)) {
        // Silence during the dial is Unreachable, unlike a timeout in the later steps, because
        // nothing has answered at that address yet.
        result.failure = ProxyFailure::Unreachable;
        result.reason = "dial the proxy: no answer in time";
        return false;
    }
    // Writable only means that the connect is over; SO_ERROR tells whether it succeeded (0) or why
    // it failed.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        result.failure = ProxyFailure::Unreachable;
        result.reason = std::string("dial the proxy: ") + std::strerror(error);
        return false;
    }
    return true;
}

// The login gives each length in a single byte, so 255 is the most it can say. The same limit
// keeps writeOpening() inside its buffer.
bool accountFits(const ProxyAccount &account)
{
    return !account.user.empty() && account.user.size() <= 255 && !account.password.empty()
        && account.password.size() <= 255;
}

// 3 bytes of greeting, 3 for the login's version and two lengths, the two longest texts and 10 of
// request: 526 bytes.
constexpr std::size_t kOpeningCapacity = 3 + 3 + 255 + 255 + 10;

// The greeting, the login and the request leave together and the answers
// are read in turn: the proxy reads a conversation in order, and waiting for
// each answer before the next step would cost every new flow two more round
// trips through the proxy. Its size; the account must fit.
std::size_t writeOpening(std::uint8_t *opening, const ProxyAccount &account, ProxyCommand command, Endpoint target)
{
    // For a user of 2 bytes and a password of 3, greeting and login take 4 + 1 + 2 + 1 + 3 = 11
    // bytes, and a request brings the opening to 21.
    std::size_t at = 0;
    // Version 5, one method: user and password; then its version 1 login.
    for (const std::uint8_t byte : { 5, 1, 2, 1 })
        opening[at++] = byte;
    opening[at++] = static_cast<std::uint8_t>(account.user.size());
    std::memcpy(opening + at, account.user.data(), account.user.size());
    at += account.user.size();
    opening[at++] = static_cast<std::uint8_t>(account.password.size());
    std::memcpy(opening + at, account.password.data(), account.password.size());
    at += account.password.size();
    if (command != ProxyCommand::AuthenticateOnly) {
        const std::uint32_t address = htonl(target.address);
        const std::uint16_t port = htons(target.port);
        opening[at++] = 5;
        // The enum's values are the protocol's own command codes, so they must not be renumbered.
        opening[at++] = static_cast<std::uint8_t>(command);
        opening[at++] = 0;
        opening[at++] = 1; // an IPv4 address follows
        // The offset depends on the account's lengths and may be unaligned for a 32-bit store,
        // hence memcpy.
        std::memcpy(opening + at, &address, 4);
        std::memcpy(opening + at + 4, &port, 2);
        at += 6;
    }
    return at;
}

// Reads the answers in the order of the opening's parts and stops at the first refusal, which is
// already noted in the result by then.
bool readAnswers(Conversation &talk, ProxyCommand command)
{
    std::uint8_t choice[2];
    if (!talk.receive(choice, sizeof choice))
        return false;
    // Method 2, user and password, is the only one offered. A first byte other than 5 ends here as
    // well, so a server that speaks something else is reported as AccountRejected.
    if (choice[0] != 5 || choice[1] != 2)
        return talk.fail(ProxyFailure::AccountRejected, "the proxy refused user-and-password authentication");
    std::uint8_t status[2];
    if (!talk.receive(status, sizeof status))
        return false;
    // The login has a version of its own, 1, and status 0 means accepted.
    if (status[0] != 1 || status[1] != 0)
        return talk.fail(ProxyFailure::AccountRejected, "the proxy rejected the account");
    if (command == ProxyCommand::AuthenticateOnly)
        return true;

    std::uint8_t reply[4];
    if (!talk.receive(reply, sizeof reply))
        return false;
    if (reply[0] != 5)
        return talk.fail(ProxyFailure::Unreachable, "the proxy does not speak SOCKS5");
    if (reply[1] != 0)
        return talk.fail(ProxyFailure::RequestRefused, "the proxy refused the request with code "
                                                          + std::to_string(reply[1]));
    std::uint8_t bound[255 + 2];
    std::size_t boundSize = 0;
    // The bound address is read to its end even where it is of no use, or its tail would pass for
    // the first bytes of the carried stream. IPv4 takes 4 + 2 = 6 bytes and IPv6 16 + 2 = 18; a
    // name tells its length first, so one of 9 bytes takes 11.
    if (reply[3] == 1) {
        boundSize = 4 + 2;
    } else if (reply[3] == 4) {
        boundSize = 16 + 2;
    } else if (reply[3] == 3) {
        std::uint8_t length = 0;
        if (!talk.receive(&length, 1))
            return false;
        boundSize = std::size_t(length) + 2;
    } else {
        return talk.fail(ProxyFailure::Unreachable, "the proxy answered an unknown address type");
    }
    if (!talk.receive(bound, boundSize))
        return false;
    if (reply[3] == 1) {
        std::uint32_t boundAddress = 0;
        std::uint16_t boundPort = 0;
        std::memcpy(&boundAddress, bound, 4);
        std::memcpy(&boundPort, bound + 4, 2);
        talk.result.bound = { ntohl(boundAddress), ntohs(boundPort) };
    } else {
        // Only an IPv4 address is kept. For the other types the address is 0, and the port comes
        // from the last two bytes.
        std::uint16_t boundPort = 0;
        std::memcpy(&boundPort, bound + boundSize - 2, 2);
        talk.result.bound = { 0, ntohs(boundPort) };
    }
    return true;
}

} // namespace

void markOwnSocket(int fd)
{
    if (::geteuid() != 0)
        return;
    const std::uint32_t mark = ownSocketMark();
    ::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
}

// Does not wait for the proxy. Without a descriptor, `failure` says why; otherwise the descriptor
// stays open until finishProxyConnection() takes it over.
ProxyDial beginProxyConnection(const ProxyAccount &account, ProxyCommand command, Endpoint target)
{
    ProxyDial dial;
    if (!accountFits(account)) {
        dial.failure.failure = ProxyFailure::AccountRejected;
        dial.failure.reason = "the account does not fit a SOCKS5 request";
        return dial;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        dial.failure.failure = ProxyFailure::Local;
        dial.failure.reason = std::string("socket: ") + std::strerror(errno);
        return dial;
    }
    // Marked before connect, so that the very first segment already carries the mark.
    markOwnSocket(fd);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const sockaddr_in address = socketAddress(account.server);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0 && errno != EINPROGRESS) {
        dial.failure.failure = dialFailure(errno);
        dial.failure.reason = std::string("dial the proxy: ") + std::strerror(errno);
        ::close(fd);
        return dial;
    }
    // To a proxy on this machine the dial is complete by now, and the
    // opening goes at once; elsewhere it waits for the dial.
    std::uint8_t opening[kOpeningCapacity];
    const std::size_t size = writeOpening(opening, account, command, target);
    const ssize_t n = ::send(fd, opening, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // The count may be partial, and the second half goes on from there. It stays 0 while the
    // connect is under way, which tells the second half to wait for the dial first.
    if (n > 0) {
        dial.sent = static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != ENOTCONN && errno != EINTR) {
        dial.failure.failure = dialFailure(errno);
        dial.failure.reason = std::string("dial the proxy: ") + std::strerror(errno);
        ::close(fd);
        return dial;
    }
    dial.fd = fd;
    return dial;
}

// Takes over the dial's descriptor: closed on failure, passed on in the result on success. A dial
// that never got one hands back its own failure unchanged.
ProxyConnection finishProxyConnection(const ProxyDial &dial, const ProxyAccount &account, ProxyCommand command,
                                      Endpoint target, int timeoutMs)
{
    if (dial.fd < 0)
        return dial.failure;
    ProxyConnection result;
    const Deadline deadline(timeoutMs);
    Conversation talk { dial.fd, deadline, result };
    std::uint8_t opening[kOpeningCapacity];
    const std::size_t size = writeOpening(opening, account, command, target);
    // The conditions run in the order of the conversation, and the first to fail has filled in the
    // result. If 15 of 21 bytes went with the dial, the last 6 are sent here.
    if ((dial.sent == 0 && !completeDial(dial.fd, deadline, result))
        || !talk.send(opening + dial.sent, size - dial.sent) || !readAnswers(talk, command)) {
        ::close(dial.fd);
        return result;
    }
    // Non-blocking mode served the deadline only; the other flags are kept as they were.
    const int flags = ::fcntl(dial.fd, F_GETFL);
    ::fcntl(dial.fd, F_SETFL, flags & ~O_NONBLOCK);
    result.fd = dial.fd;
    return result;
}

ProxyConnection openProxyConnection(const ProxyAccount &account, ProxyCommand command, Endpoint target,
                                    int timeoutMs)
{
    // The timeout starts with the second half, as the first does not wait.
    return finishProxyConnection(beginProxyConnection(account, command, target), account, command, target,
                                 timeoutMs);
}

void writeUdpRequestHeader(std::uint8_t *out, Endpoint target)
{
    // Two reserved bytes, fragment number 0 and address type 1 for IPv4, then address and port in
    // network order: port 53 becomes the bytes 0 and 53. `out` needs room for
    // kUdpRequestHeaderSize bytes.
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = 1;
    const std::uint32_t address = htonl(target.address);
    const std::uint16_t port = htons(target.port);
    std::memcpy(out + 4, &address, 4);
    std::memcpy(out + 8, &port, 2);
}

std::optional<RelayedDatagram> readRelayedDatagram(const std::uint8_t *data, std::size_t size)
{
    // Exactly 10 bytes is still a whole datagram, with an empty payload.
    if (data == nullptr || size < kUdpRequestHeaderSize || data[0] != 0 || data[1] != 0 || data[2] != 0
        || data[3] != 1)
        return std::nullopt;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::memcpy(&address, data + 4, 4);
    std::memcpy(&port, data + 8, 2);
    return RelayedDatagram { { ntohl(address), ntohs(port) }, kUdpRequestHeaderSize };
}

} // namespace corvel::tun
