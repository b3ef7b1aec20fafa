#pragma once

#include "tools/owned-tap/guid.h"
#include "tools/owned-tap/widetext.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvel::platform {
class RecordFile;
}

namespace corvel::ownedtap {

enum class OwnerPhase { None = 0, Preparing = 1, Owned = 2 };

// The durable proof that the system owns one TUN link: the link's name once
// it is chosen, and the names of the links there were before.
struct OwnerRecord
{
    OwnerPhase phase = OwnerPhase::None;
    WideText identity;
    WideText leaseId;
    WideText linkName;
    WideText adapterGuid;
    std::vector<WideText> priorLinkNames;
};

inline constexpr char16_t ownerIdentity[] = u"ky.windows.owned-openvpn-tap.v1";
inline constexpr std::size_t maxPriorLinkNames = 4096;
inline constexpr std::size_t maxOwnerRecordBytes = 1048576;

// Where the record lives: a plain file of the service's state folder, and
// where an earlier install kept it (its registry store's value file), read
// once and moved into the file.
struct OwnerRecordStore
{
    platform::RecordFile &file;
    std::filesystem::path earlierRecord;
};

// The record file and the earlier record under a state folder.
std::filesystem::path ownerRecordPath(const std::filesystem::path &stateFolder);
std::filesystem::path earlierOwnerRecordPath(const std::filesystem::path &stateFolder);
// The service's state folder.
std::filesystem::path defaultStateFolder();

bool isValidOwnerRecord(const OwnerRecord &record);
OwnerRecord readOwnerRecord(const OwnerRecordStore &store);
void writeOwnerRecord(const OwnerRecordStore &store, const OwnerRecord &record);
void clearOwnerRecord(const OwnerRecordStore &store);
// The stored form of a record: one line per field, UTF-8, each line ended.
std::string ownerRecordText(const OwnerRecord &record);

using GuidSource = std::function<std::optional<GuidBytes>()>;
WideText newLeaseId(const GuidSource &generate = systemRandomGuid);

bool priorLinkNamesContain(const OwnerRecord &record, std::u16string_view linkName);

} // namespace corvel::ownedtap
