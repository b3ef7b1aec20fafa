#pragma once

#include <QHostAddress>
#include <QMutex>
#include <QWaitCondition>

#include <memory>
#include <thread>
#include <vector>

#include "platform/icmp/icmpecho.h"

namespace corvel::platform {

// Echo handles whose answers a test gives: every request is recorded and
// stays in flight until the test completes it with any outcome the system can
// report, including those a Linux kernel never produces (several replies, a
// reply without data). Opening and sending can be made to fail. Thread-safe:
// handles may be closed on any thread.
class ScriptedIcmpEchoProvider : public IcmpEchoProvider
{
public:
    struct Request
    {
        int handle = 0;
        QHostAddress source;
        QHostAddress destination;
        QByteArray data;
        int timeoutMs = 0;
    };

    ScriptedIcmpEchoProvider() = default;
    // Handles are closed on threads of their own: waits (a bounded time)
    // until every handle opened here was closed.
    ~ScriptedIcmpEchoProvider() override;

    Result<std::unique_ptr<IcmpEcho>> open() override;

    // 0: opening works; otherwise it fails with this errno.
    void setOpenError(int error);
    // 0: sending works; otherwise every request fails with this errno.
    void setSendError(int error);

    QList<Request> requests() const;
    // Posts the outcome of that request (by index into requests()); false when
    // its handle was closed or it was completed already.
    bool complete(int request, const EchoReplies &replies);

    int openedHandles() const;
    int closedHandles() const;
    // Whether a handle was closed on a thread other than the one that opened it.
    bool closedOffOpeningThread() const;

private:
    friend class ScriptedIcmpEcho;

    mutable QMutex mutex;
    QWaitCondition handleClosed;
    int openError = 0;
    int sendError = 0;
    QList<Request> recorded;
    // Where each request's outcome goes; null once completed or its handle closed.
    std::vector<EchoCompletions *> completionOf;
    std::vector<bool> handleOpen;
    std::vector<std::thread::id> openedOn;
    int closed = 0;
    bool closedElsewhere = false;
};

} // namespace corvel::platform
