#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace corvel::platform {

// Failures a test asks a stand-in to report: operation name plus the 1-based
// occurrence of that operation that fails, with the error code to report.
// Calls are counted from the first planned failure on, so a schedule with
// nothing planned costs the stand-in nothing.
class FailureSchedule
{
public:
    void failOn(const std::string &operation, int occurrence, std::uint32_t error);
    // Fails the next call of the operation, counted from now.
    void failNext(const std::string &operation, std::uint32_t error);
    void failAlways(const std::string &operation, std::uint32_t error);
    void clear();

    // Counts one call of the operation; answers the error to report, 0 for none.
    std::uint32_t next(std::string_view operation);
    int calls(std::string_view operation) const;

private:
    // Transparent lookups: counting a call makes no string.
    std::map<std::string, int, std::less<>> m_calls;
    std::map<std::pair<std::string, int>, std::uint32_t> m_planned;
    std::map<std::string, std::uint32_t, std::less<>> m_always;
};

} // namespace corvel::platform
