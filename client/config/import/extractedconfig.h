#pragma once

#include "client/config/import/configformat.h"
#include "common/core/errorcode.h"

#include <QJsonObject>
#include <QString>

namespace corvel {

// The result of recognising one input: a server record to show and later
// import, or the reason there is none.
struct ExtractedConfig
{
    ErrorCode errorCode = ErrorCode::NoError;
    QJsonObject config;
    QString configFileName;
    QString maliciousWarningText;
    ConfigFormat format = ConfigFormat::Invalid;
    bool isNativeWireGuardConfig = false;
};

} // namespace corvel
