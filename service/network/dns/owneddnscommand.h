#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include "common/process/kyownedupdatepreflight.h"

namespace corvel {

// The DNS system tools the service runs itself (the resolver cache flush, the
// resolver commands): one at a time, on the main thread, while its event loop
// keeps serving.
namespace OwnedDns {

// Set from the start of a command until its child really ended or failed to
// start, even when the caller stopped waiting earlier.
bool ownedDnsCommandPending();

// Runs the program and waits for it within the budget while processing
// events. True only when it started, exited 0 within the budget with little
// output. Refused (false, nothing started) off the application's thread,
// while the application closes, while another command is pending, for an
// empty program or a budget of 0 or less. A child that outlives the budget is
// asked to end there and killed after the grace; the pending flag stays set
// until it has ended.
bool runOwnedDnsCommand(const QString &program, const QStringList &arguments, int budgetMs,
                        int graceMs = KyOwnedUpdatePreflight::kDefaultGraceMs);

struct CompletionHook
{
    QPointer<QObject> context;
    std::function<void()> hook;
};

// Hooks that wait for the pending command's end; only the main thread
// touches the list.
QList<CompletionHook> &pendingCompletionHooks();

// Empties the list at once and queues each hook whose context still exists
// on that context's thread. Runs when a command is released.
void runPendingCompletionHooks();

// Announces each release of a command, after the flag cleared and the hooks
// were queued.
class OwnedDnsCommandEvents : public QObject
{
    Q_OBJECT

signals:
    void released();
};

OwnedDnsCommandEvents &ownedDnsCommandEvents();

} // namespace OwnedDns

} // namespace corvel
