/*
 * Turns a gateway reply into a server configuration and labels it with the service it belongs to.
 * decodeConfigFromReply unpacks the key in the reply, fills in the client's private key for "cwg",
 * parses the result and merges the interface values. fillApiConfig then works on such a
 * configuration and reads the same reply a second time for the service information. Replies and
 * the JSON nested in them are parsed through the bounded outside-input parser.
 */
#include "client/account/controllers/gatewayreply.h"

#include <QDebug>
#include <QJsonArray>

#include "client/config/import/outsidedocument.h"
#include "common/core/containerprops.h"
#include "common/model/cwgobfuscationvalues.h"
#include "common/vpnkey/vpnkey.h"

namespace corvel {

namespace {

const QString kPrivateKeyPlaceholder = QStringLiteral("$WIREGUARD_CLIENT_PRIVATE_KEY");

// The CorvelWG interface values of the protocol object's "last_config" that
// are non-empty texts, copied into the object itself.
ErrorCode mergeCwgInterfaceValues(QJsonObject &config)
{
    QJsonArray containers = config.value(QLatin1String("containers")).toArray();
    // A "containers" value that is missing or not an array also arrives here as an empty array.
    if (containers.isEmpty()) {
        qDebug() << "missing containers field";
        return ErrorCode::ApiConfigEmptyError;
    }
    const QString protocolKey = ContainerProps::containerTypeToString(DockerContainer::Cwg);
    QJsonObject container = containers.first().toObject();
    QJsonObject protocol = container.value(protocolKey).toObject();
    // "last_config" is JSON text inside a JSON string, so it needs a parse of its own.
    const QJsonObject lastConfig =
        parseOutsideObject(protocol.value(QLatin1String("last_config")).toString().toUtf8());
    for (const QString &key : cwgExtraInterfaceKeys()) {
        const QJsonValue value = lastConfig.value(key);
        // A value from "last_config" replaces one already present under the same key; an empty or
        // non-text value leaves the present one alone.
        if (value.isString() && !value.toString().isEmpty())
            protocol.insert(key, value);
    }
    // The objects taken out above are copies, so each changed level has to be put back, from the
    // innermost to the configuration itself, or the merge would be lost.
    container.insert(protocolKey, protocol);
    containers.replace(0, container);
    config.insert(QLatin1String("containers"), containers);
    return ErrorCode::NoError;
}

} // namespace

QJsonObject readGatewayReplyObject(const QByteArray &reply)
{
    return parseOutsideObject(reply);
}

ErrorCode decodeConfigFromReply(const QByteArray &reply, const QString &serviceProtocol,
                                const ProtocolKeyData &protocolData, QJsonObject &config)
{
    const QString key = readGatewayReplyObject(reply).value(QLatin1String("config")).toString();
    // Inflated like an imported key: never past the import's input limit.
    const DecodedVpnKey decoded = decodeVpnKey(key, decodedDocumentLimits(PayloadLimits()));
    if (decoded.tooLarge) {
        qWarning() << "gateway configuration beyond the import's limits";
        return ErrorCode::ApiConfigEmptyError;
    }
    if (decoded.payload.isEmpty()) {
        qDebug() << "empty vpn key";
        return ErrorCode::ApiConfigEmptyError;
    }

    QString text = QString::fromUtf8(decoded.payload);
    const bool isCwg = serviceProtocol == QLatin1String("cwg");
    // Replacing in the text before it is parsed reaches the placeholder at any depth, including
    // inside the nested "last_config" string.
    if (isCwg)
        text.replace(kPrivateKeyPlaceholder, protocolData[protocolkey::kCwgPrivateKey]);
    QJsonObject decodedConfig = parseOutsideObject(text.toUtf8());
    if (decodedConfig.isEmpty()) {
        qWarning() << "gateway configuration is not a JSON object within the import's bounds";
        return ErrorCode::ApiConfigEmptyError;
    }
    if (isCwg) {
        const ErrorCode merged = mergeCwgInterfaceValues(decodedConfig);
        if (merged != ErrorCode::NoError)
            return merged;
    }
    // The caller's object is assigned only here, so it stays as it was on every error return
    // above.
    config = decodedConfig;
    return ErrorCode::NoError;
}

void fillApiConfig(QJsonObject &config, const QString &serviceType, const QString &serviceProtocol,
                   const QString &userCountryCode, const QByteArray &reply)
{
    // Starting from the present "api_config" keeps its other entries; only the keys inserted below
    // are replaced.
    QJsonObject apiConfig = config.value(QLatin1String("api_config")).toObject();
    apiConfig.insert(QLatin1String("service_type"), serviceType);
    apiConfig.insert(QLatin1String("service_protocol"), serviceProtocol);
    apiConfig.insert(QLatin1String("user_country_code"), userCountryCode);
    // A missing or non-numeric version reads as 0 and so skips the service information.
    if (config.value(QLatin1String("config_version")).toInt() == 2) {
        const QJsonObject replyObject = readGatewayReplyObject(reply);
        if (replyObject.contains(QLatin1String("service_info")))
            apiConfig.insert(QLatin1String("service_info"), replyObject.value(QLatin1String("service_info")));
    }
    config.insert(QLatin1String("api_config"), apiConfig);
}

} // namespace corvel
