#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace corvel {

// Connects to the local socket at path, without waiting for a listener that
// does not accept now, and asks check about the connected descriptor (its
// peer's credentials); the connection is closed before it returns. False
// when nothing answers there or check says no. Needs no event loop.
bool checkLocalSocketPeer(const QString &path, const std::function<bool(qintptr socketDescriptor)> &check);

} // namespace corvel
