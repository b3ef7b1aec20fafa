#pragma once

#include <QJsonObject>
#include <QMetaType>

namespace corvel {

// The kind of a stored server record. The gaps 4, 6 and 7 do not exist.
enum class ServerConfigType {
    LegacyApiV1Other = 0,      // retired backend form; accepted, never classified
    ApiV2Free = 1,             // backend, service type "corvel-free"
    LegacyApiV1 = 2,           // retired backend form ("config_version" 1)
    ApiV2Premium = 3,          // backend, service type "corvel-premium"
    ApiV2ExternalPremium = 5,  // backend, service type "external-premium"
    SelfHosted = 8,            // usable SSH credentials
    Native = 9,                // no usable SSH credentials
    ThirdParty = 10,           // another provider's client configuration
    Invalid = 11               // no record; never classified
};

// The one classifier of server records (without "storageServerId"); every
// JSON object gets a kind, an empty one is Native.
ServerConfigType getConfigType(const QJsonObject &record);

bool isApiV2ConfigType(ServerConfigType type);
bool isLegacyApiConfigType(ServerConfigType type);
// "config_version" is 1 or 2.
bool isApiConfig(const QJsonObject &record);

} // namespace corvel

Q_DECLARE_METATYPE(corvel::ServerConfigType)
