#include "client/config/import/systemrecordcheck.h"

#include "client/config/import/openvpnimport.h"
#include "client/config/import/wireguardimport.h"
#include "common/model/serverconfigtype.h"

namespace corvel {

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
    if (record.isEmpty()) {
        result.errorCode = ErrorCode::ImportInvalidConfigError;
        return result;
    }
    result.config = record;
    result.maliciousWarningText = checkForMaliciousWarning(record);
    return result;
}

} // namespace corvel
