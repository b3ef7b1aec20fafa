#pragma once

#include "common/vpnkey/payloadlimits.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace corvel {

inline constexpr QLatin1String kVpnKeyPrefix("vpn://");

// The two writers of keys differ only in these layout choices.
enum class VpnKeyForm {
    Export,   // indented record, level 8, true length field, no trailing "="
    Gateway,  // hand-written record text, level 6, length field 00 00 00 FF, trailing "=" kept
};

struct DecodedVpnKey
{
    bool tooLarge = false;  // refused by the limits; payload is empty then
    QByteArray payload;     // UTF-8 JSON text of the record (or whatever the key held)
};

// "vpn://" followed by the compressed bytes in URL-safe Base64.
QString makeVpnKey(const QByteArray &compressed, VpnKeyForm form);

// Compresses the payload text and wraps it as a key of the given form.
QString encodeVpnKey(const QByteArray &payload, VpnKeyForm form);

// The compressed bytes of the export's key of a server record: what the key
// text and its QR series both carry.
QByteArray exportKeyPayload(const QJsonObject &record);

// The export's key of a server record.
QString exportVpnKey(const QJsonObject &record);

// Removes every "vpn://" and decodes the rest (see decodeVpnKeyBytes).
DecodedVpnKey decodeVpnKey(const QString &text, const PayloadLimits &limits = {});

// URL-safe Base64 with or without padding, then the payload inflated when it
// is compressed; an uncompressed payload is kept as it is.
DecodedVpnKey decodeVpnKeyBytes(const QByteArray &base64, const PayloadLimits &limits = {});

} // namespace corvel
