/*
 * Stores the owner record as lines of text and turns them back into a record under strict checks.
 * The fields have a fixed order: identity, phase, lease, link name, adapter GUID, then one line
 * for each prior link name. When there is no record file, reading falls back to an earlier
 * install's record, which passes the same field checks, is written to the file and is then removed
 * from its old place. Bad content is raised as a stage word, so a caller gets either a checked
 * record or, where none exists, an empty one of phase None.
 */
#include "tools/owned-tap/ownerrecord.h"

#include "platform/recordfile/recordfile.h"
#include "tools/owned-tap/stageerror.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace corvel::ownedtap {

namespace {
// Stands for a link name or GUID that is not set yet, because an empty line is refused both on
// writing and on reading.
constexpr char16_t placeholder[] = u"-";
constexpr char16_t preparingWord[] = u"PREPARING";
constexpr char16_t ownedWord[] = u"OWNED";
constexpr char recordFileName[] = "owned-tap-owner";
// The earlier install's store: one folder per key, one file per value (its
// name the value name in hex), holding the type (4 bytes, little-endian) and
// then the UTF-16LE strings of a list, each ended by a NUL, one more NUL last.
constexpr char earlierRecordFile[] = "registry/SOFTWARE/KestrelYard/OpenVpnUdpAdapter/v5265636f7264.value";
constexpr char earlierKeySecurityFile[] = ".security";
constexpr std::uint32_t earlierListType = 7;

WideText orPlaceholder(const WideText &text)
{
    return text.empty() ? WideText(placeholder) : text;
}

WideText withoutPlaceholder(const WideText &text)
{
    return text == placeholder ? WideText() : text;
}

// UTF-8 of the UTF-16 units, one at a time: the texts are link names and
// words of the tool's own, stored and read back by this file alone.
std::string utf8Of(std::u16string_view text)
{
    std::string out;
    // The two halves of a surrogate pair are encoded apart, three bytes each, and unitsOf gives
    // the same two units back. The unit 0x20ac becomes 0xe2 0x82 0xac.
    for (const char16_t unit : text) {
        if (unit < 0x80) {
            out.push_back(char(unit));
        } else if (unit < 0x800) {
            out.push_back(char(0xc0 | (unit >> 6)));
            out.push_back(char(0x80 | (unit & 0x3f)));
        } else {
            out.push_back(char(0xe0 | (unit >> 12)));
            out.push_back(char(0x80 | ((unit >> 6) & 0x3f)));
            out.push_back(char(0x80 | (unit & 0x3f)));
        }
    }
    return out;
}

// Nothing for bytes that utf8Of does not make (overlong forms included): one
// record has one text.
std::optional<WideText> unitsOf(std::string_view text)
{
    WideText out;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = std::uint8_t(text[at]);
        // The lead byte tells the length: one below 0x80, two for 110xxxxx, three for 1110xxxx. A
        // continuation byte in lead position or a four-byte lead gives 0 and refuses the whole
        // text.
        const std::size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : 0;
        if (length == 0 || at + length > text.size())
            return std::nullopt;
        char16_t unit = length == 1 ? lead : length == 2 ? (lead & 0x1f) : (lead & 0x0f);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = std::uint8_t(text[at + i]);
            if ((next & 0xc0) != 0x80)
                return std::nullopt;
            unit = char16_t((unit << 6) | (next & 0x3f));
        }
        // The bytes 0xc1 0x81 would decode to 0x41, which utf8Of writes as the single byte 0x41,
        // so the longer form is refused.
        if ((length == 2 && unit < 0x80) || (length == 3 && unit < 0x800))
            return std::nullopt;
        out.push_back(unit);
        at += length;
    }
    return out;
}

// The order here must match the indexes in recordOf. The prior names come last because their
// number varies.
std::vector<WideText> fieldsOf(const OwnerRecord &record)
{
    std::vector<WideText> fields = {record.identity, record.phase == OwnerPhase::Owned ? ownedWord : preparingWord,
                                    record.leaseId, orPlaceholder(record.linkName),
                                    orPlaceholder(record.adapterGuid)};
    fields.insert(fields.end(), record.priorLinkNames.begin(), record.priorLinkNames.end());
    return fields;
}

// Both stores end here: the lines of the record file and the string list of the earlier install.
// Five fields are the least, and exactly five means that there were no prior links. An unknown
// phase word raises instead of passing as None.
OwnerRecord recordOf(const std::vector<WideText> &fields)
{
    if (fields.size() < 5)
        raiseStage("owner-record-fields");
    OwnerRecord record;
    record.identity = fields[0];
    if (fields[1] == preparingWord)
        record.phase = OwnerPhase::Preparing;
    else if (fields[1] == ownedWord)
        record.phase = OwnerPhase::Owned;
    else
        raiseStage("owner-record-phase");
    record.leaseId = fields[2];
    record.linkName = withoutPlaceholder(fields[3]);
    record.adapterGuid = withoutPlaceholder(fields[4]);
    record.priorLinkNames.assign(fields.begin() + 5, fields.end());
    // This stage word also covers a malformed lease and too many prior links, not just a foreign
    // identity.
    if (!isValidOwnerRecord(record))
        raiseStage("owner-record-identity");
    return record;
}

