#pragma once

#include <QString>

namespace corvel {

// Where the client listens for OpenVPN's management connection: a socket in
// "kestrelyard" in the user's runtime folder ($XDG_RUNTIME_DIR), a folder no
// other user may enter, so no other local user can reach the channel. The
// runtime folder must be an absolute path to a folder of this user's that
// only it may enter, as XDG asks (links on the way are resolved, since the
// service follows none); "kestrelyard" is made there (0700) or must be a
// folder of this user's already (its mode is narrowed to 0700).
//
// A fresh socket path there for this process, or empty when the user has no
// such runtime folder or the folder cannot be made: there is no private place
// for the channel then, and OpenVPN is not started.
QString newManagementSocketPath(const QString &runtimeFolder);

} // namespace corvel
