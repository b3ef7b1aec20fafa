#include "client/config/import/systemrecordcheck.h"

#include "client/config/import/openvpnimport.h"
#include "client/config/import/sharelinkimport.h"
#include "client/config/import/wireguardimport.h"
#include "client/config/import/xrayimport.h"
#include "common/model/containerconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/vless/hostname.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvel {

namespace {

// The servers a stored proxy document names (each outbound's "vnext" and
// "servers" entries) get the host check the record's own server gets.
bool holdsNumberFormProxyServer(const QJsonObject &record)
{
    for (const QJsonValue &value : record.value(QLatin1String("containers")).toArray()) {
        const QJsonObject entry = value.toObject();
        for (const char *key : {"xray", "ssxray"}) {
            const QString text = entry.value(QLatin1String(key)).toObject().value(QLatin1String("last_config")).toString();
            if (text.isEmpty())
                continue;
            const QJsonArray outbounds = QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("outbounds")).toArray();
            for (const QJsonValue &outbound : outbounds) {
                const QJsonObject settings = outbound.toObject().value(QLatin1String("settings")).toObject();
                for (const char *list : {"vnext", "servers"}) {
                    for (const QJsonValue &server : settings.value(QLatin1String(list)).toArray()) {
                        if (isNonCanonicalIpv4Host(server.toObject().value(QLatin1String("address")).toString()))
                            return true;
                    }
                }
            }
        }
    }
    return false;
}

// The Xray client documents a record's containers hold, as the connection
// reads them; a container whose client part is made later holds none.
QList<QJsonObject> xrayClientDocuments(const QJsonObject &record)
{
    QList<QJsonObject> documents;
    for (const QJsonValue &value : record.value(QLatin1String("containers")).toArray()) {
        const ContainerConfig container = ContainerConfig::fromJson(value.toObject());
        const XrayProtocolConfig *xray = container.getXrayProtocolConfig();
        if (container.container != DockerContainer::Xray || !xray || !xray->clientConfig
            || xray->clientConfig->nativeConfig.isEmpty())
            continue;
        documents.append(QJsonDocument::fromJson(xray->clientConfig->nativeConfig.toUtf8()).object());
    }
    return documents;
}

// A record is held to the rules a link is: its proxy documents' servers and
// user ids, and its name.
bool breaksTheLinkRules(const QJsonObject &record)
{
    for (const char *name : {"description", "name"}) {
        if (holdsALink(record.value(QLatin1String(name)).toString()))
            return true;
    }
    for (const QJsonObject &document : xrayClientDocuments(record)) {
        VlessPeer peer;
        if (!findImportableVlessPeer(document, &peer))
            return true;
    }
    return false;
}

bool hasFullCredentials(const QJsonObject &record)
{
    // A whole number that fits an int; any other JSON value counts as no port.
    return !record.value("hostName").toString().isEmpty() && !record.value("userName").toString().isEmpty()
        && !record.value("password").toString().isEmpty() && record.value("port").toInt(0) > 0;
}

} // namespace

bool isGatewayKeyRecord(const QJsonObject &record)
{
    return !hasFullCredentials(record) && !record.contains("containers") && record.contains("config_version");
}

bool isStorableRecord(const QJsonObject &record)
{
    if (isGatewayKeyRecord(record))
        return isApiV2ConfigType(getConfigType(record));
    return hasFullCredentials(record) || record.contains("containers");
}

ExtractedConfig checkSystemRecord(const QJsonObject &record)
{
    ExtractedConfig result;
    result.format = ConfigFormat::Corvel;
    if (hasWireGuardFamilyContainer(record)) {
        result.errorCode = ErrorCode::NotSupportedOnThisPlatform;
        result.format = ConfigFormat::Invalid;
        return result;
    }
    if (isLegacyApiConfigType(getConfigType(record))) {
        result.errorCode = ErrorCode::LegacyApiV1NotSupportedError;
        return result;
    }
    // A server written as a number form of an address is a different
    // server to each reader (the SSH client, the proxy core, the window).
    if (!isStorableRecord(record) || isNonCanonicalIpv4Host(record.value(QLatin1String("hostName")).toString())
        || holdsAmbiguousOpenVpnServers(record) || holdsNumberFormProxyServer(record) || breaksTheLinkRules(record)) {
        result.errorCode = ErrorCode::ImportInvalidConfigError;
        return result;
    }
    result.config = record;
    result.maliciousWarningText = checkForMaliciousWarning(record);
    return result;
}

} // namespace corvel