OwnerRecord parseRecordText(const std::string &text)
{
    // A text cut off inside its last line is refused here. The check also means that the find
    // below always meets a line end, so end is never npos.
    if (text.empty() || text.back() != '\n')
        raiseStage("owner-record-format");
    std::vector<WideText> fields;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::optional<WideText> field = unitsOf(std::string_view(text).substr(start, end - start));
        if (!field || field->empty() || field->find(u'\0') != WideText::npos)
            raiseStage("owner-record-format");
        fields.push_back(*field);
        start = end + 1;
    }
    return recordOf(fields);
}

// The earlier install's record, if it left one.
std::optional<OwnerRecord> readEarlierRecord(const std::filesystem::path &path)
{
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    // The 4 extra bytes are the type that stands before the text.
    if (error || size > maxOwnerRecordBytes + 4)
        raiseStage("earlier-owner-record");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        raiseStage("earlier-owner-record");
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A count that differs from the size asked before means that the file changed or was not read
    // whole. The least of 8 bytes is the type and two UTF-16 units.
    if (bytes.size() != size || bytes.size() < 8)
        raiseStage("earlier-owner-record");
    // The bytes 07 00 00 00 give 7. The last byte is widened before its shift, since as an int it
    // could run into the sign bit.
    const std::uint32_t type = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    if (type != earlierListType)
        raiseStage("earlier-owner-record");
    // The added NULs end the list even where the file lacks its own; splitMultiString stops at the
    // first empty string, so extra ones do no harm.
    WideText characters = fromUtf16Bytes(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end()));
    characters.append(2, u'\0');
    return recordOf(splitMultiString(characters));
}

// The earlier record's value and key go once the file holds the record.
void removeEarlierRecord(const std::filesystem::path &path)
{
    std::error_code error;
    // A file that is not there is no error for remove, so a key without a security file passes
    // too.
    std::filesystem::remove(path, error);
    if (!error)
        std::filesystem::remove(path.parent_path() / earlierKeySecurityFile, error);
    if (error)
        raiseStage("move-owner-record", platform::Failure::system("unlink", error.value()));
    // A key that still holds other values stays.
    std::filesystem::remove(path.parent_path(), error);
}

} // namespace

std::filesystem::path ownerRecordPath(const std::filesystem::path &stateFolder)
{
    return stateFolder / recordFileName;
}

std::filesystem::path earlierOwnerRecordPath(const std::filesystem::path &stateFolder)
{
    return stateFolder / earlierRecordFile;
}

std::filesystem::path defaultStateFolder()
{
    return "/var/lib/kestrelyard";
}

// Looks at the identity, the lease and the number of prior links. Callers that depend on the phase
// or on an unset link name, as createOwnedLink does, have to test those themselves.
bool isValidOwnerRecord(const OwnerRecord &record)
{
    return record.identity == ownerIdentity && isLowerHex32(record.leaseId)
           && record.priorLinkNames.size() <= maxPriorLinkNames;
}

std::string ownerRecordText(const OwnerRecord &record)
{
    std::string text;
    for (const auto &field : fieldsOf(record))
        text += utf8Of(field) + '\n';
    return text;
}

OwnerRecord readOwnerRecord(const OwnerRecordStore &store)
{
    const platform::Result<std::optional<std::string>> stored = store.file.read(maxOwnerRecordBytes);
    if (!stored) {
        // EFBIG is the error for a file that is too large, so it is reported as a bad record and
        // not as a failed read.
        if (stored.failure().is(EFBIG))
            raiseStage("owner-record-format", stored.failure());
        raiseStage("read-owner-record", stored.failure());
    }
    if (*stored)
        return parseRecordText(**stored);
    const std::optional<OwnerRecord> earlier = readEarlierRecord(store.earlierRecord);
    if (!earlier)
        return {};
    // The write has to come before the removal: if it raises, the earlier record is still there,
    // and if the run stops between the two, the next read finds the record in the file.
    writeOwnerRecord(store, *earlier);
    removeEarlierRecord(store.earlierRecord);
    return *earlier;
}

void writeOwnerRecord(const OwnerRecordStore &store, const OwnerRecord &record)
{
    if (!isValidOwnerRecord(record))
        raiseStage("write-owner-identity");
    // A field is one line: an empty field or one with a line break would read back as another record.
    for (const auto &field : fieldsOf(record)) {
        // The length 2 is given because the set itself holds a NUL, at which the literal would
        // otherwise end.
        if (field.empty() || field.find_first_of(u"\n\0", 0, 2) != WideText::npos)
            raiseStage("write-owner-identity");
    }
    if (const platform::Status replaced = store.file.replace(ownerRecordText(record)); !replaced)
        raiseStage("flush-owner-record", replaced.failure());
}

void clearOwnerRecord(const OwnerRecordStore &store)
{
    if (const platform::Status removed = store.file.remove(); !removed)
        raiseStage("clear-owner-record", removed.failure());
}

// Keeps just the hex digits of the braced GUID text and lowers them, so that a group "-0A1B-" adds
// "0a1b". An empty generator and one that yields no GUID both raise "owner-nonce".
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
    // A lease of any other form would be refused by isValidOwnerRecord when the record is written.
    if (!isLowerHex32(leaseId))
        raiseStage("nonce-format");
    return leaseId;
}

bool priorLinkNamesContain(const OwnerRecord &record, std::u16string_view linkName)
{
    // Link names tell case apart.
    return std::find(record.priorLinkNames.begin(), record.priorLinkNames.end(), linkName)
           != record.priorLinkNames.end();
}

} // namespace corvel::ownedtap
