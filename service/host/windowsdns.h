#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace corvel {

class NetworkControl;

// Hooks that wait for the end of the DNS command the service itself runs.
namespace WindowsDns {

struct CompletionHook
{
    QPointer<QObject> context;
    std::function<void()> hook;
};

// The process-wide list; only the main thread touches it.
QList<CompletionHook> &pendingCompletionHooks();

// The network control whose owned DNS commands the hooks wait for; its end
// of a command runs them. Null detaches.
void attachRunner(NetworkControl *runner);

// Queues the hook while an owned DNS command runs and the context lives in
// this thread; otherwise drops it and answers false.
bool deferUntilOwnedDnsIdle(QObject *context, std::function<void()> hook);

// Empties the list at once and queues each hook whose context still exists
// on that context's thread.
void runPendingCompletionHooks();

} // namespace WindowsDns

} // namespace corvel
