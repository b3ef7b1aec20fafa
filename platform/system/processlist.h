#pragma once

#include <QStringList>

namespace corvel {

// The executable file names (no folder) of the processes running now.
struct ProcessSnapshot
{
    enum class Failure { None, SnapshotUnavailable, FirstEntryUnreadable };

    Failure failure = Failure::None;
    QStringList executableNames;
};

class ProcessList
{
public:
    virtual ~ProcessList() = default;
    virtual ProcessSnapshot snapshot() const = 0;

    static const ProcessList &system();
};

} // namespace corvel
