#pragma once

#include "tools/owned-tap/guid.h"
#include "tools/owned-tap/widetext.h"

#include <functional>
#include <vector>

namespace corvel::platform {
class RegistryStore;
}

namespace corvel::ownedtap {

enum class OwnerPhase { None = 0, Preparing = 1, Owned = 2 };

// The durable proof that the system owns one TAP adapter.
struct OwnerRecord
{
    OwnerPhase phase = OwnerPhase::None;
    WideText identity;
    WideText leaseId;
    WideText instanceId;
    WideText adapterGuid;
    std::vector<WideText> priorInstanceIds;
};

inline constexpr char16_t ownerIdentity[] = u"ky.windows.owned-openvpn-tap.v1";
inline constexpr char ownerKey[] = "SOFTWARE\\KestrelYard\\OpenVpnUdpAdapter";
inline constexpr char ownerValue[] = "Record";
inline constexpr char ownerKeySecurity[] = "D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;BU)";
inline constexpr std::size_t maxPriorInstanceIds = 4096;
inline constexpr std::size_t maxOwnerRecordBytes = 1048576;

bool isValidOwnerRecord(const OwnerRecord &record);
OwnerRecord readOwnerRecord(platform::RegistryStore &registry);
void writeOwnerRecord(platform::RegistryStore &registry, const OwnerRecord &record);
void clearOwnerRecord(platform::RegistryStore &registry);
// The stored form of a record: UTF-16LE strings, each with its NUL, then one more NUL.
std::vector<std::uint8_t> ownerRecordBytes(const OwnerRecord &record);

using GuidSource = std::function<std::optional<GuidBytes>()>;
WideText newLeaseId(const GuidSource &generate = systemRandomGuid);

bool priorInstanceIdsContain(const OwnerRecord &record, std::u16string_view instanceId);

} // namespace corvel::ownedtap
