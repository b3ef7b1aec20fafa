/*
 * Builds Xray client configurations from a rules file whose digest must match the expected one.
 * Both builders get their mode's policy through readRoutingPolicy, which checks mode, size, digest
 * and schema in turn. They then assemble inbounds and outbounds in local values and write to
 * config only after the last check has passed. buildTrafficPolicy keeps the caller's own VLESS
 * outbound as the proxy, while buildSmartUnderlayPolicy puts a freedom outbound bound to an
 * adapter in its place.
 */
#include "client/connection/xray/routingpolicy.h"

#include "client/connection/xray/xraybuildsettings.h"
#include "client/connection/xray/trafficmode.h"
#include "common/vless/vlesspeer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>

namespace corvel {

namespace {

// Xray routing rules choose an outbound by its tag, so these texts must stay equal to the tags
// used in the rules file.
const QString kProxyTag = QStringLiteral("ky-proxy");
const QString kDirectTag = QStringLiteral("ky-direct");
const QString kDnsTag = QStringLiteral("ky-dns");
const QString kLoopback = QStringLiteral("127.0.0.1");

// With routeOnly the sniffed domain serves only to choose a route; the connection still goes to
// the destination the client asked for.
QJsonObject sniffing()
{
    return QJsonObject{{QStringLiteral("enabled"), true},
                       {QStringLiteral("destOverride"),
                        QJsonArray{QStringLiteral("http"), QStringLiteral("tls"), QStringLiteral("quic")}},
                       {QStringLiteral("routeOnly"), true}};
}

QJsonObject warningLog()
{
    return QJsonObject{{QStringLiteral("loglevel"), QStringLiteral("warning")}};
}

// Compares type and letter case exactly, so a missing protocol or "SOCKS" is refused.
bool isLocalProxyProtocol(const QJsonValue &protocol)
{
    return protocol == QJsonValue(QStringLiteral("socks")) || protocol == QJsonValue(QStringLiteral("http"));
}

// Works on its own copy, and insert overwrites, so a "listen" or "sniffing" given by the caller
// does not survive.
QJsonObject loopbackInbound(QJsonObject inbound)
{
    inbound.insert(QStringLiteral("listen"), kLoopback);
    inbound.insert(QStringLiteral("sniffing"), sniffing());
    return inbound;
}

// The proxy outbound must be a single VLESS server at an IPv4 literal that
// does not hop through another outbound; whether the proxy engine carries its
// transport and security is the engine's check.
bool isAcceptableProxy(const QJsonObject &outbound)
{
    if (outbound.value(QStringLiteral("protocol")) != QJsonValue(QStringLiteral("vless")))
        return false;
    // The mere presence of the member is refused, whatever it holds.
    if (outbound.contains(QStringLiteral("proxySettings")))
        return false;
    const QJsonObject stream = outbound.value(QStringLiteral("streamSettings")).toObject();
    // Absent levels read as empty objects, so a missing sockopt ends up as an undefined dialer.
    // Undefined and "" both mean no hop; a value of another type, such as a number or null, is
    // refused.
    const QJsonValue dialer = stream.value(QStringLiteral("sockopt")).toObject().value(QStringLiteral("dialerProxy"));
    if (!dialer.isUndefined() && !(dialer.isString() && dialer.toString().isEmpty()))
        return false;
    const QJsonValue vnext = outbound.value(QStringLiteral("settings")).toObject().value(QStringLiteral("vnext"));
    if (!vnext.isArray() || vnext.toArray().size() != 1)
        return false;
    QHostAddress address;
    const QJsonValue host = vnext.toArray().at(0).toObject().value(QStringLiteral("address"));
    // A host name does not parse as an address and an IPv6 literal fails the protocol test, so the
    // caller has to resolve the name before building the policy.
    if (!host.isString() || !address.setAddress(host.toString())
        || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return !address.isNull() && !address.isLoopback();
}

// Yields nothing for an empty list, a non-object entry, an unacceptable proxy or a second proxy.
// Refusing two proxies avoids guessing which of them the policy's rules should lead to.
std::optional<QJsonObject> proxyOutboundOf(const QJsonObject &config)
{
    const QJsonValue outbounds = config.value(QStringLiteral("outbounds"));
    if (!outbounds.isArray())
        return std::nullopt;
    std::optional<QJsonObject> proxy;
    for (const QJsonValue &entry : outbounds.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject outbound = entry.toObject();
        if (isNonProxyOutbound(outbound.value(QStringLiteral("protocol")).toString()))
            continue;
        if (proxy || !isAcceptableProxy(outbound))
            return std::nullopt;
        proxy = outbound;
    }
    return proxy;
}

} // namespace

QByteArray shippedRoutingRulesDigest()
{
    return QByteArray(kShippedRoutingRulesSha256);
}

std::optional<QByteArray> readRoutingRulesFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kRoutingRulesMaxBytes)
        return std::nullopt;
    // Asks for one byte more than the limit: if the file grew after the size test, the read
    // returns 4194305 bytes and the next check refuses it.
    QByteArray bytes = file.read(kRoutingRulesMaxBytes + 1);
    if (bytes.size() > kRoutingRulesMaxBytes)
        return std::nullopt;
    return bytes;
}

