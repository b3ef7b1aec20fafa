#pragma once

#include "platform/faults/result.h"

namespace corvel {

// Acts on an open socket that a library owns, by its descriptor.
class SocketControl
{
public:
    virtual ~SocketControl() = default;
    // Ends both directions at once, so every pending read or write on the
    // socket fails; the descriptor stays the owner's to close.
    virtual platform::Status shutdownBoth(int socket) = 0;

    static SocketControl &system();
};

} // namespace corvel
