#include "service/host/clientmemory.h"

#include <malloc.h>

namespace corvel::ClientMemory {

namespace {

// Above a socket read (64 KiB) and the room a connection keeps between
// messages, below any message that matters.
constexpr int kOwnMappingBytes = 256 * 1024;

} // namespace

void mapLargeBlocksApart()
{
    ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
}

} // namespace corvel::ClientMemory
