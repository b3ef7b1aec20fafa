#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include "common/core/containers.h"
#include "common/model/servercredentials.h"

namespace corvel {

struct ApiV2ServerConfig;
struct LegacyApiV1ServerConfig;
struct SelfHostedServerConfig;
struct NativeServerConfig;
struct ThirdPartyServerConfig;

// What the server list, the home screen and the server pages show of one
// server; built from a record by the builder of its kind.
struct ServerDescription
{
    QString serverId; // set by the caller after building
    QString name;
    QString baseDescription;
    QString hostName;
    int apiVersion = 0; // 2 backend, 1 legacy backend, 0 otherwise
    ServerCredentials credentials;
    bool hasWriteAccess = false;
    DockerContainer defaultContainer = DockerContainer::None;
    bool hasInstalledContainers = false;
    bool hasCountryFlag = false;
    bool isServerFromGatewayApi = false;
    bool isPremium = false;
    bool isCountrySelectionAvailable = false;
    QJsonArray availableCountries;
    QString serverCountryCode;
    QString serverCountryCodeL10n;
    bool isAdVisible = false;
    QString adHeader;
    QString adDescription;
    QString adEndpoint;
    bool isRenewalAvailable = false;
    bool isSubscriptionExpired = false;
    bool isSubscriptionExpiringSoon = false; // within 30 days
    QString collapsedDescription;
    QString expandedDescription;

    friend bool operator==(const ServerDescription &, const ServerDescription &) = default;
};

// The window on which a backend subscription counts as expiring soon.
inline constexpr int kSubscriptionExpiringSoonDays = 30;
inline constexpr char kFamilyResolverPrefix[] = "Corvel DNS | ";

// One builder per record kind. useFamilyResolver asks for the product's DNS
// container as resolver; the backend kinds ignore it.
ServerDescription buildServerDescription(const ApiV2ServerConfig &record, bool useFamilyResolver,
                                         const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());
// The first moment after nowUtc at which the backend record's description
// reads differently (its subscription turns expiring soon, then expired);
// invalid when it never will.
QDateTime nextSubscriptionFlagsChange(const ApiV2ServerConfig &record,
                                      const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());
ServerDescription buildServerDescription(const LegacyApiV1ServerConfig &record, bool useFamilyResolver);
ServerDescription buildServerDescription(const SelfHostedServerConfig &record, bool useFamilyResolver);
ServerDescription buildServerDescription(const ThirdPartyServerConfig &record, bool useFamilyResolver);
ServerDescription buildServerDescription(const NativeServerConfig &record, bool useFamilyResolver);

} // namespace corvel

Q_DECLARE_METATYPE(corvel::ServerDescription)
