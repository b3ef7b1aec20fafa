#include "tools/tun2socks/streamrelay.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/tun2socks/proxytraffic.h"

namespace corvel::tun {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

// One direction: bytes read from `from` wait in the buffer until `to` took
// them. It reads again only once the buffer is empty, so a slow reader
// slows its writer instead of growing anything.
struct Direction
{
    int from;
    int to;
    std::unique_ptr<char[]> buffer { new char[kBufferSize] };
    std::size_t start = 0;
    std::size_t end = 0;
    bool ended = false;     // `from` sent its end
    bool passedOn = false;  // and `to` was told
    // Where what `to` took counts as sent, or what `from` gave as received.
    ProxyTraffic *countsSent = nullptr;
    ProxyTraffic *countsReceived = nullptr;

    bool pending() const { return start < end; }
    bool wantsRead() const { return !ended && !pending(); }
    bool done() const { return passedOn; }
};

enum class Step { Going, ResetFrom, ResetTo };

Step flush(Direction &direction)
{
    while (direction.pending()) {
        const ssize_t n = ::send(direction.to, direction.buffer.get() + direction.start,
                                 direction.end - direction.start, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            direction.start += static_cast<std::size_t>(n);
            if (direction.countsSent)
                direction.countsSent->addSent(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return Step::Going;
        } else {
            return Step::ResetFrom;
        }
    }
    direction.start = direction.end = 0;
    if (direction.ended && !direction.passedOn) {
        ::shutdown(direction.to, SHUT_WR);
        direction.passedOn = true;
    }
    return Step::Going;
}

Step pull(Direction &direction)
{
    for (;;) {
        const ssize_t n = ::recv(direction.from, direction.buffer.get(), kBufferSize, MSG_DONTWAIT);
        if (n > 0) {
            direction.start = 0;
            direction.end = static_cast<std::size_t>(n);
            if (direction.countsReceived)
                direction.countsReceived->addReceived(direction.end);
            return flush(direction);
        }
        if (n == 0) {
            direction.ended = true;
            return flush(direction);
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return Step::Going;
        return Step::ResetTo;
    }
}

} // namespace

void closeWithReset(int fd)
{
    const linger immediate { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    ::close(fd);
}

void relayStreams(int first, int second, const std::function<void()> &beforeClose, ProxyTraffic *traffic)
{
    Direction forward { first, second };
    Direction backward { second, first };
    forward.countsSent = traffic;
    backward.countsReceived = traffic;
    Step step = Step::Going;
    Direction *failed = nullptr;
    while (step == Step::Going && !(forward.done() && backward.done())) {
        pollfd entries[2] = { { first, 0, 0 }, { second, 0, 0 } };
        if (forward.wantsRead())
            entries[0].events |= POLLIN;
        if (backward.pending())
            entries[0].events |= POLLOUT;
        if (backward.wantsRead())
            entries[1].events |= POLLIN;
        if (forward.pending())
            entries[1].events |= POLLOUT;
        // A socket with nothing to read or write now is left out, so its
        // hang-up does not wake the loop for nothing; a reset of it shows at
        // the next write towards it.
        for (pollfd &entry : entries) {
            if (entry.events == 0)
                entry.fd = -1;
        }
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (Direction *direction : { &forward, &backward }) {
            const pollfd &source = direction == &forward ? entries[0] : entries[1];
            const pollfd &sink = direction == &forward ? entries[1] : entries[0];
            if (step == Step::Going && (sink.revents & (POLLOUT | POLLERR | POLLHUP)) && direction->pending())
                step = flush(*direction);
            if (step == Step::Going && (source.revents & (POLLIN | POLLERR | POLLHUP)) && direction->wantsRead())
                step = pull(*direction);
            if (step != Step::Going && failed == nullptr)
                failed = direction;
        }
    }
    if (beforeClose)
        beforeClose();
    if (failed != nullptr) {
        // A reset on one side becomes a reset on the other; the side that
        // failed is closed as it is.
        const int resetSide = step == Step::ResetTo ? failed->to : failed->from;
        const int brokenSide = resetSide == first ? second : first;
        closeWithReset(resetSide);
        ::close(brokenSide);
        return;
    }
    ::close(first);
    ::close(second);
}

} // namespace corvel::tun
