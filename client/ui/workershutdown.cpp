#include "client/ui/workershutdown.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace corvel {

WorkerShutdown::Outcome WorkerShutdown::stop(QThread &thread, QObject *vpnConnection) const
{
    if (!thread.isRunning())
        return Outcome::Finished;
    thread.requestInterruption();
    if (vpnConnection) {
        // Queued behind whatever the worker does now; the thread quits only
        // after both calls ran.
        QMetaObject::invokeMethod(
            vpnConnection,
            [vpnConnection] {
                QMetaObject::invokeMethod(vpnConnection, "disconnectSlots", Qt::DirectConnection);
                // A quit the user chose has disconnected by now; any other
                // end of the program (a signal, the session's end) keeps
                // the kill switch's block.
                QMetaObject::invokeMethod(vpnConnection, "stopTunnel", Qt::DirectConnection);
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
    } else {
        thread.quit();
    }
    if (thread.wait(m_waits.quitMs))
        return Outcome::Finished;
    qWarning("The worker thread is still busy at quit; waiting for its current step");
    if (thread.wait(m_waits.busyMs))
        return Outcome::Finished;
    qCritical("The worker thread did not finish; leaving it running");
    return Outcome::StillBusy;
}

} // namespace corvel
