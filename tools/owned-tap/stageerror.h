#pragma once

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

} // namespace corvel::ownedtap
