#pragma once

namespace corvel {

// What the service's clients made it allocate goes back to the system once
// they leave.
namespace ClientMemory {

// At the start: a block as large as a part of a client's message is mapped
// on its own and unmapped when freed. Left to itself the C library raises
// that threshold to the largest block freed so far, and the next clients'
// messages come from the heaps of their connections' threads, whose free
// pages it keeps: 100 users' messages of 4 MiB left the service 45 MiB
// larger after they left, against 9 MiB this way. Trimming the heaps
// (malloc_trim) after each leave gave back 2 MiB more: not worth its time
// on the dispatcher's thread.
void mapLargeBlocksApart();

} // namespace ClientMemory

} // namespace corvel
