#pragma once

#include <QObject>

#include <functional>

#include "service/network/dns/owneddnscommand.h"

namespace corvel {

class NetworkControl;

// Hooks that wait for the end of the DNS command the service itself runs.
namespace OwnedDns {

// The network control whose owned DNS commands the hooks wait for; its end
// of a command runs them. Null detaches.
void attachRunner(NetworkControl *runner);

// Queues the hook while an owned DNS command runs and the context lives in
// this thread; otherwise drops it and answers false.
bool deferUntilOwnedDnsIdle(QObject *context, std::function<void()> hook);

} // namespace OwnedDns

} // namespace corvel
