#pragma once

#include "platform/faults/failure.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace corvel::ownedtap {

// A failure of the tool, named by the stage word its caller reports, with the
// system call behind it where one failed.
class StageError : public std::runtime_error
{
public:
    explicit StageError(const std::string &stageWord, std::optional<platform::Failure> cause = std::nullopt)
        : std::runtime_error(stageWord)
        , m_cause(std::move(cause))
    {
    }
    std::string stageWord() const { return what(); }
    const std::optional<platform::Failure> &cause() const { return m_cause; }

private:
    std::optional<platform::Failure> m_cause;
};

[[noreturn]] inline void raiseStage(const char *stageWord)
{
    throw StageError(stageWord);
}

[[noreturn]] inline void raiseStage(const char *stageWord, const platform::Failure &cause)
{
    throw StageError(stageWord, cause);
}

} // namespace corvel::ownedtap
