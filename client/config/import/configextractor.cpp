/*
 * Turns pasted text, file content or QR bytes into an ExtractedConfig. Text is tried as a share
 * link first, then classified by checkConfigFormat; only unrecognised text is decoded as a key and
 * classified again. QR bytes that classify as text join that path, and the rest are tried as a
 * one-frame chunk, plain JSON, compressed JSON and key bytes, in that order. The system's own
 * records end in checkSystemRecord on both paths. Import diagnostics are opened on the text path
 * only.
 */
#include "client/config/import/configextractor.h"

#include "client/config/import/importattemptdiagnostics.h"
#include "client/config/import/importlimits.h"
#include "client/config/import/inputshape.h"
#include "client/config/import/openvpnimport.h"
#include "client/config/import/outsidedocument.h"
#include "client/config/import/qrchunkseries.h"
#include "client/config/import/sharelinkimport.h"
#include "client/config/import/systemrecordcheck.h"
#include "client/config/import/xrayimport.h"
#include "common/model/serverconfigtype.h"
#include "common/vpnkey/payloadcompression.h"
#include "common/vpnkey/vpnkey.h"

#include <QJsonDocument>

namespace corvel {

namespace {

ExtractedConfig failure(ErrorCode code)
{
    ExtractedConfig result;
    result.errorCode = code;
    return result;
}

// A record read from a QR code carries a format only when it is usable.
ExtractedConfig checkQrRecord(const QJsonObject &record)
{
    ExtractedConfig result = checkSystemRecord(record);
    if (result.errorCode != ErrorCode::NoError)
        result.format = ConfigFormat::Invalid;
    return result;
}

} // namespace

ConfigExtractor::ConfigExtractor(std::function<QString()> nextServerName, const PayloadLimits &limits)
    : m_nextServerName(std::move(nextServerName))
    , m_limits(limits)
{
}

ExtractedConfig ConfigExtractor::extractFromData(const QString &data, const QString &configFileName) const
{
    // Opened before the extraction because the note functions write into the thread's innermost
    // open attempt. Should an exception skip close(), the destructor closes the attempt as
    // ImportInvalidConfigError.
    ImportAttemptDiagnostics attempt(data);
    const ExtractedConfig result = extractWithinAttempt(data, configFileName);
    attempt.close(result);
    return result;
}

ExtractedConfig ConfigExtractor::extractWithinAttempt(const QString &input, const QString &configFileName) const
{
    ExtractedConfig result;
    result.configFileName = configFileName;

    // Wipes whatever was filled in so far, the file name included, so a refusal carries nothing
    // but its error code.
    const auto refuseUnrecognised = [&result] {
        noteImportStage("invalid_format", true);
        result.errorCode = ErrorCode::ImportInvalidConfigError;
        result.format = ConfigFormat::Invalid;
        result.config = {};
        result.configFileName.clear();
        return result;
    };

    // Measured before trimming, so surrounding whitespace counts towards the limit.
    if (exceedsImportInputLimit(input, m_limits))
        return refuseUnrecognised();
    // A pasted text often ends with a line break: the same key pasted twice
    // must be the same text, to the checksum of what it holds.
    const QString data = input.trimmed();

    // Refused whole: neither read as its first link nor decoded as one key.
    if (isPasteOfSeveralLinks(data))
        return refuseUnrecognised();

    ConfigFormat linkFormat = ConfigFormat::Invalid;
    const QJsonObject linkRecord = extractShareLink(data, m_nextServerName, &linkFormat);
    if (!linkRecord.isEmpty()) {
        result.config = linkRecord;
        result.format = linkFormat;
        return result;
    }

    ConfigFormat format = checkConfigFormat(data);
    noteImportStage("classified");
    noteImportFact("classifiedFormat", int(format));

    // From here text is what gets parsed, while data stays what the user brought. For a pasted
    // key, data is still the key and text the JSON decoded from it; for pasted JSON the two are
    // equal.
    QString text = data;
    if (format == ConfigFormat::Invalid) {
        const DecodedVpnKey key = decodeVpnKey(data, decodedDocumentLimits(m_limits));
        text = QString::fromUtf8(key.payload);
        format = checkConfigFormat(text);
        noteImportStage("decoded");
        noteImportFact("decodedFormat", int(format));
        noteImportFact("decodedShape", describeInputShape(text));
    }

    // Set before parsing, so an OpenVPN or Xray text that yields no record still reports its
    // recognised format beside the error.
    result.format = format;
    switch (format) {
    case ConfigFormat::Corvel: {
        ExtractedConfig record = extractSystemRecordText(text, data);
        // extractSystemRecordText builds a fresh result that knows nothing of the file name.
        record.configFileName = result.configFileName;
        return record;
    }
    case ConfigFormat::OpenVpn:
        result.config = processOpenVpnConfig(text, m_nextServerName ? m_nextServerName() : QString());
        if (result.config.isEmpty()) {
            result.errorCode = ErrorCode::ImportInvalidConfigError;
            return result;
        }
        // A warning does not refuse the import: the record is returned with NoError and the text
        // beside it.
        result.maliciousWarningText = checkForMaliciousWarning(result.config);
        return result;
    case ConfigFormat::WireGuard:
    case ConfigFormat::Reserved:
        result.errorCode = ErrorCode::NotSupportedOnThisPlatform;
        result.format = ConfigFormat::Invalid;
        return result;
    case ConfigFormat::Xray:
        result.config = processXrayConfig(text, ConfigFormat::Xray, QString(), m_nextServerName);
        if (result.config.isEmpty())
            result.errorCode = ErrorCode::ImportInvalidConfigError;
        return result;
    case ConfigFormat::Backup:
        result.errorCode = ErrorCode::ImportBackupFileUseRestoreInstead;
        return result;
    case ConfigFormat::Invalid:
        return refuseUnrecognised();
    case ConfigFormat::ShadowSocks:
        break;
    }
    result.errorCode = ErrorCode::ImportInvalidConfigError;
    return result;
}

ExtractedConfig ConfigExtractor::extractSystemRecordText(const QString &text, const QString &rawInput) const
{
    noteImportStage("corvel_json");
    QJsonObject record = parseOutsideObject(text.toUtf8(), m_limits);
    if (isApiConfig(record)) {
        // Gateway records keep the text they were imported from.
        QJsonObject apiConfig = record.value("api_config").toObject();
        // toObject() gave a copy, so the changed object has to be inserted back into the record.
        apiConfig.insert("vpn_key", rawInput);
        record.insert("api_config", apiConfig);
    }
    return checkSystemRecord(record);
}

ExtractedConfig ConfigExtractor::extractFromQr(const QByteArray &data) const
{
    return extractFromQrBytes(data, 0);
}

// depth is 0 for the bytes handed in and 1 for the data unwrapped from a one-frame chunk. A chunk
// found at depth 1 is refused, which bounds the recursion to one step.
ExtractedConfig ConfigExtractor::extractFromQrBytes(const QByteArray &data, int depth) const
{
    if (data.size() > m_limits.maxInputBytes)
        return failure(ErrorCode::ImportInvalidConfigError);

    // fromUtf8 replaces invalid sequences instead of failing, so binary payloads can go through
    // the classification too.
    const QString text = QString::fromUtf8(data);
    if (checkConfigFormat(text) != ConfigFormat::Invalid)
        return extractFromData(text, QString());

    // A code of an exported series that holds the whole data in one frame.
    if (const std::optional<QrChunk> chunk = QrChunkSeries::parseChunk(data)) {
        // A frame of a longer series, say one with count 3, holds only part of the data and is
        // refused; whole series come in through extractFromQrSeries.
        if (chunk->count != 1 || depth > 0)
            return failure(ErrorCode::ImportInvalidConfigError);
        return extractFromQrBytes(chunk->data, depth + 1);
    }

    const QJsonObject plain = parseOutsideObject(data, m_limits);
    if (!plain.isEmpty())
        return checkQrRecord(plain);

    const PayloadLimits decodeLimits = decodedDocumentLimits(m_limits);
    const UncompressedPayload inflated = uncompressPayload(data, decodeLimits);
    // TooLarge ends the attempt here; with any other status but Inflated the bytes are tried as a
    // key.
    if (inflated.status == UncompressedPayload::Status::TooLarge)
        return failure(ErrorCode::ImportInvalidConfigError);
    if (inflated.status == UncompressedPayload::Status::Inflated)
        return checkQrRecord(parseOutsideObject(inflated.bytes, m_limits));

    const DecodedVpnKey decoded = decodeVpnKeyBytes(data, decodeLimits);
    if (decoded.tooLarge || decoded.payload.isEmpty())
        return failure(ErrorCode::ImportInvalidConfigError);
    return checkQrRecord(parseOutsideObject(decoded.payload, m_limits));
}

ExtractedConfig ConfigExtractor::extractFromQrSeries(const QrChunkSeries &series) const
{
    if (!series.isComplete())
        return failure(ErrorCode::ImportInvalidConfigError);
    return extractFromQr(series.data());
}

} // namespace corvel
