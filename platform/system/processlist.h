#pragma once

#include <QStringList>

#include "platform/faults/result.h"

namespace corvel {

class ProcessList
{
public:
    virtual ~ProcessList() = default;
    // The executable file names (no folder) of the processes running now, or
    // the call that kept them from being read and its errno.
    virtual platform::Result<QStringList> snapshot() const = 0;

    static const ProcessList &system();
};

} // namespace corvel
