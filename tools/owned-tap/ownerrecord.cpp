#include "tools/owned-tap/ownerrecord.h"

#include "platform/registry/registrystore.h"
#include "tools/owned-tap/stageerror.h"

namespace corvel::ownedtap {

using platform::RegistryType;
namespace system_error = platform::system_error;

namespace {
constexpr char16_t placeholder[] = u"-";
constexpr char16_t preparingWord[] = u"PREPARING";
constexpr char16_t ownedWord[] = u"OWNED";

WideText orPlaceholder(const WideText &text)
{
    return text.empty() ? WideText(placeholder) : text;
}

WideText withoutPlaceholder(const WideText &text)
{
    return text == placeholder ? WideText() : text;
}
} // namespace

bool isValidOwnerRecord(const OwnerRecord &record)
{
    return record.identity == ownerIdentity && isLowerHex32(record.leaseId)
           && record.priorInstanceIds.size() <= maxPriorInstanceIds;
}

std::vector<std::uint8_t> ownerRecordBytes(const OwnerRecord &record)
{
    std::vector<WideText> strings = {record.identity,
                                     record.phase == OwnerPhase::Owned ? ownedWord : preparingWord,
                                     record.leaseId, orPlaceholder(record.instanceId),
                                     orPlaceholder(record.adapterGuid)};
    strings.insert(strings.end(), record.priorInstanceIds.begin(), record.priorInstanceIds.end());
    std::vector<std::uint8_t> bytes;
    for (const auto &text : strings) {
        const auto encoded = toUtf16Bytes(text, true);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

OwnerRecord readOwnerRecord(platform::RegistryStore &registry)
{
    if (const auto error = registry.openKey(ownerKey)) {
        if (error == system_error::FileNotFound)
            return {};
        raiseStage("read-owner-key", error);
    }
    RegistryType type = RegistryType::None;
    std::size_t size = 0;
    const auto queried = registry.queryValue(ownerKey, ownerValue, type, size);
    if (queried == system_error::FileNotFound)
        return {};
    if (queried != 0 || type != RegistryType::MultiString || size < 4 || size > maxOwnerRecordBytes)
        raiseStage("owner-record-format", queried);

    // The value may have changed since the query: a grown value no longer
    // fits the buffer sized for it, and the buffer always ends in two NULs.
    std::vector<std::uint8_t> data;
    RegistryType readType = RegistryType::None;
    const auto read = registry.readValue(ownerKey, ownerValue, readType, data);
    if (read != 0 || readType != RegistryType::MultiString || data.size() > size)
        raiseStage("read-owner-record", read);
    WideText characters = fromUtf16Bytes(data);
    characters.resize(size / 2 + 2, u'\0');

    const auto strings = splitMultiString(characters);
    if (strings.size() < 5)
        raiseStage("owner-record-fields");

    OwnerRecord record;
    record.identity = strings[0];
    if (strings[1] == preparingWord)
        record.phase = OwnerPhase::Preparing;
    else if (strings[1] == ownedWord)
        record.phase = OwnerPhase::Owned;
    else
        raiseStage("owner-record-phase");
    record.leaseId = strings[2];
    record.instanceId = withoutPlaceholder(strings[3]);
    record.adapterGuid = withoutPlaceholder(strings[4]);
    record.priorInstanceIds.assign(strings.begin() + 5, strings.end());
    if (!isValidOwnerRecord(record))
        raiseStage("owner-record-identity");
    return record;
}

void writeOwnerRecord(platform::RegistryStore &registry, const OwnerRecord &record)
{
    if (!isValidOwnerRecord(record))
        raiseStage("write-owner-identity");
    if (const auto error = registry.createKey(ownerKey, ownerKeySecurity))
        raiseStage("write-owner-key", error);
    if (const auto error = registry.setValue(ownerKey, ownerValue, RegistryType::MultiString, ownerRecordBytes(record)))
        raiseStage("flush-owner-record", error);
    if (const auto error = registry.flushKey(ownerKey))
        raiseStage("flush-owner-record", error);
}

void clearOwnerRecord(platform::RegistryStore &registry)
{
    if (const auto error = registry.openKey(ownerKey)) {
        if (error == system_error::FileNotFound)
            return;
        raiseStage("clear-owner-key", error);
    }
    const auto deleted = registry.deleteValue(ownerKey, ownerValue);
    const auto flushed = registry.flushKey(ownerKey);
    std::size_t subkeys = 0;
    std::size_t values = 0;
    const auto counted = registry.countEntries(ownerKey, subkeys, values);
    if (deleted != 0 && deleted != system_error::FileNotFound)
        raiseStage("clear-owner-record", deleted);
    if (flushed != 0)
        raiseStage("clear-owner-record", flushed);
    if (counted != 0 || subkeys != 0 || values != 0)
        return;
    if (const auto error = registry.deleteKey(ownerKey))
        raiseStage("clear-empty-owner-key", error);
}

WideText newLeaseId(const GuidSource &generate)
{
    const auto guid = generate ? generate() : std::nullopt;
    if (!guid)
        raiseStage("owner-nonce");
    WideText leaseId;
    for (char16_t c : formatBracedGuid(*guid)) {
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))
            leaseId += lowerCased(std::u16string_view(&c, 1));
    }
    if (!isLowerHex32(leaseId))
        raiseStage("nonce-format");
    return leaseId;
}

bool priorInstanceIdsContain(const OwnerRecord &record, std::u16string_view instanceId)
{
    for (const auto &prior : record.priorInstanceIds) {
        if (equalIgnoringCase(prior, instanceId))
            return true;
    }
    return false;
}

} // namespace corvel::ownedtap
