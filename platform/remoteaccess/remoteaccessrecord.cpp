/*
 * Converts a phone-book entry to a variant map and back. Both directions walk one table of numeric
 * fields and handle the two strings separately, so the key names must agree between them. Reading
 * is strict: a missing, extra or wrongly typed item rejects the whole map.
 */
#include "platform/remoteaccess/remoteaccessrecord.h"

#include <array>

namespace corvel::platform {

namespace {

constexpr int kMaxDeviceType = 16;

struct NumberField
{
    const char *name;
    std::uint32_t RemoteAccessEntry::*member;
};

// A new numeric field needs a row here and a larger array size; the count check when reading
// follows from that size.
constexpr std::array<NumberField, 9> kNumbers { {
    { "size", &RemoteAccessEntry::size },
    { "type", &RemoteAccessEntry::type },
    { "redialCount", &RemoteAccessEntry::redialCount },
    { "redialPause", &RemoteAccessEntry::redialPause },
    { "netProtocols", &RemoteAccessEntry::netProtocols },
    { "encryptionType", &RemoteAccessEntry::encryptionType },
    { "options", &RemoteAccessEntry::options },
    { "options2", &RemoteAccessEntry::options2 },
    { "vpnStrategy", &RemoteAccessEntry::vpnStrategy },
} };

} // namespace

QVariantMap remoteAccessEntryToMap(const RemoteAccessEntry &entry)
{
    QVariantMap map;
    for (const NumberField &field : kNumbers)
        map.insert(QLatin1String(field.name), QVariant::fromValue<quint32>(entry.*field.member));
    map.insert(QStringLiteral("localPhoneNumber"), entry.localPhoneNumber);
    map.insert(QStringLiteral("deviceType"), entry.deviceType);
    return map;
}

std::optional<RemoteAccessEntry> remoteAccessEntryFromMap(const QVariantMap &map)
{
    // Nine numbers and two strings make 11 entries. As the lookups below need those 11 names, an
    // equal count rules out unknown keys.
    if (map.size() != qsizetype(kNumbers.size()) + 2)
        return std::nullopt;
    RemoteAccessEntry entry;
    for (const NumberField &field : kNumbers) {
        const QVariant value = map.value(QLatin1String(field.name));
        // A missing key gives an invalid QVariant and fails here too. The type must match exactly,
        // so a signed int is refused, not converted.
        if (value.metaType() != QMetaType::fromType<quint32>())
            return std::nullopt;
        entry.*field.member = value.value<quint32>();
    }
    const QVariant phoneNumber = map.value(QStringLiteral("localPhoneNumber"));
    const QVariant deviceType = map.value(QStringLiteral("deviceType"));
    if (phoneNumber.metaType() != QMetaType::fromType<QString>()
        || deviceType.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    entry.localPhoneNumber = phoneNumber.toString();
    entry.deviceType = deviceType.toString();
    // Lengths count UTF-16 units: a server name of 128 passes, 129 is refused.
    if (entry.localPhoneNumber.size() > RemoteAccessEntry::kMaxPhoneNumberLength
        || entry.deviceType.size() > kMaxDeviceType)
        return std::nullopt;
    return entry;
}

} // namespace corvel::platform
