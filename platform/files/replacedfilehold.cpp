/*
 * Holds a file's descriptor and closes it either in the destructor or on a pool thread. Background
 * closes share one process-wide count under a mutex, which waitForReleases watches until it drops
 * to zero.
 */
#include "platform/files/replacedfilehold.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <fcntl.h>
#include <unistd.h>

namespace corvel::platform {

namespace {

// The releases handed to the pool and not yet closed.
struct PendingReleases
{
    QMutex mutex;
    QWaitCondition closed;
    int count = 0;
};

PendingReleases &pendingReleases()
{
    static PendingReleases pending;
    return pending;
}

} // namespace

// O_NONBLOCK keeps the open from waiting for a writer if the path names a FIFO.
ReplacedFileHold::ReplacedFileHold(const QString &path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
{
}

ReplacedFileHold::~ReplacedFileHold()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ReplacedFileHold::releaseInBackground()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // The pool task now owns the descriptor; the destructor must not close it a second time.
    m_fd = -1;
    PendingReleases &pending = pendingReleases();
    {
        // Counted before the task starts, so a waiter cannot see zero while this close is still
        // due.
        QMutexLocker locker(&pending.mutex);
        ++pending.count;
    }
    // The global pool finishes its tasks before the process ends.
    QThreadPool::globalInstance()->start([fd, &pending] {
        ::close(fd);
        QMutexLocker locker(&pending.mutex);
        if (--pending.count == 0)
            pending.closed.wakeAll();
    });
}

bool ReplacedFileHold::waitForReleases(int msecs)
{
    PendingReleases &pending = pendingReleases();
    const QDeadlineTimer deadline = msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs);
    QMutexLocker locker(&pending.mutex);
    while (pending.count > 0) {
        // On timeout the count is read once more under the mutex, as the last close may have
        // finished just then.
        if (!pending.closed.wait(&pending.mutex, deadline))
            return pending.count == 0;
    }
    return true;
}

} // namespace corvel::platform
