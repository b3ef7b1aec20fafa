#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <QVariant>

#include <functional>
#include <memory>

class IpcInterfaceSource;
class IpcProcessInterfaceSource;

namespace corvel::ipctest {

// One call as the service received it.
struct RecordedIpcCall
{
    int process = 0;      // 0: the service interface; n: privileged process n
    QByteArray signature; // normalised, e.g. "createTun(QString,QString)"
    QVariantList arguments;

    QByteArray name() const { return signature.left(signature.indexOf('(')); }
};

// How a slot answers. Delays are spent inside the slot and block the
// service's thread, as the real service's main thread is blocked.
struct IpcAnswer
{
    QVariant result;     // invalid: the slot's own default
    int delayMs = 0;
    bool never = false;  // holds the call until release() or the service stops

    static IpcAnswer value(const QVariant &result, int delayMs = 0) { return { result, delayMs, false }; }
    static IpcAnswer delayed(int delayMs) { return { QVariant(), delayMs, false }; }
    static IpcAnswer none() { return { QVariant(), 0, true }; }
};

// A stand-in of the privileged service for tests: both interfaces, served on
// a thread of their own over the real local sockets, publishing the service
// interface on the service's socket and each privileged process on its own
// numbered socket, in the run-time folder (installationlayout.h). Every call is recorded with its
// arguments; answers come from a script, otherwise from the defaults: true,
// the number of routes asked for, a new process for createPrivilegedProcess
// (numbers from 1), empty lists, maps and bytes.
//
// The sockets are files in the temporary folder: the test sets its own TMPDIR.
// The client admits it as the service: it names its own program as the one
// to expect ("KY_SERVICE_IMAGE"), for this process and the ones it starts.
class RecordingIpcService
{
public:
    using PeerCheck = std::function<bool(qintptr socketDescriptor)>;
    using CallObserver = std::function<void(const RecordedIpcCall &)>;

    RecordingIpcService();
    // Releases held calls, closes every pipe and stops the thread.
    ~RecordingIpcService();

    // Refuses connections for which the check fails; set before listen().
    void setPeerCheck(PeerCheck check);
    // Called on the service's thread for every call, after it is recorded.
    void setCallObserver(CallObserver observer);

    bool listen();

    // slot: a name ("flushDns") or a normalised signature ("waitForFinished(int)");
    // applies to the service and every process alike. A signature wins over a name.
    void setAnswer(const QByteArray &slot, const IpcAnswer &answer);
    // Used by the next call of that slot only, before the standing answer.
    void queueAnswer(const QByteArray &slot, const IpcAnswer &answer);
    // Lets every call held by IpcAnswer::none() return its default.
    void release();

    QList<RecordedIpcCall> calls() const;
    QList<RecordedIpcCall> calls(const QByteArray &slotName) const;
    void clearCalls();
    // Until that many calls came, processing the calling thread's events.
    bool waitForCalls(int count, int timeoutMs) const;

    // The numbers of the processes opened so far.
    QList<int> processes() const;
    static QString servicePipeName();
    static QString processPipeName(int process);

    // Runs on the service's thread with the service's or process n's source,
    // so the emitter can raise its signals the way the service does.
    void emitOnService(const std::function<void(IpcInterfaceSource &)> &emitter);
    bool emitOnProcess(int process, const std::function<void(IpcProcessInterfaceSource &)> &emitter);

    QThread *thread();

private:
    class Core;
    std::unique_ptr<Core> m_core;
};

} // namespace corvel::ipctest
