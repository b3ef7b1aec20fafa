#pragma once

#include <QMutex>

#include <deque>
#include <optional>

#include "platform/icmp/icmpecho.h"

namespace corvel::platform {

// The completion event and reply buffer that echo requests share. The
// system posts each completed echo from its own thread; the owner watches
// descriptor() (readable while a completion waits) and takes them one by one,
// so echoes that complete close together are each seen once.
class EchoCompletions
{
public:
    EchoCompletions();
    ~EchoCompletions();
    EchoCompletions(const EchoCompletions &) = delete;
    EchoCompletions &operator=(const EchoCompletions &) = delete;

    bool isValid() const { return fd >= 0; }
    int descriptor() const { return fd; }

    // Any thread.
    void post(EchoReplies replies);
    // The oldest completion, none when nothing waits.
    std::optional<EchoReplies> take();

private:
    int fd = -1;
    QMutex mutex;
    std::deque<EchoReplies> waiting;
};

} // namespace corvel::platform
