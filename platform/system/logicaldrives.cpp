/*
 * Supplies one unchanging drive mask for the whole process.
 */
#include "platform/system/logicaldrives.h"

namespace corvel {

const LogicalDrives &LogicalDrives::system()
{
    // Bit 2 gives mask 4: A, B, then C.
    static const FixedLogicalDrives drives(DriveMask { 1u << 2, 0 });
    return drives;
}

} // namespace corvel
