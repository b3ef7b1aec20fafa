#pragma once

#include "platform/system/processlist.h"

namespace corvel {

// Reads /proc: the name of each process's executable image, or of its first
// command-line word when the image cannot be read (another user's process).
class LinuxProcessList : public ProcessList
{
public:
    platform::Result<QStringList> snapshot() const override;
};

} // namespace corvel
