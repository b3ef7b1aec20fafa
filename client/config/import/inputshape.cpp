#include "client/config/import/inputshape.h"

#include "client/config/import/outsidedocument.h"
#include "common/vless/vlesspeer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>


namespace corvel {

namespace {

bool isOtherProxy(const QJsonValue &outbound)
{
    const QString protocol = outbound.isObject() ? outbound.toObject().value("protocol").toString() : QString();
    return protocol != QLatin1String("vless") && !isNonProxyOutbound(protocol);
}

void addPeerFacts(QJsonObject &shape, const QJsonObject &outbound)
{
    const QJsonValue settings = outbound.value("settings");
    const QJsonValue vnext = settings.toObject().value("vnext");
    const QJsonArray vnextArray = vnext.toArray();
    const bool singleObject = vnextArray.size() == 1 && vnextArray.at(0).isObject();
    const QJsonObject entry = vnextArray.size() == 1 ? vnextArray.at(0).toObject() : QJsonObject();
    const QJsonValue address = entry.value("address");
    const QJsonValue port = entry.value("port");
    const QString addressText = address.toString();

    QHostAddress parsed;
    const bool parses = parsed.setAddress(addressText);

    shape.insert("peerSettingsObject", settings.isObject());
    shape.insert("peerVnextArray", vnext.isArray());
    shape.insert("peerVnextCount", vnextArray.size());
    shape.insert("peerEntryObject", singleObject);
    shape.insert("peerAddressString", address.isString());
    shape.insert("peerAddressEmpty", addressText.isEmpty());
    shape.insert("peerAddressIpv4", parses && parsed.protocol() == QAbstractSocket::IPv4Protocol);
    shape.insert("peerAddressIpv6", parses && parsed.protocol() == QAbstractSocket::IPv6Protocol);
    shape.insert("peerAddressNull", !parses);
    shape.insert("peerAddressLoopback", parses && parsed.isLoopback());
    shape.insert("peerAddressMulticast", parses && parsed.isMulticast());
    shape.insert("peerAddressBroadcast", parses && parsed.isBroadcast());
    shape.insert("peerAddressCanonical", parses && parsed.toString() == addressText);
    shape.insert("peerPortNumber", port.isDouble());
    shape.insert("peerPortString", port.isString());
    shape.insert("peerPortIntegralInRange", isPortNumberInRange(port));
}

QJsonObject baseShape(int parseError, const QJsonObject &object, bool isObject)
{
    const QJsonValue outbounds = object.value("outbounds");
    const QJsonValue containers = object.value("containers");
    const QJsonArray outboundArray = outbounds.toArray();

    int vlessCount = 0;
    int otherProxyCount = 0;
    QJsonObject vlessOutbound;
    for (const QJsonValue &outbound : outboundArray) {
        if (outbound.toObject().value("protocol").toString() == QLatin1String("vless")) {
            ++vlessCount;
            vlessOutbound = outbound.toObject();
        }
        if (isOtherProxy(outbound))
            ++otherProxyCount;
    }

    VlessPeer peer;
    QJsonObject shape{
        {"utf8JsonParseError", parseError},
        {"jsonObject", isObject},
        {"inboundsArray", object.value("inbounds").isArray()},
        {"outboundsArray", outbounds.isArray()},
        {"outboundsCount", outboundArray.size()},
        {"containersArray", containers.isArray()},
        {"containersCount", containers.toArray().size()},
        {"vlessCount", vlessCount},
        {"otherProxyCount", otherProxyCount},
        {"validUniqueVlessIpv4Peer", findUniqueVlessIpv4Peer(object, &peer)},
    };
    if (vlessCount == 1)
        addPeerFacts(shape, vlessOutbound);
    return shape;
}

} // namespace

QJsonObject describeInputShape(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = parseOutsideDocument(text.toUtf8(), &error);
    return baseShape(int(error.error), document.object(), document.isObject());
}

QJsonObject describeOversizedInputShape()
{
    QJsonObject shape = baseShape(-1, {}, false);
    shape.insert("inputTooLarge", true);
    return shape;
}

} // namespace corvel
