#include "client/config/export/vpnkeyexport.h"

#include "client/config/qr/qrseries.h"
#include "common/vpnkey/vpnkey.h"

namespace corvel {

ExportedConfig exportedVpnKey(const QJsonObject &record)
{
    ExportedConfig exported;
    exported.config = exportVpnKey(record);
    // The scanner reassembles the compressed bytes, not the key text.
    const QByteArray compressed =
        QByteArray::fromBase64(exported.config.mid(kVpnKeyPrefix.size()).toLatin1(), QByteArray::Base64UrlEncoding);
    exported.qrCodes = encodeQrSeries(compressed);
    return exported;
}

} // namespace corvel
