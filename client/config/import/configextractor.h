#pragma once

#include "client/config/import/extractedconfig.h"
#include "common/vpnkey/payloadlimits.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace corvel {

class QrChunkSeries;

// Recognises what a user brings (a key, a share link, a native file, a
// server record, a QR payload) and turns it into a server record without
// storing anything.
class ConfigExtractor
{
public:
    // nextServerName names records whose input carries no name.
    explicit ConfigExtractor(std::function<QString()> nextServerName, const PayloadLimits &limits = {});

    // Pasted text, file content, link or key. Leaves the import diagnostics.
    ExtractedConfig extractFromData(const QString &data, const QString &configFileName) const;

    // The decoded payload of one QR code.
    ExtractedConfig extractFromQr(const QByteArray &data) const;

    // The data of a whole QR series; an incomplete series is refused.
    ExtractedConfig extractFromQrSeries(const QrChunkSeries &series) const;

private:
    ExtractedConfig extractWithinAttempt(const QString &input, const QString &configFileName) const;
    ExtractedConfig extractFromQrBytes(const QByteArray &data, int depth) const;
    ExtractedConfig extractSystemRecordText(const QString &text, const QString &rawInput) const;

    std::function<QString()> m_nextServerName;
    PayloadLimits m_limits;
};

} // namespace corvel
