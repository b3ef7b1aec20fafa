/*
 * Turns single lines of OpenVPN output into addresses, tunnel settings, a ping interval, traffic
 * totals or a short display text. Each parser looks for its own marker and keeps no state between
 * calls, so a line can be offered to them in any order. A line without the marker yields nullopt
 * or an empty string. The two readers of pushed options share one extraction step but scan
 * separately, so a bad ping value does not void the tunnel settings.
 */
#include "client/connection/openvpn/openvpnlines.h"

#include "common/vless/vlesspeer.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace corvel {

namespace {

// The 32-bit value of a dotted IPv4 text that prints back to itself.
std::optional<quint32> canonicalIpv4(const QString &text)
{
    QHostAddress address;
    // Comparing with the printed form refuses text that parses but is spelled another way, for
    // example with leading zeros.
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol
        || address.toString() != text)
        return std::nullopt;
    return address.toIPv4Address();
}

// A next hop or peer address: usable, not a netmask, not the local address.
bool isPeerAddress(const QString &text, const QString &localAddress)
{
    return isUsableIpv4Address(text) && !isContiguousNetmask(text) && text != localAddress;
}

// Both addresses inside one /30 block, neither its first nor its last address.
bool isNet30Pair(quint32 local, quint32 remote)
{
    const auto isHostOfBlock = [](quint32 address) { return (address & 3u) == 1u || (address & 3u) == 2u; };
    return (local >> 2) == (remote >> 2) && isHostOfBlock(local) && isHostOfBlock(remote);
}

