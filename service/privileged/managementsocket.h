#pragma once

#include <QString>

#include <optional>

#include "platform/system/callerfileidentity.h"

namespace corvel {

// The Unix socket a client listens on for the management connection of the
// OpenVPN the service starts for it. OpenVPN runs as root, so it must reach
// that client's own socket and nothing else: the socket is opened once, with
// the caller's rights and without following a link anywhere on the way, and
// must lie in "<runtime folder>/kestrelyard/", both folders the caller's and
// closed to everyone else (a runtime folder as XDG asks for one), and be the
// caller's socket. OpenVPN then connects through this very descriptor
// (pathThroughDescriptor), so a path changed after the check leads nowhere
// else.
class ManagementSocketHandle
{
public:
    // The longest the caller's file system may take to answer.
    static constexpr int kCallerOpenWaitMs = 5000;

    ManagementSocketHandle() = default;
    ~ManagementSocketHandle();
    ManagementSocketHandle(const ManagementSocketHandle &) = delete;
    ManagementSocketHandle &operator=(const ManagementSocketHandle &) = delete;

    // False, holding nothing, for a path of another form, a link on the way,
    // anything but a socket, a socket or folder of another user, a folder
    // others may enter, or one the caller cannot reach in time. Without a
    // caller, the service's own rights and user.
    bool open(const QString &path, const std::optional<CallerIdentity> &caller);
    // The descriptor (an O_PATH one, closed on exec), or -1.
    int descriptor() const { return fd; }
    void close();

    // How a process whose descriptor `target` is this socket names it to connect.
    static QString pathThroughDescriptor(int target);

private:
    int fd = -1;
};

} // namespace corvel
