#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include "common/core/errorcode.h"

namespace corvel {

// What an export hands back to the export page.
struct ExportedConfig
{
    ErrorCode errorCode = ErrorCode::NoError;
    QString config;       // the vpn:// key or the native configuration text
    QString nativeConfig; // the VLESS share link of an Xray export
    QStringList qrCodes;  // SVG data URIs
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::ExportedConfig)
