#pragma once

#include "tests/doubles/platform/faults/failureschedule.h"
#include "platform/recordfile/recordfile.h"

namespace corvel::platform {

// The record file on disk, whose "read", "replace" and "remove" fail as the
// schedule says, with its number as the errno; nothing is touched then.
class ScheduledRecordFile : public RecordFile
{
public:
    explicit ScheduledRecordFile(std::filesystem::path path);

    FailureSchedule &failures() { return m_failures; }
    const std::filesystem::path &path() const { return m_file.path(); }

    Result<std::optional<std::string>> read(std::size_t maxBytes) override;
    Status replace(std::string_view contents) override;
    Status remove() override;

private:
    DiskRecordFile m_file;
    FailureSchedule m_failures;
};

} // namespace corvel::platform