// Digits only: the number reader would stop quietly at a zero character.
bool isDecimal(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

bool isUsableIpv4Address(const QString &text)
{
    return isUsableIpv4Literal(text);
}

bool isContiguousNetmask(const QString &text)
{
    const std::optional<quint32> value = canonicalIpv4(text);
    // Zero has to be refused here: its host bits are all ones, adding 1 wraps to 0, and the test
    // below would accept it.
    if (!value || *value == 0)
        return false;
    const quint32 hostBits = ~*value;
    return (hostBits & (hostBits + 1)) == 0;
}

namespace {

// Field `index` of a ">STATE:<time>,CONNECTED,SUCCESS,<local>,<server>,..."
// line when it is an address a tunnel can use; empty otherwise.
QString connectedStateAddress(const QString &line, qsizetype index)
{
    static const QString prefix = QStringLiteral(">STATE:");
    if (!line.startsWith(prefix))
        return {};
    const QStringList parts = line.mid(prefix.size()).split(QLatin1Char(','));
    // The size test comes first because at() needs a valid index. Callers pass 3 or 4, so it also
    // covers fields 1 and 2.
    if (parts.size() <= index || parts.at(1) != QLatin1String("CONNECTED") || parts.at(2) != QLatin1String("SUCCESS")
        || !isUsableIpv4Address(parts.at(index)))
        return {};
    return parts.at(index);
}

} // namespace

QString stateConnectedLocalAddress(const QString &line)
{
    return connectedStateAddress(line, 3);
}

QString stateConnectedServerAddress(const QString &line)
{
    // Both fields must be usable: a good server address is withheld when the tunnel address beside
    // it is not.
    return stateConnectedLocalAddress(line).isEmpty() ? QString() : connectedStateAddress(line, 4);
}

namespace {

// The options of a PUSH_REPLY line, without the quote that may close it.
std::optional<QString> pushedOptions(const QString &line)
{
    static const QString marker = QStringLiteral("PUSH_REPLY,");
    // The marker may stand anywhere in the line, so text logged in front of it is skipped.
    const qsizetype start = line.indexOf(marker);
    if (start < 0)
        return std::nullopt;
    QString options = line.mid(start + marker.size());
    if (options.endsWith(QLatin1Char('\'')))
        options.chop(1);
    return options;
}

} // namespace

std::optional<PushedTunnelSettings> parsePushReply(const QString &line)
{
    const std::optional<QString> pushed = pushedOptions(line);
    if (!pushed)
        return std::nullopt;
    const QString &options = *pushed;

    // This topology applies when the server pushes none.
    QString topology = QStringLiteral("net30");
    std::optional<QStringList> ifconfig;
    bool topologySeen = false;
    std::optional<QString> routeGateway;
    for (const QString &option : options.split(QLatin1Char(','))) {
        const QStringList pieces = option.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        const QString &name = pieces.first();
        if (name == QLatin1String("ifconfig")) {
            // A repeated option or a wrong number of words voids the whole reply, so no choice is
            // made between conflicting values. With the name counted, ifconfig has three pieces.
            if (pieces.size() != 3 || ifconfig)
                return std::nullopt;
            ifconfig = pieces;
        } else if (name == QLatin1String("topology")) {
            if (pieces.size() != 2 || topologySeen)
                return std::nullopt;
            topologySeen = true;
            topology = pieces.at(1);
        } else if (name == QLatin1String("route-gateway")) {
            if (pieces.size() != 2 || routeGateway)
                return std::nullopt;
            routeGateway = pieces.at(1);
        }
    }
    // Options can come in any order, so the addresses are judged only after the loop, once the
    // topology is known.
    if (!ifconfig || !isUsableIpv4Address(ifconfig->at(1)))
        return std::nullopt;

    PushedTunnelSettings settings;
    settings.localAddress = ifconfig->at(1);
    // The meaning depends on the topology: a peer address for net30 and p2p, a netmask for subnet.
    const QString &secondAddress = ifconfig->at(2);
    settings.gateway = routeGateway.value_or(QString());
    if (topology == QLatin1String("net30") || topology == QLatin1String("p2p")) {
        if (!isPeerAddress(secondAddress, settings.localAddress))
            return std::nullopt;
        // Only net30 needs the pair to share a /30 block; p2p peers may be any two different
        // usable addresses. The dereferences rely on the checks above having admitted only
        // canonical text.
        if (topology == QLatin1String("net30")
            && !isNet30Pair(*canonicalIpv4(settings.localAddress), *canonicalIpv4(secondAddress)))
            return std::nullopt;
        // A pushed route-gateway wins over the peer address.
        if (!routeGateway)
            settings.gateway = secondAddress;
    } else if (topology == QLatin1String("subnet")) {
        if (!isContiguousNetmask(secondAddress))
            return std::nullopt;
        settings.subnetTopology = true;
    } else {
        return std::nullopt;
    }
    // An empty gateway is accepted: it occurs with subnet when no route-gateway was pushed, and
    // callers must expect it.
    if (!settings.gateway.isEmpty() && !isPeerAddress(settings.gateway, settings.localAddress))
        return std::nullopt;
    return settings;
}

std::optional<int> pushedPingSeconds(const QString &line)
{
    const std::optional<QString> pushed = pushedOptions(line);
    if (!pushed)
        return std::nullopt;
    const QString &options = *pushed;
    std::optional<int> seconds;
    for (const QString &option : options.split(QLatin1Char(','))) {
        const QStringList pieces = option.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The whole word must match, so ping-restart is passed over; value(0) also copes with an
        // empty option.
        if (pieces.value(0) != QLatin1String("ping"))
            continue;
        // Four digits at most keep toInt far from overflow. A second ping voids the result even if
        // it repeats the same value.
        if (seconds || pieces.size() != 2 || !isDecimal(pieces.at(1)) || pieces.at(1).size() > 4)
            return std::nullopt;
        const int value = pieces.at(1).toInt();
        if (value < 1 || value > 3600)
            return std::nullopt;
        seconds = value;
    }
    return seconds;
}

QString stateLineEvent(const QString &line)
{
    static const QString prefix = QStringLiteral(">STATE:");
    // OpenVPN's states and the reasons it gives them, as the console may say them.
    static const QStringList states = { QStringLiteral("CONNECTING"),  QStringLiteral("WAIT"),
                                        QStringLiteral("AUTH"),        QStringLiteral("GET_CONFIG"),
                                        QStringLiteral("ASSIGN_IP"),   QStringLiteral("ADD_ROUTES"),
                                        QStringLiteral("CONNECTED"),   QStringLiteral("RECONNECTING"),
                                        QStringLiteral("EXITING"),     QStringLiteral("RESOLVE"),
                                        QStringLiteral("TCP_CONNECT"), QStringLiteral("AUTH_PENDING") };
    static const QStringList reasons = { QStringLiteral("SUCCESS"),      QStringLiteral("ERROR"),
                                         QStringLiteral("ping-restart"), QStringLiteral("connection-reset"),
                                         QStringLiteral("tls-error"),    QStringLiteral("auth-failure"),
                                         QStringLiteral("init_instance"), QStringLiteral("SIGTERM"),
                                         QStringLiteral("SIGHUP"),       QStringLiteral("SIGUSR1"),
                                         QStringLiteral("SIGINT"),       QStringLiteral("exit-with-notification"),
                                         QStringLiteral("server-pushed-connection-reset"),
                                         QStringLiteral("ping-exit"),    QStringLiteral("tls-reneg-failure") };
    if (!line.startsWith(prefix))
        return {};
    const QStringList parts = line.mid(prefix.size()).split(QLatin1Char(','));
    // value() gives an empty string for a line with too few fields, and that is not in the list.
    const QString state = parts.value(1);
    if (!states.contains(state))
        return {};
    QString event = QStringLiteral("OpenVPN state ") + state.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    const QString reason = parts.value(2);
    // An unknown reason is left out while the state is still reported. A RECONNECTING line with
    // ping-restart becomes "OpenVPN state reconnecting after ping-restart".
    if (reasons.contains(reason))
        event += QStringLiteral(" after ") + reason;
    return event;
}

std::optional<QString> routeGatewayFromLogLine(const QString &line)
{
    if (line.contains(QLatin1String("net_route_v4_best_gw"))) {
        const QStringList pieces = line.split(QLatin1Char(' '));
        if (pieces.size() != 6)
            return std::nullopt;
        return pieces.at(3);
    }
    // A line that begins with the marker has nothing before it to split off:
    // it is not one of OpenVPN's log lines and is left alone.
    const QStringList around = line.split(QStringLiteral("ROUTE_GATEWAY"), Qt::SkipEmptyParts);
    if (around.size() < 2 || !around.at(1).contains(QLatin1Char('/')))
        return std::nullopt;
    QString gateway = around.at(1).split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0);
    gateway.remove(QLatin1Char(' '));
    return gateway;
}

std::optional<ByteCount> parseByteCountLine(const QString &line)
{
    static const QString prefix = QStringLiteral(">BYTECOUNT:");
    if (!line.startsWith(prefix))
        return std::nullopt;
    const QStringList parts = line.mid(prefix.size()).split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool receivedOk = false;
    bool sentOk = false;
    const ByteCount count { parts.at(0).toULongLong(&receivedOk, 10), parts.at(1).toULongLong(&sentOk, 10) };
    // Both tests are needed: the flags catch numbers too large for 64 bits, and isDecimal refuses
    // the sign or blanks that toULongLong would accept.
    if (!receivedOk || !sentOk || !isDecimal(parts.at(0)) || !isDecimal(parts.at(1)))
        return std::nullopt;
    return count;
}

} // namespace corvel
