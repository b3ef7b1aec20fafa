/*
 * Finds out which kind of tunnel is up from the names of the client namespace's TUN links, sends
 * one fitting probe through it and words the outcome as one line of text. run() takes the links
 * once and hands them to throughTheTunnel(), which picks a ping or an HTTPS request; the request
 * counts only if the web server's log also names the expected source address. The kill switch is
 * then judged on its own, by a plain TCP connection that should fail. Probes start inside the
 * client namespace, since its routes and filters are what is being tested.
 */
#include "trafficcheck.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/client/ui/support/tunnellab.h"
#include "tests/platform/network/testnetworknamespace.h"

namespace {

const QString kCoreLink = QStringLiteral("tun2");
constexpr int kPings = 3;
// Longer than the programs' own limits (curl gives up after 15 s), so that they normally end by
// themselves and still print their result.
constexpr int kWaitMs = 20000;
// nginx logs a request once its answer is out: a moment after the client read it.
constexpr int kLogWaitMs = 5000;
// The lab's web server, reached over the uplink; a hang guard for its answer.
constexpr quint16 kOutsidePort = 443;
constexpr int kOutsideWaitMs = 3000;

} // namespace

TrafficCheck::TrafficCheck(TunnelLab &tunnel, QString vlessAddress)
    : m_tunnel(tunnel), m_vlessAddress(std::move(vlessAddress))
{
}

QString TrafficCheck::run()
{
    const QStringList links = m_tunnel.tunLinks();
    // Without a tunnel neither probe runs, so the answer then has no kill switch part.
    if (links.isEmpty())
        return QStringLiteral("no tunnel is up (connect in the client first)");
    return throughTheTunnel(links) + QStringLiteral("; ") + killSwitchVerdict();
}

QString TrafficCheck::throughTheTunnel(const QStringList &links)
{
    // Stays empty when tun2 is the sole link; with tun0 and tun2 up it becomes tun0.
    QString adapter;
    for (const QString &link : links) {
        if (link != kCoreLink)
            adapter = link;
    }
    // run() passes at least one link, so without tun2 the adapter is set here.
    if (!links.contains(kCoreLink))
        return pingThroughOpenVpn(adapter);
    if (adapter.isEmpty())
        return requestThroughCore(QStringLiteral("Xray VLESS"), m_vlessAddress, QStringLiteral("the lab's VLESS server"));
    // In smart mode the request must leave through the OpenVPN tunnel, so the peer to expect is
    // the adapter's own address, not the VLESS server's.
    return requestThroughCore(QStringLiteral("smart mode"), linkAddress(adapter),
                              QStringLiteral("the lab's OpenVPN server (the smart mode's tunnel on %1)").arg(adapter));
}

// A TCP connection from the client namespace to the lab's web server over
// the uplink, outside the tunnel: the kill switch refuses it at once.
QString TrafficCheck::killSwitchVerdict() const
{
    const QString target = QStringLiteral("%1:%2").arg(EndToEndNetwork::kServerAddress).arg(kOutsidePort);
    // Stands if poll() runs out of time: silence then reads as blocked.
    int error = ETIMEDOUT;
    // A socket belongs to the network namespace it is created in, so it is opened inside this call
    // and not before it.
    TestNetworkNamespace::runIn(m_tunnel.network.clientNamespace(), [&error] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            return;
        }
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(kOutsidePort);
        ::inet_pton(AF_INET, EndToEndNetwork::kServerAddress.toLatin1().constData(), &to.sin_addr);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0) {
            error = 0;
        } else if (errno != EINPROGRESS) {
            error = errno;
        } else {
            pollfd wait { fd, POLLOUT, 0 };
            // poll() also wakes for a failed connection, so SO_ERROR decides: 0 means connected,
            // ECONNREFUSED that the other end answered with a reset.
            if (::poll(&wait, 1, kOutsideWaitMs) == 1) {
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
        ::close(fd);
    });
    // A reset is an answer from outside as well.
    if (error == 0 || error == ECONNREFUSED)
        return QStringLiteral("kill switch: let through (a TCP connection to %1 outside the tunnel was answered)").arg(target);
    return QStringLiteral("kill switch: blocked (a TCP connection to %1 outside the tunnel: %2)")
        .arg(target, QString::fromLocal8Bit(std::strerror(error)));
}

