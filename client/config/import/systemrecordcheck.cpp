#include "client/config/import/systemrecordcheck.h"

#include "client/config/import/openvpnimport.h"
#include "client/config/import/wireguardimport.h"
#include "common/model/serverconfigtype.h"
#include "common/vless/hostname.h"

namespace corvel {

namespace {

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
    if (!isStorableRecord(record) || isNonCanonicalIpv4Host(record.value(QLatin1String("hostName")).toString())) {
        result.errorCode = ErrorCode::ImportInvalidConfigError;
        return result;
    }
    result.config = record;
    result.maliciousWarningText = checkForMaliciousWarning(record);
    return result;
}

} // namespace corvel
