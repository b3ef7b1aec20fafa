#include "common/model/cwgprotocolconfig.h"

#include <QObject>
#include <QSet>

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

const std::array<jsonfield::TextKey<CwgServerConfig>, 5> kCwgServerKeys = {{
    {"port", &CwgServerConfig::port},
    {"transport_proto", &CwgServerConfig::transportProto},
    {"protocol_version", &CwgServerConfig::protocolVersion},
    {"subnet_address", &CwgServerConfig::subnetAddress},
    {"subnet_cidr", &CwgServerConfig::subnetCidr},
}};

constexpr char kCwgThirdPartyKey[] = "isThirdPartyConfig";

} // namespace

CwgServerConfig CwgServerConfig::fromJson(const QJsonObject &object)
{
    CwgServerConfig config;
    jsonfield::readTexts(config, object, kCwgServerKeys);
    // Reads from the same flat object as the table above, so the two key sets must not overlap;
    // otherwise the later write in toJson could replace the earlier one.
    config.readObfuscation(object);
    config.isThirdPartyConfig = object.value(QLatin1String(kCwgThirdPartyKey)).toBool(false);
    return config;
}

QJsonObject CwgServerConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kCwgServerKeys);
    writeObfuscation(object);
    jsonfield::putTrue(object, kCwgThirdPartyKey, isThirdPartyConfig);
    return object;
}

CwgClientConfig CwgClientConfig::fromJson(const QJsonObject &object)
{
    CwgClientConfig config;
    config.readBase(object);
    config.readObfuscation(object);
    return config;
}

QJsonObject CwgClientConfig::toJson() const
{
    QJsonObject object;
    writeBase(object);
    writeObfuscation(object);
    return object;
}

CwgProtocolConfig CwgProtocolConfig::fromJson(const QJsonObject &object)
{
    // Both parts read the same object: absent or unparsable client text leaves the client part
    // empty without affecting the server part.
    return {CwgServerConfig::fromJson(object), jsonfield::readClientPart<CwgClientConfig>(object)};
}

QJsonObject CwgProtocolConfig::toJson() const
{
    QJsonObject object = serverConfig.toJson();
    jsonfield::writeClientPart(object, clientConfig);
    return object;
}

bool CwgProtocolConfig::hasEqualServerSettings(const CwgProtocolConfig &other) const
{
    return serverConfig.port == other.serverConfig.port
        && serverConfig.subnetAddress == other.serverConfig.subnetAddress
        && serverConfig.hasEqualObfuscation(other.serverConfig);
}

QString CwgProtocolConfig::inferredClientVersion() const
{
    return clientConfig ? clientConfig->inferredVersion() : QString();
}

bool CwgProtocolConfig::isHeadersEqual(const QString &h1, const QString &h2, const QString &h3, const QString &h4)
{
    QSet<QString> seen;
    int counted = 0;
    for (const QString *header : {&h1, &h2, &h3, &h4}) {
        if (header->trimmed().isEmpty())
            continue;
        ++counted;
        seen.insert(*header);
    }
    // The set drops repeats, so "5", "5", "7" and a blank give 3 counted but 2 kept, hence true.
    return seen.size() < counted;
}

// The sums use 64 bits so that a large int cannot overflow. For example, s1 = 0 and s2 = 56 both
// reach 148, hence true.
bool CwgProtocolConfig::isPacketSizeEqual(int s1, int s2, int s3, int s4)
{
    // The init, response, cookie reply and transport packets with their junk.
    const std::array<qint64, 4> sizes = {qint64(s1) + 148, qint64(s2) + 92, qint64(s3) + 64, qint64(s4) + 32};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        for (std::size_t j = i + 1; j < sizes.size(); ++j) {
            if (sizes[i] == sizes[j])
                return true;
        }
    }
    return false;
}

QString cwgLabelForVersion(const QString &version)
{
    if (version == QLatin1String("3.1"))
        return QObject::tr(" (version 3.1)");
    if (version == QLatin1String("2"))
        return QObject::tr(" (version 2)");
    if (version == QLatin1String("1.5"))
        return QObject::tr(" (version 1.5)");
    // An empty version, as inferred when no setting marks a generation, gets no label.
    return {};
}

} // namespace corvel
