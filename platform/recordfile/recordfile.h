#pragma once

#include "platform/faults/result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvel::platform {

// One small file of a root-owned state folder, always replaced whole: a
// crash leaves the old contents or the new, never a torn file.
class RecordFile
{
public:
    virtual ~RecordFile() = default;

    // Nothing when there is no file; EFBIG when it holds more than maxBytes.
    virtual Result<std::optional<std::string>> read(std::size_t maxBytes) = 0;
    // The folder is made when missing; the file, and a folder made, are
    // their owner's alone to read and write.
    virtual Status replace(std::string_view contents) = 0;
    // No file afterwards; none before is no failure.
    virtual Status remove() = 0;
};

class DiskRecordFile : public RecordFile
{
public:
    explicit DiskRecordFile(std::filesystem::path path);

    const std::filesystem::path &path() const { return m_path; }

    Result<std::optional<std::string>> read(std::size_t maxBytes) override;
    Status replace(std::string_view contents) override;
    Status remove() override;

private:
    std::filesystem::path m_path;
};

} // namespace corvel::platform
