// The owned adapter tool's owner record file, as a run of the tool reads it:
// any bytes give a record or a stage error, never a crash or a hang.
#include <QByteArray>

#include <string>

#include "fuzzsupport.h"
#include "platform/recordfile/recordfile.h"
#include "tools/owned-tap/ownerrecord.h"
#include "tools/owned-tap/stageerror.h"

namespace {

// The file's bytes, held in memory.
class BytesRecordFile : public corvel::platform::RecordFile
{
public:
    explicit BytesRecordFile(std::string bytes) : m_bytes(std::move(bytes)) {}

    corvel::platform::Result<std::optional<std::string>> read(std::size_t maxBytes) override
    {
        if (m_bytes.size() > maxBytes)
            return corvel::platform::Failure::system("read", EFBIG);
        return std::optional<std::string>(m_bytes);
    }
    corvel::platform::Status replace(std::string_view contents) override
    {
        m_bytes = contents;
        return {};
    }
    corvel::platform::Status remove() override { return {}; }

private:
    std::string m_bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = kyfuzz::bytes(data, size);
    BytesRecordFile file(bytes.toStdString());
    const corvel::ownedtap::OwnerRecordStore store { file, {} };
    try {
        const corvel::ownedtap::OwnerRecord record = corvel::ownedtap::readOwnerRecord(store);
        // What was read writes back as the same text.
        if (record.phase != corvel::ownedtap::OwnerPhase::None
            && corvel::ownedtap::ownerRecordText(record) != bytes.toStdString())
            __builtin_trap();
    } catch (const corvel::ownedtap::StageError &) {
    }
    return 0;
}
