#pragma once

#include <QString>

#include <sys/types.h>

#include <vector>

#include "platform/faults/result.h"

namespace corvel::platform {

// While it lives, the whole process (every thread) acts as another user: its
// effective user and group ids and its groups are that user's, so whatever it
// opens or connects to is opened with that user's rights and, on a socket,
// seen as that user. Its own ids come back when it goes. Taking another
// user's ids needs root; the process's own user needs nothing.
class ActingAsUser
{
public:
    explicit ActingAsUser(quint32 userId);
    ~ActingAsUser();
    ActingAsUser(const ActingAsUser &) = delete;
    ActingAsUser &operator=(const ActingAsUser &) = delete;

    // Done once the process acts as the user, else the call that failed and
    // its errno, or why in words.
    const Status &status() const { return m_status; }

private:
    bool m_switched = false;
    uid_t m_ownUser = 0;
    gid_t m_ownGroup = 0;
    std::vector<gid_t> m_ownGroups;
    Status m_status;
};

} // namespace corvel::platform
