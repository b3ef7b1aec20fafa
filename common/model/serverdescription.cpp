/*
 * Turns typed server records into the texts and flags that the user interface shows. Each builder
 * starts from describeCommon, which relies on the display name the record's reader has already
 * computed, and then adds what its kind needs. The backend kinds show one base description both
 * collapsed and expanded, while the other kinds compose theirs through setDescriptions.
 * nextSubscriptionFlagsChange shares its subscription test with the backend builder, so a caller
 * can tell when the passing of time makes a built description stale.
 */
#include "common/model/serverdescription.h"

#include "common/core/containerprops.h"
#include "common/model/apiv2serverconfig.h"
#include "common/model/legacyapiv1serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/subscriptiondates.h"
#include "common/model/thirdpartyserverconfig.h"

namespace corvel {

namespace {

constexpr int kSshPort = 22;

// SSXray counts whatever service ContainerProps reports for it; a server that runs only other
// non-VPN services yields false.
bool hasInstalledContainers(const ServerConfig &record)
{
    for (auto it = record.containers.cbegin(); it != record.containers.cend(); ++it) {
        if (ContainerProps::containerService(it.key()) == ServiceType::Vpn || it.key() == DockerContainer::SSXray)
            return true;
    }
    return false;
}

ServerDescription describeCommon(const ServerConfig &record)
{
    ServerDescription description;
    description.name = record.displayName;
    description.hostName = record.hostName;
    description.defaultContainer = record.defaultContainer;
    description.hasInstalledContainers = hasInstalledContainers(record);
    return description;
}

QString familyResolverPrefix(bool shown)
{
    return shown ? QString::fromLatin1(kFamilyResolverPrefix) : QString();
}

// The record names the family resolver as its own "dns1".
bool usesFamilyResolver(const ServerConfig &record)
{
    return record.dns1 == QLatin1String(kFamilyResolverAddress);
}

// "<container name><version suffix> | " of the default container.
QString protocolLabel(const ServerConfig &record)
{
    const DockerContainer container = record.defaultContainer;
    QString name = ContainerProps::containerHumanNames().value(container);
    QString versionSuffix;
    const ContainerConfig config = record.containerConfig(container);
    // containerConfig gives a default configuration for a missing container, so hasContainer keeps
    // the label from describing a configuration the server does not have.
    if (ContainerProps::isCwgContainer(container) && record.hasContainer(container)) {
        if (const CwgProtocolConfig *cwg = config.getCwgProtocolConfig()) {
            QString version = cwg->inferredClientVersion();
            // The client part is asked first; the server part decides only when the client part
            // yields no version.
            if (version.isEmpty())
                version = cwg->inferredServerVersion();
            versionSuffix = cwgLabelForVersion(version);
            // Replaces the name from the table but keeps the version suffix. Third-party
            // configurations keep the table's name.
            if (container == DockerContainer::Cwg && !cwg->serverConfig.isThirdPartyConfig)
                name = QStringLiteral("CorvelWG Legacy");
        }
    }
    return name + versionSuffix + QStringLiteral(" | ");
}

// Self-hosted, imported and native records share the two descriptions.
void setDescriptions(ServerDescription &description, const ServerConfig &record, const QString &baseDescription)
{
    description.baseDescription = baseDescription;
    // The prefix and the label bring their own separators. With the prefix "Corvel DNS | ", a
    // container named X without a suffix and host h, the expanded text is "Corvel DNS | h" and the
    // collapsed one "Corvel DNS | X | h".
    description.expandedDescription = baseDescription + record.hostName;
    description.collapsedDescription = baseDescription + protocolLabel(record) + record.hostName;
}

// Store purchases are renewed by the store, not from here; a subscription
// the server ended has no date that matters.
bool hasDatedSubscription(const ApiConfig &api)
{
    return !api.isInAppPurchase && !api.subscriptionExpiredByServer && !api.subscriptionEndDate.isEmpty();
}

} // namespace

ServerDescription buildServerDescription(const ApiV2ServerConfig &record, bool, const QDateTime &nowUtc)
{
    ServerDescription description = describeCommon(record);
    const ApiConfig &api = record.apiConfig;
    description.apiVersion = 2;
    description.hasCountryFlag = true;
    description.isServerFromGatewayApi = true;
    description.isPremium = record.isCorvelPremium() || record.isExternalPremium();
    // The country code, not the country name, decides which text is used.
    description.baseDescription = api.serverCountryCode.isEmpty() ? record.description : api.serverCountryName;
    description.isCountrySelectionAvailable = !api.availableCountries.isEmpty();
    description.availableCountries = api.availableCountries;
    description.serverCountryCode = api.serverCountryCode;
    description.serverCountryCodeL10n = api.serverCountryCodeL10n;
    description.isAdVisible = api.serviceInfo.isAdVisible;
    description.adHeader = api.serviceInfo.adHeader;
    description.adDescription = api.serviceInfo.adDescription;
    description.adEndpoint = api.serviceInfo.adEndpoint;
    description.isRenewalAvailable = api.serviceInfo.isRenewalAvailable;

    // The server's word wins over the date: such a record is expired even if its end date lies
    // ahead, and it is not also expiring soon. A store purchase takes neither branch, so both
    // flags stay false.
    if (api.subscriptionExpiredByServer && !api.isInAppPurchase) {
        description.isSubscriptionExpired = true;
    } else if (hasDatedSubscription(api)) {
        // Both tests get the same nowUtc, so the two flags are never true together: an end equal
        // to now is expired, a later one at most 30 days ahead is expiring soon.
        description.isSubscriptionExpired = isSubscriptionExpired(api.subscriptionEndDate, nowUtc);
        description.isSubscriptionExpiringSoon =
            isSubscriptionExpiringSoon(api.subscriptionEndDate, kSubscriptionExpiringSoonDays, nowUtc);
    }

    description.collapsedDescription = description.baseDescription;
    description.expandedDescription = description.baseDescription;
    return description;
}

QDateTime nextSubscriptionFlagsChange(const ApiV2ServerConfig &record, const QDateTime &nowUtc)
{
    if (!hasDatedSubscription(record.apiConfig))
        return {};
    const QDateTime end = parseGatewayDateTime(record.apiConfig.subscriptionEndDate);
    // The flags stay false for a date that cannot be parsed, so there is no change to wait for.
    if (!end.isValid())
        return {};
    // For an end on 31 March at 12:00 the window opens on 1 March at 12:00. At exactly that moment
    // the flag is already set, because the 30-day bound is inclusive, so the strict comparison
    // below moves on to the end date.
    const QDateTime soon = end.addDays(-kSubscriptionExpiringSoonDays);
    if (nowUtc < soon)
        return soon;
    // At the end itself the subscription already counts as expired, and after that nothing changes
    // with time.
    if (nowUtc < end)
        return end;
    return {};
}

ServerDescription buildServerDescription(const LegacyApiV1ServerConfig &record, bool)
{
    ServerDescription description = describeCommon(record);
    description.apiVersion = 1;
    description.baseDescription = record.description;
    description.collapsedDescription = description.baseDescription;
    description.expandedDescription = description.baseDescription;
    return description;
}

ServerDescription buildServerDescription(const SelfHostedServerConfig &record, bool useFamilyResolver)
{
    ServerDescription description = describeCommon(record);
    description.credentials = record.credentials();
    // The reader leaves 0 for a record without a port; the description then shows the standard SSH
    // port.
    if (description.credentials.port <= 0)
        description.credentials.port = kSshPort;
    // Unlike hasCredentials, this leaves out the port, since 22 has just stood in for a missing
    // one.
    description.hasWriteAccess = !record.userName.isEmpty() && !record.password.isEmpty();
    // With a login, the prefix follows the caller's choice and the presence of the DNS container;
    // without one, only the record's own "dns1" tells which resolver is used.
    const bool prefixed = description.hasWriteAccess ? useFamilyResolver && record.hasContainer(DockerContainer::Dns)
                                                     : usesFamilyResolver(record);
    setDescriptions(description, record, familyResolverPrefix(prefixed));
    return description;
}

// The resolver argument has no effect here: an imported configuration gets the prefix only when
// its "dns1" is the family resolver's address.
ServerDescription buildServerDescription(const ThirdPartyServerConfig &record, bool)
{
    ServerDescription description = describeCommon(record);
    setDescriptions(description, record, familyResolverPrefix(usesFamilyResolver(record)));
    return description;
}

ServerDescription buildServerDescription(const NativeServerConfig &record, bool)
{
    ServerDescription description = describeCommon(record);
    // User name and secret stay empty, so isValid() is false for these credentials and the host
    // name serves for display.
    description.credentials.hostName = record.hostName;
    setDescriptions(description, record, familyResolverPrefix(usesFamilyResolver(record)));
    return description;
}

} // namespace corvel
