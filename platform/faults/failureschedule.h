#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace corvel::platform {

// Failures a test asks a stand-in to report: operation name plus the 1-based
// occurrence of that operation that fails, with the error code to report.
class FailureSchedule
{
public:
    void failOn(const std::string &operation, int occurrence, std::uint32_t error);
    // Fails the next call of the operation, counted from now.
    void failNext(const std::string &operation, std::uint32_t error);
    void failAlways(const std::string &operation, std::uint32_t error);
    void clear();

    // Counts one call of the operation; answers the error to report, 0 for none.
    std::uint32_t next(const std::string &operation);
    int calls(const std::string &operation) const;

private:
    std::map<std::string, int> m_calls;
    std::map<std::pair<std::string, int>, std::uint32_t> m_planned;
    std::map<std::string, std::uint32_t> m_always;
};

} // namespace corvel::platform
