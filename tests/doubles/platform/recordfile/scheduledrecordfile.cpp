/*
 * Asks the failure schedule before each disk operation: a nonzero answer is returned as the
 * failure, and zero passes the call on to the file.
 */
#include "tests/doubles/platform/recordfile/scheduledrecordfile.h"

namespace corvel::platform {

ScheduledRecordFile::ScheduledRecordFile(std::filesystem::path path)
    : m_file(std::move(path))
{
}

Result<std::optional<std::string>> ScheduledRecordFile::read(std::size_t maxBytes)
{
    if (const auto error = m_failures.next("read"))
        return Failure::system("read", int(error));
    return m_file.read(maxBytes);
}

Status ScheduledRecordFile::replace(std::string_view contents)
{
    // Scheduled as "replace" but reported as "rename", so tests plan by one name and see the
    // other.
    if (const auto error = m_failures.next("replace"))
        return Failure::system("rename", int(error));
    return m_file.replace(contents);
}

Status ScheduledRecordFile::remove()
{
    if (const auto error = m_failures.next("remove"))
        return Failure::system("unlink", int(error));
    return m_file.remove();
}

} // namespace corvel::platform
