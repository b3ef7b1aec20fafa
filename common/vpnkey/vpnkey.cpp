#include "common/vpnkey/vpnkey.h"

#include "common/vpnkey/payloadcompression.h"

#include <QJsonDocument>

namespace corvel {

namespace {

constexpr int kExportLevel = 8;
constexpr int kGatewayLevel = 6;

// Gateway keys carry a fixed length field; readers take it as a size hint only.
void stampGatewayLengthField(QByteArray &compressed)
{
    if (compressed.size() < 4)
        return;
    compressed[0] = '\x00';
    compressed[1] = '\x00';
    compressed[2] = '\x00';
    compressed[3] = '\xFF';
}

} // namespace

QString makeVpnKey(const QByteArray &compressed, VpnKeyForm form)
{
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (form == VpnKeyForm::Export)
        options |= QByteArray::OmitTrailingEquals;
    return kVpnKeyPrefix + QString::fromLatin1(compressed.toBase64(options));
}

QString encodeVpnKey(const QByteArray &payload, VpnKeyForm form)
{
    if (form == VpnKeyForm::Export)
        return makeVpnKey(compressPayload(payload, kExportLevel), form);

    QByteArray compressed = compressPayload(payload, kGatewayLevel);
    // The stamp must come after compression, which writes the true length, and before the Base64
    // step. The resulting hint of 255 does not cut longer payloads short, because
    // uncompressPayload uses it just to reserve memory.
    stampGatewayLengthField(compressed);
    return makeVpnKey(compressed, form);
}

QByteArray exportKeyPayload(const QJsonObject &record)
{
    return compressPayload(QJsonDocument(record).toJson(QJsonDocument::Indented), kExportLevel);
}

QString exportVpnKey(const QJsonObject &record)
{
    return makeVpnKey(exportKeyPayload(record), VpnKeyForm::Export);
}

DecodedVpnKey decodeVpnKey(const QString &text, const PayloadLimits &limits)
{
    QString body = text;
    body.remove(kVpnKeyPrefix);
    return decodeVpnKeyBytes(body.toUtf8(), limits);
}

// The slack of 3 covers padding. With the default limit, 1048576 bytes make 1398104 padded
// characters, estimated at 1048578 bytes: over the limit, yet let through. uncompressPayload then
// checks the exact decoded size.
DecodedVpnKey decodeVpnKeyBytes(const QByteArray &base64, const PayloadLimits &limits)
{
    // Base64 shrinks by a quarter; anything that cannot fit the input limit
    // once decoded is refused before it is decoded.
    if (base64.size() / 4 * 3 > limits.maxInputBytes + 3)
        return {true, {}};

    // Without the abort option Qt skips characters outside the alphabet, so stray line breaks in a
    // pasted key do no harm.
    const QByteArray decoded = QByteArray::fromBase64(base64, QByteArray::Base64UrlEncoding);
    const UncompressedPayload inflated = uncompressPayload(decoded, limits);
    switch (inflated.status) {
    case UncompressedPayload::Status::Inflated:
        return {false, inflated.bytes};
    case UncompressedPayload::Status::TooLarge:
        return {true, {}};
    case UncompressedPayload::Status::NotCompressed:
        break;
    }
    return {false, decoded};
}

} // namespace corvel
