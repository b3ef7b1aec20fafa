#pragma once

class QObject;
class QThread;

namespace corvel {

// Ends the worker thread at quit. The VPN object on it is asked, in the
// worker's own turn, to drop its protocol's signals and to disconnect; then
// the thread leaves its event loop. A worker stuck in one of its bounded
// blocking waits (the service's replies, the adapter's preparation) is waited
// for, never terminated: a terminated thread may die holding the settings
// store's lock or half-way through writing it.
class WorkerShutdown
{
public:
    struct Waits
    {
        int quitMs = 3000;
        // The longest blocking wait on the worker: preparing the owned adapter.
        int busyMs = 150000;
    };

    enum class Outcome { Finished, StillBusy };

    WorkerShutdown() = default;
    explicit WorkerShutdown(const Waits &waits) : m_waits(waits) {}

    // vpnConnection may be null; it must live on the thread.
    Outcome stop(QThread &thread, QObject *vpnConnection) const;

private:
    Waits m_waits;
};

} // namespace corvel
