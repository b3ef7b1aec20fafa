#pragma once

#include <functional>

namespace corvel {

// Tells the updater that started this client that its window came up, and
// hears whether the updater accepts it. Until the updater's pipe is built
// there is no updater to answer: the handshake logs that and never
// completes, so a client started by an updater keeps refusing to connect.
class UpdateStartupHandshake
{
public:
    using Done = std::function<void(bool accepted)>;
    void start(Done done);
};

} // namespace corvel
