#pragma once

#include <QtGlobal>

namespace corvel {

// The drive letters in use, bit 0 = A. A mask of 0 means the read failed and
// errorCode says why.
struct DriveMask
{
    quint32 mask = 0;
    int errorCode = 0;
};

class LogicalDrives
{
public:
    virtual ~LogicalDrives() = default;
    virtual DriveMask usedDrives() const = 0;

    static const LogicalDrives &system();
};

// A drive mask held in memory. This system has no drive letters, so the
// machine's own instance reports the system drive C only.
class FixedLogicalDrives : public LogicalDrives
{
public:
    explicit FixedLogicalDrives(DriveMask drives) : m_drives(drives) {}
    DriveMask usedDrives() const override { return m_drives; }

private:
    DriveMask m_drives;
};

} // namespace corvel
