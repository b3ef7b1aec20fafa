#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/faults/result.h"

namespace corvel {

// The system user that the service's children which need no root run as: no
// shell, no home, made by the installation (scripts/start.sh).
inline constexpr char kHelperUserName[] = "kestrelyard-core";

// Linux capabilities as a set of their numbers (linux/capability.h).
using CapabilitySet = std::uint64_t;
constexpr CapabilitySet capabilityOf(int number)
{
    return CapabilitySet(1) << number;
}

// How a child of the service runs: as the helper user, with exactly the
// capabilities it is given (in every set, the bounding set included, so it
// can never regain another) and with no new privileges across exec. Made
// before the fork; applied in the child between fork and exec.
class ChildConfinement
{
public:
    // For the helper user; the machine may have no such user, and the
    // failure then says what to do. A service that does not run as root has
    // nothing to hand down: its children keep its user and get no capability.
    static platform::Result<ChildConfinement> forHelperUser(CapabilitySet capabilities);

    // The program the child runs is seen without its file capabilities (a
    // private mount of it that honours none). A program that carries some
    // would otherwise lose the capabilities given here at its exec (a file
    // with capabilities starts from none of the caller's), or fail to start
    // when one of its own is outside the bounding set.
    void ignoreFileCapabilitiesOf(const std::string &program) { m_programWithoutFileCapabilities = program; }

    // In the child, async-signal-safe: done, or the call that failed and its
    // errno (a call's name fits the text's own buffer: the failure takes no
    // memory from the heap). A change of user clears the parent-death
    // signal: set it after this.
    platform::Status apply() const noexcept;

    // What a child runs before its exec (a QProcess's child modifier):
    // `descriptor`, unless -1, becomes its descriptor `target`, nothing else
    // of the parent's passes the exec, then apply(), then the child is made
    // to die with its parent (SIGKILL when the forking thread ends). A step
    // that fails ends the child (127, 126).
    std::function<void()> childSetUp(int descriptor, int target) const;

private:
    ChildConfinement() = default;

    // The call of the first step that failed (errno says why), or null.
    const char *firstFailedStep() const noexcept;

    // In the child: every descriptor from `first` on is closed at exec, so
    // none of the service's reaches a child of another user.
    static void closeAtExecFrom(int first) noexcept;

    bool m_changesUser = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    CapabilitySet m_capabilities = 0;
    std::string m_programWithoutFileCapabilities;
};

} // namespace corvel
