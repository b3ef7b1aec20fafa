#pragma once

namespace corvel {

// How long the service gives the owned adapter tool, in milliseconds.
struct OwnedTapWaits
{
    int start = 5000;
    int query = 10000;
    int ensure = 120000;
    // A removal, start to end, never takes longer than this in total...
    int removalDeadline = 95000;
    // ...and waits for the tool's end at most this much of it.
    int removalEnd = 90000;
};

} // namespace corvel
