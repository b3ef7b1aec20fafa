/*
 * Reduces an Xray configuration to a flat JSON record that can be kept for diagnostics without
 * copying its secrets. makeContractSnapshot finds the one VLESS peer and the SOCKS inbounds, then
 * turns what it reads into booleans, words from fixed lists, or digests. Text outside those lists
 * is replaced by a marker word, so a foreign value is not written out. buildContractSnapshot
 * supplies the digest key and the reference address, then arms the record with the result.
 */
#include "client/connection/xray/contractsnapshot.h"

#include "client/connection/xray/secretdigest.h"
#include "client/connection/xray/xraybuildsettings.h"
#include "common/vless/vlesspeer.h"

#include <QHostAddress>
#include <QJsonArray>

namespace corvel {

namespace {

const QStringList kNetworks{"tcp", "raw", "ws", "grpc", "http", "httpupgrade", "xhttp", "splithttp", "kcp", "quic",
                            "domainsocket"};
const QStringList kSecurities{"reality", "tls", "none", ""};
const QStringList kFlows{"", "xtls-rprx-vision", "xtls-rprx-vision-udp443"};
const QStringList kFingerprints{"chrome", "firefox", "safari",     "ios",    "android", "edge",
                                "360",    "qq",      "random",     "randomized", "unsafe",  "hellogolang"};

// With several SOCKS inbounds, udp and loopback describe the last one found, so they mean
// something only while count is 1.
struct SocksInbounds
{
    int count = 0;
    // Undefined rather than null, so that a missing "udp" key stays distinct from an explicit JSON
    // null.
    QJsonValue udp = QJsonValue::Undefined;
    bool loopback = false;
};

SocksInbounds socksInboundsOf(const QJsonObject &config)
{
    SocksInbounds socks;
    for (const QJsonValue &entry : config.value(QStringLiteral("inbounds")).toArray()) {
        const QJsonObject inbound = entry.toObject();
        if (inbound.value(QStringLiteral("protocol")).toString().compare(QLatin1String("socks"), Qt::CaseInsensitive)
            != 0)
            continue;
        ++socks.count;
        socks.udp = inbound.value(QStringLiteral("settings")).toObject().value(QStringLiteral("udp"));
        // Exact text match: a missing "listen" or "localhost" does not count as loopback.
        socks.loopback = inbound.value(QStringLiteral("listen")) == QJsonValue(QStringLiteral("127.0.0.1"));
    }
    return socks;
}

// Reads the flow of the first vnext entry. QJsonArray::at gives Undefined beyond the end, so a
// missing vnext or an empty user list falls through to "unspecified".
QString flowOf(const QJsonObject &outbound)
{
    const QJsonArray vnext = outbound.value(QStringLiteral("settings")).toObject().value(QStringLiteral("vnext")).toArray();
    const QJsonArray users = vnext.at(0).toObject().value(QStringLiteral("users")).toArray();
    // With two or more users no single flow speaks for the outbound, so none is picked.
    if (users.size() > 1)
        return QStringLiteral("ambiguous");
    QJsonValue flow = QJsonValue::Undefined;
    if (users.size() == 1 && users.at(0).isObject())
        flow = users.at(0).toObject().value(QStringLiteral("flow"));
    return classifySnapshotValue(flow, kFlows);
}

// Compares parsed addresses, not text. The null check matters because two host names that fail to
// parse would both become null addresses and compare equal.
bool sameAddress(const QString &left, const QString &right)
{
    const QHostAddress a(left);
    return !a.isNull() && a == QHostAddress(right);
}

} // namespace

QString classifySnapshotValue(const QJsonValue &value, const QStringList &allowed)
{
    if (value.isUndefined())
        return QStringLiteral("unspecified");
    // JSON null lands here too: it is present but no string, hence "invalid" and not
    // "unspecified".
    if (!value.isString())
        return QStringLiteral("invalid");
    // The match is case-sensitive, so "TCP" is reported as "unrecognized" although "tcp" is
    // listed.
    return allowed.contains(value.toString()) ? value.toString() : QStringLiteral("unrecognized");
}

QJsonObject makeContractSnapshot(const QJsonObject &config, const QString &outerHost, const QString &startedAtUtc,
                                 qint64 startedMonotonicMs, const std::optional<QByteArray> &secretKey,
                                 const QString &referencePeerIpv4)
{
    VlessPeer peer;
    const bool uniquePeer = findUniqueVlessIpv4Peer(config, &peer);
    const QJsonObject stream = peer.outbound.value(QStringLiteral("streamSettings")).toObject();
    const QJsonObject reality = stream.value(QStringLiteral("realitySettings")).toObject();
    const SocksInbounds socks = socksInboundsOf(config);
    // Gates every socksUdp and loopback field below. With zero or two SOCKS inbounds they are all
    // false, and socksInboundCount tells why. With one inbound whose udp is the string "true",
    // Absent, Boolean and Enabled are all false, which marks a value of the wrong type.
    const bool oneSocks = socks.count == 1;

    return QJsonObject{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("startedAtUTC"), startedAtUtc},
        {QStringLiteral("startedMonotonicMs"), startedMonotonicMs},
        {QStringLiteral("observedAtUTC"), utcTimestampNow()},
        {QStringLiteral("socksInboundCount"), socks.count},
        {QStringLiteral("socksUdpAbsent"), oneSocks && socks.udp.isUndefined()},
        {QStringLiteral("socksUdpBoolean"), oneSocks && socks.udp.isBool()},
        {QStringLiteral("socksUdpEnabled"), oneSocks && socks.udp == QJsonValue(true)},
        {QStringLiteral("socksLoopbackListener"), oneSocks && socks.loopback},
        {QStringLiteral("uniqueVlessPeer"), uniquePeer},
        {QStringLiteral("outerHostMatchesPeer"), uniquePeer && sameAddress(outerHost, peer.address)},
        {QStringLiteral("peerIsDE01IPv4"),
         uniquePeer && !referencePeerIpv4.isEmpty() && peer.address == referencePeerIpv4},
        {QStringLiteral("peerPort443"), uniquePeer && peer.port == 443},
        {QStringLiteral("protocol"), uniquePeer ? QStringLiteral("vless") : QStringLiteral("unrecognized")},
        {QStringLiteral("network"), classifySnapshotValue(stream.value(QStringLiteral("network")), kNetworks)},
        {QStringLiteral("security"), classifySnapshotValue(stream.value(QStringLiteral("security")), kSecurities)},
        {QStringLiteral("flow"), uniquePeer ? flowOf(peer.outbound) : QStringLiteral("unspecified")},
        {QStringLiteral("fingerprint"),
         classifySnapshotValue(reality.value(QStringLiteral("fingerprint")), kFingerprints)},
        {QStringLiteral("publicKey"), digestSummary(reality.value(QStringLiteral("publicKey")), secretKey)},
        {QStringLiteral("serverName"), digestSummary(reality.value(QStringLiteral("serverName")), secretKey)},
        {QStringLiteral("shortId"), digestSummary(reality.value(QStringLiteral("shortId")), secretKey)}};
}

void buildContractSnapshot(XrayContractRecord &record, const QJsonObject &config, const QString &outerHost,
                           const QString &startedAtUtc, qint64 startedMonotonicMs)
{
    // The key is optional and is handed on even when absent, so a missing key does not stop the
    // snapshot from being made.
    const std::optional<QByteArray> key = SecretDigestKey(record.folder()).key();
    record.arm(makeContractSnapshot(config, outerHost, startedAtUtc, startedMonotonicMs, key,
                                    QString::fromLatin1(kReferencePeerIpv4)));
}

} // namespace corvel
