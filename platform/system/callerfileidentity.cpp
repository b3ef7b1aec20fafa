/*
 * Runs a piece of work under another user's file rights. The identity is looked up first, then
 * taken by a new detached thread, which reports through a shared Completion while the caller waits
 * for a limited time. The thread ends after the work, so the identity never has to be put back.
 */
#include "platform/system/callerfileidentity.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace corvel {

namespace {

constexpr quint32 kOverflowGroup = 65534;

// Held by both the waiting caller and the thread through a shared pointer, so it outlives
// whichever finishes first.
struct Completion
{
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    platform::Status identityTaken;
};

// Per thread: the C library's setgroups changes every thread of the process,
// the system call only the calling one; setfsuid and setfsgid are per thread.
// setfsuid and setfsgid say no errno: a change that did not take is EPERM.
platform::Status takeIdentity(const CallerIdentity &caller)
{
    std::vector<gid_t> groups(caller.groups.cbegin(), caller.groups.cend());
    // An empty list clears the supplementary groups, so none of the service's own remain.
    if (::syscall(SYS_setgroups, groups.size(), groups.empty() ? nullptr : groups.data()) != 0)
        return platform::Failure::system("setgroups", errno);
    ::setfsgid(gid_t(caller.groupId));
    // An id of -1 is invalid and changes nothing; the call just returns the current id, which
    // shows whether the change took.
    if (quint32(::setfsgid(gid_t(-1))) != caller.groupId)
        return platform::Failure::system("setfsgid", EPERM);
    // Leaving user 0 also drops the thread's rights to pass file permissions.
    ::setfsuid(uid_t(caller.userId));
    if (quint32(::setfsuid(uid_t(-1))) != caller.userId)
        return platform::Failure::system("setfsuid", EPERM);
    return {};
}

} // namespace

CallerIdentity CallerIdentity::ofUser(quint32 userId)
{
    CallerIdentity identity;
    identity.userId = userId;
    identity.groupId = kOverflowGroup;
    identity.groups = { kOverflowGroup };

    std::vector<char> buffer(16384);
    passwd entry {};
    passwd *found = nullptr;
    // The entry's strings live in buffer, which must stay until the last use of pw_name. A failed
    // lookup counts as no entry.
    if (::getpwuid_r(uid_t(userId), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return identity;
    identity.groupId = found->pw_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When 64 places are too few, count becomes the number needed, say 100, and the second call
    // has room for them.
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    identity.groups.assign(groups.cbegin(), groups.cbegin() + count);
    if (identity.groups.empty())
        identity.groups = { identity.groupId };
    return identity;
}

platform::Status runWithCallerFileIdentity(const CallerIdentity &caller, std::function<void()> work, int waitMs)
{
    auto completion = std::make_shared<Completion>();
    try {
        std::thread([caller, work = std::move(work), completion] {
            platform::Status taken = takeIdentity(caller);
            if (taken)
                work();
            {
                // Set under the mutex, so the waiting caller cannot miss the change between its
                // check and its sleep.
                std::lock_guard lock(completion->mutex);
                completion->done = true;
                completion->identityTaken = std::move(taken);
            }
            completion->signal.notify_all();
        }).detach();
    } catch (const std::system_error &failed) {
        return platform::Failure::system("std::thread", failed.code().value());
    }
    std::unique_lock lock(completion->mutex);
    // The predicate covers a thread that finished before the wait began, and spurious wake-ups.
    if (!completion->signal.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return completion->done; }))
        return platform::Failure::system("caller's file identity", ETIMEDOUT);
    return completion->identityTaken;
}

} // namespace corvel
