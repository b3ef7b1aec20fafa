#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

#include "platform/faults/result.h"

namespace corvel {

// Connects to the local socket at path, without waiting for a listener that
// does not accept now, and asks check about the connected descriptor (its
// peer's credentials): its answer. The connection is closed before it
// returns. When nothing answers there, the call that failed ("connect") and
// its errno. Needs no event loop.
platform::Result<bool> checkLocalSocketPeer(const QString &path,
                                            const std::function<bool(qintptr socketDescriptor)> &check);

} // namespace corvel
