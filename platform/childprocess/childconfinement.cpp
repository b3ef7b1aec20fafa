#include "platform/childprocess/childconfinement.h"

#include "platform/childprocess/childdescriptor.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <csignal>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace corvel {

namespace {

// Beyond any capability a kernel knows; dropping one past the last fails with EINVAL.
constexpr int kCapabilityLimit = 64;

} // namespace

platform::Result<ChildConfinement> ChildConfinement::forHelperUser(CapabilitySet capabilities)
{
    ChildConfinement confinement;
    if (::geteuid() != 0)
        return confinement;
    passwd entry {};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    const int failed = ::getpwnam_r(kHelperUserName, &entry, buffer.data(), buffer.size(), &found);
    if (failed != 0)
        return platform::Failure::system("getpwnam_r", failed);
    const std::string user = std::string("the user \"") + kHelperUserName + "\"";
    if (!found) {
        return platform::Failure::refused(
                "getpwnam_r",
                user + " that the service's helper programs run as does not exist: the installation makes it (scripts/start.sh)");
    }
    if (found->pw_uid == 0 || found->pw_gid == 0)
        return platform::Failure::refused("getpwnam_r", user + " has root's user or group id");
    confinement.m_changesUser = true;
    confinement.m_uid = found->pw_uid;
    confinement.m_gid = found->pw_gid;
    confinement.m_capabilities = capabilities;
    return confinement;
}

namespace {

// A step's call, by a name short enough for a text's own buffer: the
// failure made of it takes no memory from the heap after a fork.
template<std::size_t length>
constexpr const char *step(const char (&call)[length])
{
    static_assert(length <= 16, "a longer name would allocate in the child");
    return call;
}

} // namespace

// One failure made at one place: the child runs on a small stack, and each
// failure object the steps made would take room in this frame.
platform::Status ChildConfinement::apply() const noexcept
{
    if (const char *failed = firstFailedStep())
        return platform::Failure::system(failed, errno);
    return {};
}

const char *ChildConfinement::firstFailedStep() const noexcept
{
    if (m_changesUser && !m_programWithoutFileCapabilities.empty()) {
        // In a mount namespace of the child's own: a nosuid mount's files
        // carry no capabilities into an exec.
        const char *program = m_programWithoutFileCapabilities.c_str();
        if (::unshare(CLONE_NEWNS) != 0)
            return step("unshare");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(program, program, nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, program, nullptr, MS_BIND | MS_REMOUNT | MS_NOSUID | MS_NODEV | MS_RDONLY, nullptr) != 0)
            return step("mount");
    }
    if (m_changesUser) {
        // The bounding set first, while the change of it is still allowed.
        for (int number = 0; number < kCapabilityLimit; ++number) {
            if (m_capabilities & capabilityOf(number))
                continue;
            if (::prctl(PR_CAPBSET_DROP, number, 0, 0, 0) != 0) {
                if (errno == EINVAL)
                    break;
                return step("PR_CAPBSET_DROP");
            }
        }
        // The permitted set survives the change of user; the rest is given below.
        if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0)
            return step("PR_SET_KEEPCAPS");
        if (::setgroups(0, nullptr) != 0)
            return step("setgroups");
        if (::setresgid(m_gid, m_gid, m_gid) != 0)
            return step("setresgid");
        if (::setresuid(m_uid, m_uid, m_uid) != 0)
            return step("setresuid");
        __user_cap_header_struct header {};
        header.version = _LINUX_CAPABILITY_VERSION_3;
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
        for (int word = 0; word < _LINUX_CAPABILITY_U32S_3; ++word) {
            const auto bits = std::uint32_t(m_capabilities >> (32 * word));
            data[word].effective = bits;
            data[word].permitted = bits;
            data[word].inheritable = bits;
        }
        if (::syscall(SYS_capset, &header, data) != 0)
            return step("capset");
        // Ambient: kept across the exec of a program that has no file capabilities.
        for (int number = 0; number < kCapabilityLimit; ++number) {
            if ((m_capabilities & capabilityOf(number))
                && ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, number, 0, 0) != 0)
                return step("PR_CAP_AMBIENT");
        }
        if (::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0)
            return step("PR_SET_KEEPCAPS");
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return step("NO_NEW_PRIVS");
    return nullptr;
}

void ChildConfinement::closeAtExecFrom(int first) noexcept
{
    ::close_range(unsigned(first), ~0U, CLOSE_RANGE_CLOEXEC);
}

std::function<void()> ChildConfinement::childSetUp(int descriptor, int target) const
{
    const pid_t parent = ::getpid();
    return [rights = *this, descriptor, target, parent] {
        if (descriptor >= 0 && !handDown(descriptor, target))
            ::_exit(127);
        closeAtExecFrom(descriptor >= 0 ? target + 1 : target);
        // QProcess runs this on a small stack of its own: the step's name
        // is all the child needs before it ends.
        if (rights.firstFailedStep())
            ::_exit(126);
        // The change of user cleared any parent-death signal: set after it,
        // the child still ends with its parent, also one that is killed.
        // The parent may have ended before the signal was set.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
    };
}

} // namespace corvel
