/*
 * Watches whether a server still accepts TCP connections through one given network link. A timer
 * starts a non-blocking connect at each interval, and a socket notifier or the next tick settles
 * it as reached or failed. Failures in a row are counted, and at the limit the watch stops itself
 * and reports the server lost. A link that cannot be used ends the watch without that report.
 * Since handlers of its signals may stop or restart the watch, a generation number tells pending
 * steps whether they still belong to the current run.
 */
#include "client/connection/xrayprotocol/xrayserverwatch.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvel {

namespace {

// beginAttempt() compares against this name: a failure that carries it counts against the server,
// while one with another name ends the watch.
constexpr char kWatchConnectCall[] = "connect";

} // namespace

// On success the caller owns the descriptor, whose connect may still be in progress.
platform::Result<int> XrayServerWatch::connectThroughLink(const Target &target)
{
    bool isIpv4 = false;
    const quint32 ipv4 = target.address.toIPv4Address(&isIpv4);
    if (!isIpv4 || target.port == 0)
        return platform::Failure::system(kWatchConnectCall, EAFNOSUPPORT);
    const QByteArray link = target.link.toLocal8Bit();
    // IFNAMSIZ counts the closing zero byte, so with its Linux value of 16 a name may have at most
    // 15 bytes.
    if (link.isEmpty() || link.size() >= IFNAMSIZ)
        return platform::Failure::system("SO_BINDTODEVICE", ENODEV);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return platform::Failure::system("socket", errno);
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, link.constData(), socklen_t(link.size() + 1)) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return platform::Failure::system("SO_BINDTODEVICE", error);
    }
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(target.port);
    server.sin_addr.s_addr = htonl(ipv4);
    // EINPROGRESS is the usual answer of a non-blocking connect; the result is read later in
    // onConnectSettled().
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        return platform::Failure::system(kWatchConnectCall, error);
    }
    return fd;
}

XrayServerWatch::XrayServerWatch(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // An attempt still open at the next one got no answer in time.
        const quint64 generation = m_generation;
        if (hasPendingAttempt())
            finishAttempt(false);
        // finishAttempt() sends signals, and a handler may have stopped or restarted the watch; a
        // new attempt here would then be unwanted or a second one.
        if (generation == m_generation && isWatching())
            beginAttempt();
    });
}

XrayServerWatch::~XrayServerWatch()
{
    closeAttempt();
}

bool XrayServerWatch::start(const Target &target)
{
    stop();
    m_target = target;
    m_timer.start(qMax(1, m_options.intervalMs));
    beginAttempt();
    // beginAttempt() may have stopped the watch over an unusable link, so the answer is taken only
    // after it.
    return isWatching();
}

void XrayServerWatch::stop()
{
    ++m_generation;
    m_timer.stop();
    closeAttempt();
    m_failures = 0;
}

void XrayServerWatch::beginAttempt()
{
    const platform::Result<int> socket =
        m_options.connector ? m_options.connector(m_target) : connectThroughLink(m_target);
    if (socket) {
        m_socket = *socket;
        // A connecting socket becomes writable once the connect has ended, whether it succeeded or
        // failed.
        m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Write);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { onConnectSettled(); });
        return;
    }
    if (socket.failure().call() == kWatchConnectCall) {
        // Reported on the next turn, as a refusal that comes later would be.
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation && isWatching())
                finishAttempt(false);
        });
        return;
    }
    qWarning().noquote() << QStringLiteral("Xray server watch: the link %1 cannot be used (%2); the server is not watched")
                                .arg(m_target.link, QString::fromStdString(socket.failure().publicText()));
    stop();
}

void XrayServerWatch::onConnectSettled()
{
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the result of the finished connect, with 0 meaning connected.
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    finishAttempt(error == 0);
}

void XrayServerWatch::finishAttempt(bool reached)
{
    closeAttempt();
    // One success clears the run: with a limit of 3, failed, failed, reached, failed counts 1, 2,
    // 0, 1 and reports no loss.
    m_failures = reached ? 0 : m_failures + 1;
    const quint64 generation = m_generation;
    emit attemptFinished(reached, m_failures);
    if (generation != m_generation || m_failures < m_options.failureLimit)
        return;
    qWarning().noquote() << QStringLiteral("Xray server watch: %1 connects in a row through %2 failed; the server is gone")
                                .arg(m_failures)
                                .arg(m_target.link);
    // Stopping comes before the signal, so a handler that starts the watch again is not undone; it
    // also zeroes m_failures, which the warning above still needs.
    stop();
    emit serverLost();
}

void XrayServerWatch::closeAttempt()
{
    // The notifier goes before its descriptor is closed, as the system may give the same number to
    // another file.
    m_notifier.reset();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

} // namespace corvel
