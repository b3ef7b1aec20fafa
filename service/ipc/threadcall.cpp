/*
 * Queues a function onto another object's thread and blocks the caller until it has run or was
 * given up, with a shared record whose mutex settles which of the two comes first.
 */
#include "service/ipc/threadcall.h"

#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace corvel {

namespace {

// How soon a waiting caller notices that it must give up.
constexpr int kCallSliceMs = 50;

} // namespace

bool currentThreadAskedToEnd()
{
    return QThread::currentThread()->isInterruptionRequested();
}

bool runOnThreadOf(QObject *context, const std::function<void()> &work, const std::function<bool()> &abandon)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return true;
    }
    struct Call
    {
        QMutex mutex;
        bool abandoned = false;
        bool begun = false;
        QSemaphore done;
    };
    // Shared ownership, because a caller that gives up returns while the queued lambda still
    // waits, and the lambda reads this record later.
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
            context,
            [call, &work] {
                {
                    QMutexLocker locker(&call->mutex);
                    if (call->abandoned)
                        return;
                    call->begun = true;
                }
                // work is held by reference; that is valid here because the caller cannot return
                // once begun is set.
                work();
                call->done.release();
            },
            Qt::QueuedConnection);
    for (;;) {
        if (call->done.tryAcquire(1, kCallSliceMs))
            return true;
        if (abandon && abandon()) {
            QMutexLocker locker(&call->mutex);
            // Too late once the work has begun: the loop then goes on until done is released.
            if (!call->begun) {
                call->abandoned = true;
                return false;
            }
        }
    }
}

} // namespace corvel
