/*
 * Plays ICMP echo handles whose requests stay pending until a test completes them. The provider
 * owns the shared state and its mutex. A handle's number indexes handleOpen and openedOn, and a
 * request's index addresses both recorded and completionOf, so each pair has to grow together.
 * Handles write to the provider when they close, so it has to outlive them.
 */
#include "tests/doubles/platform/icmp/scriptedicmpecho.h"

#include <QDeadlineTimer>

#include <cerrno>

#include "platform/icmp/echocompletions.h"

namespace corvel::platform {

class ScriptedIcmpEcho : public IcmpEcho
{
public:
    ScriptedIcmpEcho(ScriptedIcmpEchoProvider &provider, int handle) : provider(provider), handle(handle) {}

    ~ScriptedIcmpEcho() override
    {
        QMutexLocker lock(&provider.mutex);
        provider.handleOpen[size_t(handle)] = false;
        ++provider.closed;
        if (provider.openedOn[size_t(handle)] != std::this_thread::get_id())
            provider.closedElsewhere = true;
        provider.handleClosed.wakeAll();
        // Forgets where this handle's open requests report to, so complete() cannot post to a
        // receiver after the handle is gone.
        for (size_t i = 0; i < size_t(provider.recorded.size()); ++i) {
            if (provider.recorded[qsizetype(i)].handle == handle)
                provider.completionOf[i] = nullptr;
        }
    }

    Status sendEcho(EchoCompletions &completions, const QHostAddress &source, const QHostAddress &destination,
                    const QByteArray &data, int timeoutMs) override
    {
        QMutexLocker lock(&provider.mutex);
        // A failed send is not recorded and takes no request index.
        if (provider.sendError)
            return Failure::system("sendmsg", provider.sendError);
        provider.recorded.append({ handle, source, destination, data, timeoutMs });
        provider.completionOf.push_back(&completions);
        return {};
    }

private:
    ScriptedIcmpEchoProvider &provider;
    const int handle;
};

ScriptedIcmpEchoProvider::~ScriptedIcmpEchoProvider()
{
    QMutexLocker lock(&mutex);
    QDeadlineTimer deadline(10000);
    // Waiting releases the mutex, which the closing handles need. After ten seconds it gives up.
    while (closed < int(handleOpen.size()) && !deadline.hasExpired())
        handleClosed.wait(&mutex, deadline);
}

Result<std::unique_ptr<IcmpEcho>> ScriptedIcmpEchoProvider::open()
{
    QMutexLocker lock(&mutex);
    if (openError)
        return Failure::system("socket", openError);
    // Numbers are not reused, since the vectors only grow.
    const int handle = int(handleOpen.size());
    handleOpen.push_back(true);
    openedOn.push_back(std::this_thread::get_id());
    return std::unique_ptr<IcmpEcho>(std::make_unique<ScriptedIcmpEcho>(*this, handle));
}

void ScriptedIcmpEchoProvider::setOpenError(int error)
{
    QMutexLocker lock(&mutex);
    openError = error;
}

void ScriptedIcmpEchoProvider::setSendError(int error)
{
    QMutexLocker lock(&mutex);
    sendError = error;
}

QList<ScriptedIcmpEchoProvider::Request> ScriptedIcmpEchoProvider::requests() const
{
    QMutexLocker lock(&mutex);
    return recorded;
}

bool ScriptedIcmpEchoProvider::complete(int request, const EchoReplies &replies)
{
    QMutexLocker lock(&mutex);
    if (request < 0 || size_t(request) >= completionOf.size() || !completionOf[size_t(request)])
        return false;
    EchoCompletions *completions = completionOf[size_t(request)];
    // Cleared so that a second completion returns false. Posting under the lock keeps the handle's
    // destructor waiting until the outcome is delivered.
    completionOf[size_t(request)] = nullptr;
    completions->post(replies);
    return true;
}

int ScriptedIcmpEchoProvider::openedHandles() const
{
    QMutexLocker lock(&mutex);
    return int(handleOpen.size());
}

int ScriptedIcmpEchoProvider::closedHandles() const
{
    QMutexLocker lock(&mutex);
    return closed;
}

bool ScriptedIcmpEchoProvider::closedOffOpeningThread() const
{
    QMutexLocker lock(&mutex);
    return closedElsewhere;
}

} // namespace corvel::platform
