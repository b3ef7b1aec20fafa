#pragma once

#include <QString>

#include "platform/faults/result.h"

namespace corvel {

// The service's run-time folder, made safe before any socket goes into it:
// a folder of this process's user that no one else may write, never a link.
// Whatever the service did not make there is removed or refused, never
// reused.
class RuntimeFolder
{
public:
    // Makes the folder (0755) or accepts the one there when it is a real
    // folder of this user that only the user may write. A link or other file
    // at the path is removed and the folder made; so is a folder of another
    // user, with what lies in it (refused when that cannot be removed). A
    // folder of this user that others may write (a shared temporary folder)
    // is refused and left alone. A failure names the call that failed and
    // its errno, or says in words what was refused.
    static platform::Status prepare(const QString &path);

    // Readies a socket path in the folder for a new listener: anything
    // there that is not a socket of this user is removed without being
    // asked anything. Done when the path is free or holds a socket of this
    // user (which a running service may still serve: the caller asks it);
    // else the call that failed and its errno.
    static platform::Status clearForeignEntry(const QString &socketPath);
};

} // namespace corvel
