#include "client/config/export/vpnkeyexport.h"

#include "client/config/qr/qrseries.h"
#include "common/core/jsonbounds.h"
#include "common/vpnkey/vpnkey.h"

namespace corvel {

ExportedConfig exportedVpnKey(const QJsonObject &record)
{
    ExportedConfig exported;
    // The key holds the record in its indented form; a record the import
    // would refuse for its nesting or size is no key to hand on.
    if (!jsonValueWithinBounds(record, PayloadLimits{}.maxInputBytes)) {
        exported.errorCode = ErrorCode::InternalError;
        return exported;
    }
    // The scanner reassembles the compressed bytes, not the key text.
    const QByteArray compressed = exportKeyPayload(record);
    exported.config = makeVpnKey(compressed, VpnKeyForm::Export);
    exported.qrCodes = encodeQrSeries(compressed, &exported.errorCode);
    return exported;
}

} // namespace corvel
