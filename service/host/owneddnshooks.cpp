/*
 * Keeps one process-wide runner and one signal connection, through which that runner's finished
 * DNS command runs the queued hooks. Deferring reads the same runner to decide whether there is an
 * end to wait for.
 */
#include "service/host/owneddnshooks.h"

#include <QThread>

#include "service/network/control/networkcontrol.h"

namespace corvel::OwnedDns {

namespace {

QPointer<NetworkControl> &runnerPointer()
{
    static QPointer<NetworkControl> runner;
    return runner;
}

QMetaObject::Connection &runnerConnection()
{
    static QMetaObject::Connection connection;
    return connection;
}

} // namespace

void attachRunner(NetworkControl *runner)
{
    // Without this, attaching the same runner twice would run the hooks twice for one finished
    // command.
    QObject::disconnect(runnerConnection());
    runnerPointer() = runner;
    if (runner)
        runnerConnection() = QObject::connect(runner, &NetworkControl::ownedDnsCommandFinished, runner,
                                              &runPendingCompletionHooks);
}

bool deferUntilOwnedDnsIdle(QObject *context, std::function<void()> hook)
{
    NetworkControl *runner = runnerPointer();
    if (!context || !hook || !runner || !runner->ownedDnsCommandRunning() || context->thread() != QThread::currentThread())
        return false;
    pendingCompletionHooks().append(CompletionHook{ context, std::move(hook) });
    return true;
}

} // namespace corvel::OwnedDns
