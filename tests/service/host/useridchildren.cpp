/*
 * Forks children that each take a user id of their own, open connections to a Unix socket and
 * leave a message unfinished on each, then tells how many connections stayed open. Two pipes join
 * parent and children: one carries each child's count back, the other keeps the children alive
 * until its write end closes. hold() returns while the connections are still up; release() must
 * follow to end the children, and the destructor calls it too.
 */
#include "useridchildren.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the forked child: system calls only. Answers how many of its
// connections the service kept.
int holdConnections(const sockaddr_un &address, int connections, const QByteArray &message)
{
    int open = 0;
    // Never closed here: the descriptors stay open until the child exits, which is what keeps the
    // connections held after the count is reported.
    std::vector<int> sockets;
    for (int i = 0; i < connections; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        sockets.push_back(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            continue;
        // The service speaks first once its door let the connection in.
        pollfd greeting { fd, POLLIN, 0 };
        char bytes[4096];
        if (::poll(&greeting, 1, 5000) != 1 || ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT) <= 0)
            continue;
        qsizetype sent = 0;
        while (sent < message.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return; a SIGPIPE would kill the
            // child before it reports.
            const ssize_t now = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
            if (now <= 0)
                break;
            sent += now;
        }
        if (sent < message.size())
            continue;
        // Kept: nothing but more of the greeting comes within a second.
        bool closed = false;
        // A poll that times out (0) ends the loop with the connection counted; each further piece
        // of greeting starts a new second.
        for (pollfd watch { fd, POLLIN | POLLRDHUP, 0 }; ::poll(&watch, 1, 1000) == 1; watch.revents = 0) {
            if ((watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) || ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT) <= 0) {
                closed = true;
                break;
            }
        }
        open += closed ? 0 : 1;
    }
    return open;
}

} // namespace

QJsonObject UserIdChildren::hold(const QByteArray &socketPath, quint32 firstUserId, int count, int connections,
                                 quint32 messageBytes)
{
    const QString command = QStringLiteral("hostile-userids");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    int reports[2];
    int holds[2];
    // The path must leave room for a final zero byte, which the zeroed address already holds.
    if (size_t(socketPath.size()) >= sizeof address.sun_path || ::pipe2(reports, O_CLOEXEC) != 0)
        return { { "cmd", command }, { "ok", false } };
    if (::pipe2(holds, O_CLOEXEC) != 0) {
        ::close(reports[0]);
        ::close(reports[1]);
        return { { "cmd", command }, { "ok", false } };
    }
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // The message's length, then all of it but its last byte; made before
    // the children, which only make system calls.
    QByteArray message(4 + qsizetype(messageBytes) - 1, 'x');
    // With messageBytes 10 the buffer is 13 bytes: a length field saying 10, then 9 of the 10
    // bytes.
    qToLittleEndian<quint32>(messageBytes, message.data());
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The end that ends them is the parent's alone.
            ::close(holds[1]);
            ::close(reports[0]);
            // Group changes come before the user id, since they need the root rights that the last
            // call gives up.
            const long user = long(firstUserId) + i;
            // This thread's credentials only: the child has no other.
            if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, user, user, user) != 0
                || ::syscall(SYS_setresuid, user, user, user) != 0)
                ::_exit(1);
            const int open = holdConnections(address, connections, message);
            if (::write(reports[1], &open, sizeof open) != ssize_t(sizeof open))
                ::_exit(1);
            char end;
            // Blocks until the parent's write end closes, by release() or by the parent's exit.
            while (::read(holds[0], &end, 1) > 0) { }
            ::_exit(0);
        }
        if (child > 0)
            children.push_back(child);
    }
    ::close(reports[1]);
    ::close(holds[0]);
    holdWriter = holds[1];
    int open = 0;
    int reported = 0;
    QElapsedTimer waited;
    waited.start();
    // Children that reported still hold the pipe's write end, so if one of several fails, no end
    // of file comes and the 300 s limit ends the wait.
    while (reported < int(children.size()) && waited.elapsed() < 300000) {
        pollfd ready { reports[0], POLLIN, 0 };
        if (::poll(&ready, 1, 1000) != 1)
            continue;
        int kept = 0;
        const ssize_t got = ::read(reports[0], &kept, sizeof kept);
        if (got != ssize_t(sizeof kept))
            break;
        open += kept;
        ++reported;
    }
    ::close(reports[0]);
    // Compared with count, not with the children started, so a failed fork also gives false.
    return { { "cmd", command }, { "ok", reported == count }, { "children", reported }, { "open", open } };
}

void UserIdChildren::release()
{
    // Must come before the waits: the children leave their read only once this end is closed.
    if (holdWriter >= 0)
        ::close(holdWriter);
    holdWriter = -1;
    for (const pid_t child : children) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }
    children.clear();
}
