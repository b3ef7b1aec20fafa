#include "client/config/export/vpnkeyexport.h"

#include "client/config/qr/qrseries.h"
#include "common/vpnkey/vpnkey.h"

namespace corvel {

ExportedConfig exportedVpnKey(const QJsonObject &record)
{
    // The scanner reassembles the compressed bytes, not the key text.
    const QByteArray compressed = exportKeyPayload(record);
    ExportedConfig exported;
    exported.config = makeVpnKey(compressed, VpnKeyForm::Export);
    exported.qrCodes = encodeQrSeries(compressed);
    return exported;
}

} // namespace corvel
