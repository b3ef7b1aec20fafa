/*
 * Runs one child process at a time and waits for it by pumping the event loop in short slices. The
 * caller and the runner share a token; when both have dropped it, the pending flag clears, the
 * waiting hooks are queued and the release is signalled.
 */
#include "service/network/dns/owneddnscommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <memory>


namespace corvel::OwnedDns {

namespace {

bool g_pending = false;

// Shared with the runner's callback, which may still write here after the caller timed out and
// returned.
struct CommandState
{
    bool done = false;
    bool succeeded = false;
};

void releaseOwnedDnsCommand()
{
    // Cleared first, so that a slot connected directly to released() can already start the next
    // command.
    g_pending = false;
    runPendingCompletionHooks();
    emit ownedDnsCommandEvents().released();
}

// Held by the waiting caller and by the runner; the last one to let go
// releases the command.
struct ReleaseToken
{
    ~ReleaseToken() { releaseOwnedDnsCommand(); }
};

} // namespace

bool ownedDnsCommandPending()
{
    return g_pending;
}

QList<CompletionHook> &pendingCompletionHooks()
{
    static QList<CompletionHook> hooks;
    return hooks;
}

void runPendingCompletionHooks()
{
    // The list is taken whole, so a hook added from now on waits for the next release.
    const QList<CompletionHook> hooks = std::exchange(pendingCompletionHooks(), {});
    for (const CompletionHook &entry : hooks) {
        if (entry.context)
            QMetaObject::invokeMethod(entry.context.data(), entry.hook, Qt::QueuedConnection);
    }
}

OwnedDnsCommandEvents &ownedDnsCommandEvents()
{
    static OwnedDnsCommandEvents events;
    return events;
}

bool runOwnedDnsCommand(const QString &program, const QStringList &arguments, int budgetMs, int graceMs)
{
    QCoreApplication *application = QCoreApplication::instance();
    // The pending check also refuses a nested call made by an event handler during the wait below.
    if (!application || QCoreApplication::closingDown() || QThread::currentThread() != application->thread()
        || g_pending || program.isEmpty() || budgetMs <= 0)
        return false;

    auto state = std::make_shared<CommandState>();
    g_pending = true;
    auto token = std::make_shared<ReleaseToken>();

    QElapsedTimer clock;
    clock.start();
    auto *runner = new KyOwnedUpdatePreflight(
        application, token,
        [state](const KyOwnedUpdatePreflight::Result &result) {
            state->succeeded = result.passed;
            state->done = true;
        },
        budgetMs, graceMs);
    runner->begin(program, arguments);

    while (!state->done) {
        const qint64 remaining = budgetMs - clock.elapsed();
        if (remaining <= 0)
            break;
        // With 4 ms of budget left it waits at most 4 ms, otherwise at most 10.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, int(qMin<qint64>(remaining, 10)));
        if (!state->done && clock.elapsed() < budgetMs)
            QThread::msleep(1);
    }
    const bool succeeded = state->succeeded && clock.elapsed() < budgetMs;
    token.reset();
    state.reset();
    return succeeded;
}

} // namespace corvel::OwnedDns
