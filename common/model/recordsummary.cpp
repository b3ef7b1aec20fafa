/*
 * Reduces a stored server record to the few members that classification and naming need, and
 * derives both from that summary alone. of() reads the JSON, kind() applies its rules in a fixed
 * order, and displayName() takes the kind as an argument, so a caller classifies first and names
 * second.
 */
#include "common/model/recordsummary.h"

#include "common/model/jsonfields.h"
#include "common/model/selfhostedserverconfig.h"

#include <QJsonArray>

namespace corvel {

namespace {

// The flag sits one level below the container, inside a protocol object. Elements and members of
// another JSON type convert to empty objects and so count as unflagged.
bool holdsThirdPartyContainer(const QJsonObject &record)
{
    const QJsonArray containers = record.value(QLatin1String("containers")).toArray();
    for (const QJsonValue &element : containers) {
        const QJsonObject container = element.toObject();
        for (auto it = container.constBegin(); it != container.constEnd(); ++it) {
            if (it.key() == QLatin1String("container"))
                continue;
            const QJsonValue flag = it.value().toObject().value(QLatin1String("isThirdPartyConfig"));
            if (flag.isBool() && flag.toBool())
                return true;
        }
    }
    return false;
}

// A missing member, a text such as "22" or a fraction such as 22.5 reads as 0.
int number(const QJsonObject &record, jsonfield::Key key)
{
    return record.value(key).toInt(0);
}

} // namespace

RecordSummary RecordSummary::of(const QJsonObject &record)
{
    RecordSummary summary;
    summary.configVersion = number(record, "config_version");
    summary.serviceType =
        record.value(QLatin1String("api_config")).toObject().value(QLatin1String("service_type")).toString();
    summary.thirdPartyContainer = holdsThirdPartyContainer(record);
    summary.userName = jsonfield::text(record, "userName");
    summary.password = jsonfield::text(record, "password");
    summary.port = number(record, "port");
    summary.description = jsonfield::text(record, "description");
    summary.name = jsonfield::text(record, "name");
    summary.hostName = jsonfield::text(record, "hostName");
    summary.crc = number(record, "crc");
    summary.storageServerId = jsonfield::text(record, "storageServerId");
    return summary;
}

ServerConfigType RecordSummary::kind() const
{
    // The version is tested before the content, so a version 1 record stays a backend kind even
    // when it also holds credentials or a third-party container.
    if (configVersion == 1)
        return ServerConfigType::LegacyApiV1;
    if (configVersion == 2) {
        if (serviceType == QLatin1String("corvel-premium"))
            return ServerConfigType::ApiV2Premium;
        if (serviceType == QLatin1String("corvel-free"))
            return ServerConfigType::ApiV2Free;
        if (serviceType == QLatin1String("external-premium"))
            return ServerConfigType::ApiV2ExternalPremium;
    }
    // A version 2 record with an unlisted service type also arrives here and is classified by its
    // content, like a record without a version.
    if (thirdPartyContainer)
        return ServerConfigType::ThirdParty;
    // User name, password and port 22 make the record SelfHosted; the same record with port 0 or
    // no port is Native.
    return SelfHostedServerConfig::hasCredentials(userName, password, port) ? ServerConfigType::SelfHosted
                                                                            : ServerConfigType::Native;
}

QString RecordSummary::displayName(ServerConfigType kind) const
{
    if (isApiV2ConfigType(kind))
        return name.isEmpty() ? description : name;
    if (isLegacyApiConfigType(kind))
        return description;
    switch (kind) {
    case ServerConfigType::SelfHosted:
    case ServerConfigType::Native:
    case ServerConfigType::ThirdParty:
        return description.isEmpty() ? hostName : description;
    // Of the declared kinds only Invalid gets this far; LegacyApiV1Other was answered above.
    default:
        return {};
    }
}

} // namespace corvel
