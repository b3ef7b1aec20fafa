/*
 * Passes finished echoes from the posting thread to the owner through a locked queue, with a
 * semaphore eventfd that counts the replies waiting.
 */
#include "platform/icmp/echocompletions.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace corvel::platform {

EchoCompletions::EchoCompletions()
    // A counting event: each read takes one completion.
    : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE))
{
}

EchoCompletions::~EchoCompletions()
{
    if (fd >= 0)
        ::close(fd);
}

void EchoCompletions::post(EchoReplies replies)
{
    {
        QMutexLocker lock(&mutex);
        waiting.push_back(std::move(replies));
    }
    // Signalled only after the reply is queued, so that a reader woken by the count finds it
    // there.
    const eventfd_t one = 1;
    if (fd >= 0)
        (void)::write(fd, &one, sizeof(one));
}

std::optional<EchoReplies> EchoCompletions::take()
{
    eventfd_t value = 0;
    // At a count of zero the non-blocking read fails, which means none.
    if (fd < 0 || ::read(fd, &value, sizeof(value)) != sizeof(value))
        return std::nullopt;
    QMutexLocker lock(&mutex);
    if (waiting.empty())
        return std::nullopt;
    EchoReplies replies = std::move(waiting.front());
    waiting.pop_front();
    return replies;
}

} // namespace corvel::platform
