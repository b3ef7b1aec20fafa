#pragma once

#include <QString>
#include <QtGlobal>

namespace corvel::platform {

// Where the single-instance server of the client listens: the name inside the
// user's own runtime folder, which no other user can enter. Empty when the
// user has no runtime folder.
QString instanceServerPath(const QString &name);

// Whether the process at the other end of a connected local socket runs as
// the same user as this one. Unknown counts as another user.
bool isSameUserPeer(qintptr socketDescriptor);

} // namespace corvel::platform
