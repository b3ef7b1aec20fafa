#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

#include "platform/faults/result.h"

namespace corvel {

// Whose rights a file a caller names is opened with: the caller's user, its
// primary group and its supplementary groups.
struct CallerIdentity
{
    quint32 userId = 0;
    quint32 groupId = 0;
    std::vector<quint32> groups;

    // The user's groups from the account database; a user without an entry
    // keeps only the unprivileged overflow group.
    static CallerIdentity ofUser(quint32 userId);
};

// Runs work on a thread of its own whose file-system user, group and groups
// are the caller's, so that it opens only what the caller itself may open
// (a service running as root otherwise reads any file). Waits at most waitMs:
// a file system the caller controls may never answer. When the identity
// could not be taken (work did not run), the call that failed and its errno;
// when the wait ran out, "caller's file identity" with ETIMEDOUT: work then
// ends on its own, so it must own everything it touches.
platform::Status runWithCallerFileIdentity(const CallerIdentity &caller, std::function<void()> work, int waitMs);

} // namespace corvel