// Runs the checks from cheap to costly and parses only bytes whose digest has matched. Nothing is
// returned for the first check that fails, and the reason is not reported.
std::optional<QJsonObject> readRoutingPolicy(const QByteArray &rulesBytes, const QString &mode,
                                             const QByteArray &expectedDigest)
{
    if (mode != kSmartTrafficMode && mode != kGlobalTrafficMode)
        return std::nullopt;
    // The size is judged before any hashing so an oversized file costs nothing.
    if (rulesBytes.size() > kRoutingRulesMaxBytes)
        return std::nullopt;
    // toHex gives lower-case digits, so an expected digest written in upper case would never
    // match.
    if (QCryptographicHash::hash(rulesBytes, QCryptographicHash::Sha256).toHex() != expectedDigest)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(rulesBytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject rules = document.object();
    // The schema must be the JSON number 1; the text "1" is refused.
    if (rules.value(QStringLiteral("schema")) != QJsonValue(1))
        return std::nullopt;
    // A missing "policies" reads as an empty object, so the lookup gives an undefined value and is
    // refused below.
    const QJsonValue policy = rules.value(QStringLiteral("policies")).toObject().value(mode);
    if (!policy.isObject())
        return std::nullopt;
    return policy.toObject();
}

// sendThrough sets the source address and the sockopt entry ties the socket to the interface, so
// both must describe the same adapter. UseIPv4 resolves domain targets to IPv4, matching the IPv4
// source that the smart context supplies.
QJsonObject makeBoundFreedomOutbound(const QString &tag, const QString &interfaceName, const QString &address)
{
    return QJsonObject{
        {QStringLiteral("tag"), tag},
        {QStringLiteral("protocol"), QStringLiteral("freedom")},
        {QStringLiteral("sendThrough"), address},
        {QStringLiteral("settings"), QJsonObject{{QStringLiteral("domainStrategy"), QStringLiteral("UseIPv4")}}},
        {QStringLiteral("streamSettings"),
         QJsonObject{{QStringLiteral("sockopt"), QJsonObject{{QStringLiteral("interface"), interfaceName}}}}}};
}

bool buildTrafficPolicy(const QByteArray &rulesBytes, const QString &mode, QJsonObject &config,
                        const QByteArray &expectedDigest)
{
    const std::optional<QJsonObject> policy = readRoutingPolicy(rulesBytes, mode, expectedDigest);
    // An empty policy object passes readRoutingPolicy but is refused here, as it would leave the
    // configuration without any rules.
    if (!policy || policy->isEmpty())
        return false;

    std::optional<QJsonObject> proxy = proxyOutboundOf(config);
    if (!proxy)
        return false;
    proxy->insert(QStringLiteral("tag"), kProxyTag);
    // The proxy stays first because Xray sends traffic that no routing rule matches to the first
    // outbound.
    QJsonArray outbounds{*proxy};
    for (const QJsonValue &extra : policy->value(QStringLiteral("outbounds")).toArray())
        outbounds.append(extra);

    const QJsonValue givenInbounds = config.value(QStringLiteral("inbounds"));
    if (!givenInbounds.isArray() || givenInbounds.toArray().isEmpty())
        return false;
    QJsonArray inbounds;
    // One inbound that is not socks or http refuses the whole configuration instead of being
    // dropped.
    for (const QJsonValue &entry : givenInbounds.toArray()) {
        if (!entry.isObject() || !isLocalProxyProtocol(entry.toObject().value(QStringLiteral("protocol"))))
            return false;
        inbounds.append(loopbackInbound(entry.toObject()));
    }

    // Nothing below can fail, so the caller never sees a half-rewritten configuration.
    config.insert(QStringLiteral("inbounds"), inbounds);
    config.insert(QStringLiteral("outbounds"), outbounds);
    // Without a DNS section in the policy the given one is removed too, so the old resolver
    // settings do not mix with the new routing.
    if (policy->contains(QStringLiteral("dns")))
        config.insert(QStringLiteral("dns"), policy->value(QStringLiteral("dns")));
    else
        config.remove(QStringLiteral("dns"));
    config.insert(QStringLiteral("routing"), policy->value(QStringLiteral("routing")).toObject());
    // These sections can refer to tags of the given configuration that the new outbound list no
    // longer has. Members not named in this function stay as given.
    for (const char *member : {"api", "reverse", "observatory", "burstObservatory"})
        config.remove(QLatin1String(member));
    config.insert(QStringLiteral("log"), warningLog());
    return true;
}

bool buildTrafficPolicy(QJsonObject &config)
{
    const std::optional<QByteArray> bytes =
        readRoutingRulesFile(QCoreApplication::applicationDirPath() + u'/' + kRoutingRulesFileName);
    // The bytes are dereferenced only when the file was read. A stored preference other than the
    // two modes is refused by readRoutingPolicy.
    return bytes && buildTrafficPolicy(*bytes, readTrafficModePreference(), config);
}

bool buildSmartUnderlayPolicy(const QByteArray &rulesBytes, const QString &mode, const SmartUnderlayContext &context,
                              const QJsonArray &inbounds, QJsonObject &config, const QByteArray &expectedDigest)
{
    // The context is checked before its names and addresses go into the outbounds below.
    if (!context.isValid() || inbounds.isEmpty())
        return false;
    const std::optional<QJsonObject> policy = readRoutingPolicy(rulesBytes, mode, expectedDigest);
    if (!policy)
        return false;
    const QJsonValue routing = policy->value(QStringLiteral("routing"));
    const QJsonValue dns = policy->value(QStringLiteral("dns"));
    const QJsonValue extras = policy->value(QStringLiteral("outbounds"));
    // The plain builder tolerates missing sections; here all three must be present with the right
    // type, because the result is built from nothing else.
    if (!routing.isObject() || !dns.isObject() || !extras.isArray())
        return false;

    QJsonArray resultInbounds;
    for (const QJsonValue &entry : inbounds) {
        if (!entry.isObject())
            return false;
        const QJsonObject inbound = entry.toObject();
        const QJsonValue listen = inbound.value(QStringLiteral("listen"));
        // An absent or empty "listen" counts as loopback. Another address is refused, not silently
        // moved, and so is a null, which is neither undefined nor a string.
        const bool loopbackOrUnset = listen.isUndefined() || listen.toString() == kLoopback
            || (listen.isString() && listen.toString().isEmpty());
        if (!isLocalProxyProtocol(inbound.value(QStringLiteral("protocol"))) || !loopbackOrUnset
            || !isPortNumberInRange(inbound.value(QStringLiteral("port"))))
            return false;
        resultInbounds.append(loopbackInbound(inbound));
    }

    QJsonArray outbounds{makeBoundFreedomOutbound(kProxyTag, context.tapInterfaceName, context.tapAddress)};
    bool directFound = false;
    bool dnsFound = false;
    // Accepts one direct and one DNS outbound in either order. A second "ky-direct" finds
    // directFound already set and falls into the refusing branch, so a successful result holds
    // exactly three outbounds.
    for (const QJsonValue &entry : extras.toArray()) {
        QJsonObject outbound = entry.toObject();
        const QJsonValue tag = outbound.value(QStringLiteral("tag"));
        const QJsonValue protocol = outbound.value(QStringLiteral("protocol"));
        if (!directFound && tag == QJsonValue(kDirectTag) && protocol == QJsonValue(QStringLiteral("freedom"))) {
            directFound = true;
            // Binds direct traffic to the physical uplink so that it does not leave through the
            // tunnel adapter. The stream settings are replaced whole, dropping those from the
            // policy.
            outbound.insert(QStringLiteral("sendThrough"), context.physicalAddress);
            outbound.insert(QStringLiteral("streamSettings"),
                            QJsonObject{{QStringLiteral("sockopt"),
                                         QJsonObject{{QStringLiteral("interface"), context.physicalInterfaceName}}}});
        } else if (!dnsFound && tag == QJsonValue(kDnsTag) && protocol == QJsonValue(QStringLiteral("dns"))) {
            dnsFound = true;
        } else {
            return false;
        }
        outbounds.append(outbound);
    }
    if (!directFound || !dnsFound)
        return false;

    // Assigns a new object, so no member of the previous configuration is carried over.
    config = QJsonObject{{QStringLiteral("inbounds"), resultInbounds},
                         {QStringLiteral("outbounds"), outbounds},
                         {QStringLiteral("routing"), routing},
                         {QStringLiteral("dns"), dns},
                         {QStringLiteral("log"), warningLog()}};
    return true;
}

} // namespace corvel
