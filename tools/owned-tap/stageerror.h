#pragma once

#include "platform/faults/lasterror.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvel::ownedtap {

// A failure of the tool, named by the stage word its caller reports.
class StageError : public std::runtime_error
{
public:
    explicit StageError(const std::string &stageWord)
        : std::runtime_error(stageWord)
    {
    }
    std::string stageWord() const { return what(); }
};

[[noreturn]] inline void raiseStage(const char *stageWord)
{
    throw StageError(stageWord);
}

// The failed call's error becomes the error reported with the stage.
[[noreturn]] inline void raiseStage(const char *stageWord, std::uint32_t error)
{
    if (error != 0)
        platform::setLastSystemError(error);
    throw StageError(stageWord);
}

} // namespace corvel::ownedtap