QString TrafficCheck::pingThroughOpenVpn(const QString &link)
{
    const QString target = TunnelLab::kSiteAddress;
    const std::optional<QByteArray> ping = m_tunnel.network.runInClient(
        QStringLiteral("ping"), { "-c", QString::number(kPings), "-W", "2", "-n", target },
        QProcessEnvironment::systemEnvironment(), {}, kWaitMs);
    // From "3 packets transmitted, 2 received" this takes 2, reported as "2 of 3 pings"; a single
    // reply is enough for ok.
    static const QRegularExpression received(QStringLiteral("(\\d+) received"));
    const QRegularExpressionMatch answered = received.match(QString::fromUtf8(ping.value_or(QByteArray())));
    if (!ping || !answered.hasMatch() || answered.captured(1).toInt() == 0)
        return QStringLiteral("none: %1 did not answer through %2 (OpenVPN; %3)").arg(target, link, counters(link));
    return QStringLiteral("ok: %1 of %2 pings to %3 (reachable only through the lab's servers) answered over %4 "
                          "(OpenVPN); the tunnel carried %5")
        .arg(answered.captured(1))
        .arg(kPings)
        .arg(target, link, counters(link));
}

QString TrafficCheck::requestThroughCore(const QString &road, const QString &expectedPeer, const QString &server)
{
    const QString &link = kCoreLink;
    // The number grows with each request of this object, so a later check does not match the log
    // line of an earlier one.
    const QString marker = QStringLiteral("lab-check=%1").arg(++m_requests);
    const QString url = QStringLiteral("https://%1/generate_204?%2").arg(TunnelLab::kSiteAddress, marker);
    // The body is discarded and -w prints the status code, so the output is exactly "204" on
    // success; curl prints "000" when no response came.
    const std::optional<QByteArray> status = m_tunnel.network.runInClient(
        QStandardPaths::findExecutable(QStringLiteral("curl")),
        { "-s", "-o", "/dev/null", "--max-time", "15", "-w", "%{http_code}", url },
        QProcessEnvironment::systemEnvironment(), {}, kWaitMs);
    const QString note = QStringLiteral("a TCP request, as ICMP does not pass tun2socks");
    if (!status || *status != "204")
        return QStringLiteral("none: %1 was not answered through %2 (%3; %4; %5)")
            .arg(url, link, road, note, counters(link));
    // Looked up only after a 204, as a request that never arrived would cost the whole log wait.
    const QString peer = peerOf(marker);
    if (peer != expectedPeer)
        return QStringLiteral("none: %1 was answered, but the web server saw it come from %2, not through %3 (%4)")
            .arg(url, peer.isEmpty() ? QStringLiteral("nowhere") : peer, server, road);
    return QStringLiteral("ok: %1 answered 204 over %2 (%3; %4): the web server saw it come from %5, %6; the "
                          "tunnel carried %7")
        .arg(url, link, road, note, peer, server, counters(link));
}

QString TrafficCheck::counters(const QString &link) const
{
    // The -s option adds the stats64 object read below. The kernel counts from the link's
    // creation, so the totals include traffic from before this probe.
    const QJsonArray links = namespaceIpJson(m_tunnel.network.clientNamespace(), { "-s", "link", "show", link });
    const QJsonObject stats = links.first().toObject().value(QStringLiteral("stats64")).toObject();
    return QStringLiteral("%1 bytes in, %2 bytes out")
        .arg(stats.value(QStringLiteral("rx")).toObject().value(QStringLiteral("bytes")).toInteger())
        .arg(stats.value(QStringLiteral("tx")).toObject().value(QStringLiteral("bytes")).toInteger());
}

QString TrafficCheck::linkAddress(const QString &link) const
{
    // With -4 the first addr_info entry is an IPv4 address, the form compared with the logged
    // peer.
    const QJsonArray links = namespaceIpJson(m_tunnel.network.clientNamespace(), { "-4", "address", "show", "dev", link });
    return links.first().toObject().value(QStringLiteral("addr_info")).toArray().first().toObject()
        .value(QStringLiteral("local")).toString();
}

// The address the web server logged for the request carrying the marker.
QString TrafficCheck::peerOf(const QString &marker) const
{
    QDeadlineTimer deadline(kLogWaitMs);
    // Reads the log at least once, then again every 50 ms, until the line appears or the wait
    // ends; an empty result becomes "nowhere" in the caller's message.
    do {
        const QStringList lines = m_tunnel.web->accessLog().split(u'\n');
        for (const QString &line : lines) {
            if (line.contains(marker))
                return line.section(u' ', 0, 0);
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return {};
}
