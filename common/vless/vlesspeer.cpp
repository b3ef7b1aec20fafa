/*
 * Finds the server address and port of a client document's sole VLESS outbound, and supplies the
 * predicates that judge addresses, user ids and ports. findUniqueVlessIpv4Peer applies the strict
 * rules to the JSON. findUniqueVlessPeer tries it first and, when that fails, puts a placeholder
 * IPv4 address where the host name stood in a copy and runs the same rules again, so both kinds of
 * peer share one set of checks. A failed search leaves the caller's VlessPeer at its defaults.
 */
#include "common/vless/vlesspeer.h"

#include "common/vless/hostname.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace corvel {

namespace {

const QString kOutbounds = QStringLiteral("outbounds");
const QString kProtocol = QStringLiteral("protocol");
const QString kSettings = QStringLiteral("settings");
const QString kVnext = QStringLiteral("vnext");
const QString kAddress = QStringLiteral("address");
const QString kPort = QStringLiteral("port");
const QString kVless = QStringLiteral("vless");

// Stands in for a host name so the IPv4 rules judge everything else.
const QString kProbeAddress = QStringLiteral("192.0.2.1");

// Index of the single VLESS outbound when every other one is harmless; -1 otherwise.
int uniqueVlessOutboundIndex(const QJsonValue &outbounds)
{
    if (!outbounds.isArray())
        return -1;
    const QJsonArray array = outbounds.toArray();
    int found = -1;
    for (int i = 0; i < array.size(); ++i) {
        const QJsonValue entry = array.at(i);
        if (!entry.isObject())
            return -1;
        const QJsonValue protocol = entry.toObject().value(kProtocol);
        if (!protocol.isString())
            return -1;
        const QString name = protocol.toString();
        // Harmless outbounds may stand before or after the VLESS one: freedom, vless, dns gives 1.
        // A list with nothing else in it, or an empty one, ends with -1.
        if (isNonProxyOutbound(name))
            continue;
        // Another protocol or a second VLESS outbound makes the choice ambiguous, so the list is
        // refused rather than the first match taken.
        if (name != kVless || found >= 0)
            return -1;
        found = i;
    }
    return found;
}

} // namespace

bool isUsableIpv4Literal(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // Parsing alone may admit other spellings of an address, so the text must equal what Qt prints
    // for it.
    if (address.toString() != text)
        return false;
    const quint32 value = address.toIPv4Address();
    const quint32 network = value >> 24;
    const bool thisNetwork = network == 0;
    const bool loopback = network == 127;
    // The top four bits stand for sixteen first octets: 224 to 239 share 0xE, 240 to 255 share
    // 0xF.
    const bool multicast = (value >> 28) == 0xE;
    // 240.0.0.0/4 (the broadcast address in it) is reserved: no host has it.
    const bool reserved = (value >> 28) == 0xF;
    return !thisNetwork && !loopback && !multicast && !reserved;
}

bool isVlessUserIdText(const QString &text)
{
    // anchoredPattern groups the alternatives before anchoring them, so either must match the
    // whole text. The longer form has 32 digits and 4 hyphens, hence the limit of 36.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}|[0-9A-Fa-f]{32}")));
    return text.size() <= 36 && form.match(text).hasMatch();
}

bool isNonProxyOutbound(const QString &protocol)
{
    return protocol == QLatin1String("freedom") || protocol == QLatin1String("blackhole")
        || protocol == QLatin1String("dns");
}

bool isPortNumberInRange(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double port = value.toDouble();
    // JSON numbers arrive as doubles: 443.0 equals its floor and passes, 443.5 does not. The range
    // lets a caller cast to quint16 without loss.
    return std::isfinite(port) && std::floor(port) == port && port >= 1 && port <= 65535;
}

bool findUniqueVlessIpv4Peer(const QJsonObject &config, VlessPeer *peer)
{
    if (!peer)
        return false;
    *peer = VlessPeer{};

    const int index = uniqueVlessOutboundIndex(config.value(kOutbounds));
    if (index < 0)
        return false;
    const QJsonObject outbound = config.value(kOutbounds).toArray().at(index).toObject();

    const QJsonValue settings = outbound.value(kSettings);
    if (!settings.isObject())
        return false;
    const QJsonValue vnext = settings.toObject().value(kVnext);
    if (!vnext.isArray() || vnext.toArray().size() != 1 || !vnext.toArray().at(0).isObject())
        return false;
    const QJsonObject entry = vnext.toArray().at(0).toObject();
    const QJsonValue address = entry.value(kAddress);
    const QJsonValue port = entry.value(kPort);
    if (!address.isString() || !port.isDouble())
        return false;
    if (!isUsableIpv4Literal(address.toString()) || !isPortNumberInRange(port))
        return false;

    peer->address = address.toString();
    peer->port = quint16(port.toDouble());
    peer->outbound = outbound;
    return true;
}

bool findUniqueVlessPeer(const QJsonObject &config, VlessPeer *peer)
{
    if (!peer)
        return false;
    if (findUniqueVlessIpv4Peer(config, peer))
        return true;

    QJsonArray outbounds = config.value(kOutbounds).toArray();
    int index = -1;
    int vlessCount = 0;
    for (int i = 0; i < outbounds.size(); ++i) {
        // A missing or non-text protocol reads as an empty string and is merely not counted here;
        // the probe run below refuses such a list.
        if (outbounds.at(i).toObject().value(kProtocol).toString() == kVless) {
            index = i;
            ++vlessCount;
        }
    }
    if (outbounds.isEmpty() || vlessCount != 1)
        return false;

    const QJsonObject outbound = outbounds.at(index).toObject();
    QJsonObject settings = outbound.value(kSettings).toObject();
    QJsonArray vnext = settings.value(kVnext).toArray();
    if (vnext.size() != 1 || !vnext.at(0).isObject())
        return false;
    QJsonObject entry = vnext.at(0).toObject();
    if (!entry.value(kAddress).isString())
        return false;
    const QString hostName = normalizeHostName(entry.value(kAddress).toString());
    if (hostName.isEmpty())
        return false;

    // Qt's JSON containers hand out copies, so the changed address must be put back at each level,
    // from the entry out to the document.
    entry.insert(kAddress, kProbeAddress);
    vnext[0] = entry;
    settings.insert(kVnext, vnext);
    QJsonObject probeOutbound = outbound;
    probeOutbound.insert(kSettings, settings);
    outbounds[index] = probeOutbound;
    QJsonObject probe = config;
    probe.insert(kOutbounds, outbounds);

    VlessPeer probePeer;
    if (!findUniqueVlessIpv4Peer(probe, &probePeer))
        return false;

    // The placeholder is dropped here: address gets the normalised name, while outbound keeps the
    // host as it was spelled.
    peer->address = hostName;
    peer->port = probePeer.port;
    peer->outbound = outbound;
    return true;
}

} // namespace corvel
