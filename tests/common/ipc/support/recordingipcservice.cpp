/*
 * Plays the service's side of the IPC interfaces for tests: it listens on the service's socket
 * names, logs the slot calls that arrive and answers them from a script. The published objects
 * live on a thread of their own; their slots go through one Recorder, which the test's thread
 * reads and scripts under a mutex. Work on the published objects is queued to that thread and
 * waited for. A peer check has to be set before listen(), which copies it, while answers may be
 * scripted at any time. Process interfaces come into being when a client calls
 * createPrivilegedProcess().
 */
#include "recordingipcservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QQueue>
#include <QRemoteObjectHost>
#include <QWaitCondition>

#include <map>

#include "common/ipc/rep_ipc_interface_source.h"
#include "platform/installation/installationlayout.h"
#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/clientlimits.h"
#include "service/ipc/directanswers.h"
#include "service/ipc/remoteobjectsgate.h"

using corvel::DirectAnswers;
using corvel::RemoteObjectsGate;

namespace corvel::ipctest {

namespace {

// Keeps each argument as its own variant with its type, so a string and a string list give a list
// of two entries, not a flattened one.
template<typename... Args>
QVariantList argumentList(const Args &...args)
{
    return { QVariant::fromValue(args)... };
}

// A local server whose accepted sockets feed one host without an address of
// its own; the object is published once the first socket is attached (before
// that the host has no transport and a publication fails). Each connection is
// read and answered through the service's own device, with its bound.
class PipeListener
{
public:
    // The peer check is copied, so a later change does not reach this listener. The gate is kept
    // by reference and must outlive it.
    PipeListener(QObject *source, const RecordingIpcService::PeerCheck &peerCheck, quint32 maxMessageBytes,
                 const RemoteObjectsGate &gate, bool mainInterface = false)
        : m_source(source), m_peerCheck(peerCheck), m_maxMessageBytes(maxMessageBytes), m_gate(gate)
    {
        // The main interface's quick questions are answered as the service
        // answers them, without the host.
        if (mainInterface)
            m_directAnswers = DirectAnswers::forMainInterface(source);
        // Socket options are applied when the server starts to listen, so this has to come before
        // listen().
        m_server.setSocketOptions(QLocalServer::WorldAccessOption);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] { acceptPending(); });
    }

    bool listen(const QString &name)
    {
        // A socket file left by a run that ended abruptly would make listen() fail, hence the
        // removal before it; the directory may not exist yet either.
        QDir().mkpath(QFileInfo(name).absolutePath());
        QLocalServer::removeServer(name);
        // Credentials are switched on only once there is a listening descriptor; failure of either
        // step makes the whole call false.
        return m_server.listen(name) && BoundedMessageDevice::passCredentials(m_server.socketDescriptor());
    }

private:
    void acceptPending()
    {
        // Takes all waiting connections in one go; a refused one is dropped and the loop carries
        // on with the next.
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            // An empty check admits every peer.
            if (m_peerCheck && !m_peerCheck(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // The service's own gate: the client's calls must pass it.
            const RemoteObjectsGate &gate = m_gate;
            // The local reference lets the filter capture the gate itself and not this listener.
            auto *device = new BoundedMessageDevice(BoundedMessageDevice::takeConnection(socket), m_maxMessageBytes,
                                                    [&gate](QByteArrayView body) { return gate.admits(body); },
                                                    &m_server);
            // Null for process interfaces, whose messages then all take the way through the host.
            if (const DirectAnswers *answers = m_directAnswers.get())
                device->answerDirectly([answers](QByteArrayView body) { return answers->question(body); });
            m_host.addHostSideConnection(device);
            // A failed publication leaves the flag false, so the next connection tries again;
            // after a success the object is not published twice.
            if (!m_published)
                m_published = m_host.enableRemoting(m_source);
        }
    }

    // Not owned. The object must outlive the host that publishes it, so owners destroy the
    // listener first.
    QObject *m_source;
    RecordingIpcService::PeerCheck m_peerCheck;
    const quint32 m_maxMessageBytes;
    const RemoteObjectsGate &m_gate;
    // Declared before the server and the host, hence destroyed after them: the devices' callbacks
    // hold a bare pointer to it.
    std::unique_ptr<DirectAnswers> m_directAnswers;
    QLocalServer m_server;
    QRemoteObjectHost m_host;
    bool m_published = false;
};

// The calls and the script, shared by the test's thread and the service's thread.
class Recorder
{
public:
    // Records the call, then waits as scripted; the scripted result, or an
    // invalid variant for the slot's own default.
    QVariant handle(int process, const char *signature, const QVariantList &arguments);
    void stop();

    // Guards the data members below except openProcess, which is set once before any client can
    // connect.
    mutable QMutex mutex;
    // Woken by a new call, by a release and by the stop, so each waiter has to check its own
    // condition again.
    mutable QWaitCondition changed;
    QList<RecordedIpcCall> calls;
    // Keys are either a full signature or a bare slot name. A standing answer is reused; a queued
    // one is spent by one call.
    QHash<QByteArray, IpcAnswer> standing;
    QHash<QByteArray, QQueue<IpcAnswer>> queued;
    QList<int> opened;
    // A count and not a flag: a sleeping call compares it with the value it saw when recorded, so
    // one release ends the waits under way and leaves later calls alone.
    quint64 releases = 0;
    RecordingIpcService::CallObserver observer;
    std::function<int()> openProcess; // runs on the service's thread

private:
    // Expects the mutex to be held by the caller.
    IpcAnswer takeAnswer(const QByteArray &signature);
    void wait(QDeadlineTimer deadline, quint64 releasesSeen);

    bool m_stopping = false;
};

// Adds scripting to a generated source class. Process 0 stands for the main interface, higher
// numbers for the opened processes.
template<typename Source>
class Recording : public Source
{
public:
    Recording(Recorder &recorder, int process) : m_recorder(recorder), m_process(process) { }

protected:
    // The fallback serves only when no result was scripted. A scripted false is a valid variant
    // and is returned as false, even where the fallback is true.
    template<typename Result>
    Result answer(const char *signature, const QVariantList &arguments, Result fallback)
    {
        const QVariant scripted = m_recorder.handle(m_process, signature, arguments);
        return scripted.isValid() ? scripted.value<Result>() : fallback;
    }
    // For slots without a result: a scripted delay still holds the slot up, and the scripted value
    // is dropped.
    void record(const char *signature, const QVariantList &arguments) { m_recorder.handle(m_process, signature, arguments); }

    Recorder &m_recorder;
    const int m_process;
};

// Unscripted, actions report success and queries report an empty or false state. The signature
// strings are the keys that scripts and lookups match, so they must follow the slots' parameter
// types.
class RecordingServiceInterface : public Recording<IpcInterfaceSource>
{
public:
    using Recording::Recording;

    int createPrivilegedProcess() override
    {
        // A scripted result replaces the opening: the client gets that number, but no pipe is
        // created for it. Otherwise a real pipe is opened here, on the service's thread.
        const QVariant scripted = m_recorder.handle(m_process, "createPrivilegedProcess()", {});
        return scripted.isValid() ? scripted.toInt() : m_recorder.openProcess();
    }
    int routeAddList(const QString &gw, const QStringList &ips) override
    {
        // Defaults to the number of addresses given, so a list of three answers 3, as if each had
        // been added.
        return answer("routeAddList(QString,QStringList)", argumentList(gw, ips), int(ips.size()));
    }
    bool clearSavedRoutes() override { return answer("clearSavedRoutes()", {}, true); }
    bool routeDeleteList(const QString &gw, const QStringList &ip) override
    {
        return answer("routeDeleteList(QString,QStringList)", argumentList(gw, ip), true);
    }
    bool flushDns() override { return answer("flushDns()", {}, true); }
    void resetIpStack() override { record("resetIpStack()", {}); }
    bool checkAndInstallDriver() override { return answer("checkAndInstallDriver()", {}, true); }
    QStringList getTapList() override { return answer("getTapList()", {}, QStringList()); }
    bool releaseOwnedOpenVpnAdapter(const QString &expectedGuid) override
    {
        return answer("releaseOwnedOpenVpnAdapter(QString)", argumentList(expectedGuid), true);
    }
    QVariantMap ownedOpenVpnAdapterState() override { return answer("ownedOpenVpnAdapterState()", {}, QVariantMap()); }
    QVariantMap prepareOwnedOpenVpnAdapter() override { return answer("prepareOwnedOpenVpnAdapter()", {}, QVariantMap()); }
    bool releaseOwnedOpenVpnAdapterLease(const QString &leaseId) override
    {
        return answer("releaseOwnedOpenVpnAdapterLease(QString)", argumentList(leaseId), true);
    }
    void cleanUp() override { record("cleanUp()", {}); }
    void setLogsEnabled(bool enabled) override { record("setLogsEnabled(bool)", argumentList(enabled)); }
    void clearLogs() override { record("clearLogs()", {}); }
    bool createTun(const QString &dev, const QString &subnet) override
    {
        return answer("createTun(QString,QString)", argumentList(dev, subnet), true);
    }
    bool deleteTun(const QString &dev) override { return answer("deleteTun(QString)", argumentList(dev), true); }
    bool StartRoutingIpv6() override { return answer("StartRoutingIpv6()", {}, true); }
    bool StopRoutingIpv6() override { return answer("StopRoutingIpv6()", {}, true); }
    bool disableKillSwitch() override { return answer("disableKillSwitch()", {}, true); }
    bool releaseKillSwitch() override { return answer("releaseKillSwitch()", {}, true); }
    bool isKillSwitchHeld() override { return answer("isKillSwitchHeld()", {}, false); }
    bool isHeldBlockAnotherUsers() override { return answer("isHeldBlockAnotherUsers()", {}, false); }
    bool disableAllTraffic() override { return answer("disableAllTraffic()", {}, true); }
    bool refreshKillSwitch(bool enabled) override
    {
        return answer("refreshKillSwitch(bool)", argumentList(enabled), true);
    }
    bool addKillSwitchAllowedRange(const QStringList &ranges) override
    {
        return answer("addKillSwitchAllowedRange(QStringList)", argumentList(ranges), true);
    }
    bool resetKillSwitchAllowedRange(const QStringList &ranges) override
    {
        return answer("resetKillSwitchAllowedRange(QStringList)", argumentList(ranges), true);
    }
    bool enablePeerTraffic(const QJsonObject &configStr) override
    {
        return answer("enablePeerTraffic(QJsonObject)", argumentList(configStr), true);
    }
    bool enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex) override
    {
        return answer("enableKillSwitch(QJsonObject,int)", argumentList(excludeAddr, vpnAdapterIndex), true);
    }
    bool updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers) override
    {
        return answer("updateResolvers(QString,QList<QHostAddress>)", argumentList(ifname, resolvers), true);
    }
    bool restoreResolvers() override { return answer("restoreResolvers()", {}, true); }
    bool xrayStart(const QString &config) override { return answer("xrayStart(QString)", argumentList(config), true); }
    bool xrayStop() override { return answer("xrayStop()", {}, true); }
    bool startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address) override
    {
        return answer("startNetworkCheck(QString,QString)", argumentList(serverIpv4Gateway, deviceIpv4Address), true);
    }
    bool stopNetworkCheck() override { return answer("stopNetworkCheck()", {}, true); }
};

// Starts no program. Calls are only logged, and signals such as the end of a process have to be
// sent by the test through emitOnProcess().
class RecordingProcessInterface : public Recording<IpcProcessInterfaceSource>
{
public:
    using Recording::Recording;

    void start() override { record("start()", {}); }
    void terminate() override { record("terminate()", {}); }
    void kill() override { record("kill()", {}); }
    void close() override { record("close()", {}); }
    bool stopAndConfirm() override { return answer("stopAndConfirm()", {}, true); }
    void setArguments(const QStringList &arguments) override
    {
        record("setArguments(QStringList)", argumentList(arguments));
    }
    void setInputChannelMode(QProcess::InputChannelMode mode) override
    {
        record("setInputChannelMode(QProcess::InputChannelMode)", argumentList(mode));
    }
    void setNativeArguments(const QString &arguments) override
    {
        record("setNativeArguments(QString)", argumentList(arguments));
    }
    void setProcessChannelMode(QProcess::ProcessChannelMode mode) override
    {
        record("setProcessChannelMode(QProcess::ProcessChannelMode)", argumentList(mode));
    }
    void setProgram(int programId) override { record("setProgram(int)", argumentList(programId)); }
    void setWorkingDirectory(const QString &dir) override { record("setWorkingDirectory(QString)", argumentList(dir)); }
    QByteArray readAll() override { return answer("readAll()", {}, QByteArray()); }
    QByteArray readAllStandardError() override { return answer("readAllStandardError()", {}, QByteArray()); }
    QByteArray readAllStandardOutput() override { return answer("readAllStandardOutput()", {}, QByteArray()); }
    // The overloads are logged under different signatures; a script keyed by the bare name
    // "waitForFinished" applies to both.
    bool waitForFinished() override { return answer("waitForFinished()", {}, true); }
    bool waitForFinished(int msecs) override { return answer("waitForFinished(int)", argumentList(msecs), true); }
    bool waitForStarted() override { return answer("waitForStarted()", {}, true); }
    bool waitForStarted(int msecs) override { return answer("waitForStarted(int)", argumentList(msecs), true); }
    qint64 processId() override { return answer("processId()", {}, qint64(0)); }
};

QVariant Recorder::handle(int process, const char *signature, const QVariantList &arguments)
{
    RecordedIpcCall call { process, QByteArray(signature), arguments };
    IpcAnswer scripted;
    RecordingIpcService::CallObserver notify;
    quint64 releasesSeen = 0;
    {
        // Logging, choosing the answer and noting the release count happen under one lock. Queued
        // answers thus go out in the order of the log, and a test that sees the call and then
        // releases it cannot come too early for the wait below.
        QMutexLocker lock(&mutex);
        calls.append(call);
        scripted = takeAnswer(call.signature);
        notify = observer;
        releasesSeen = releases;
        changed.wakeAll();
    }
    // Runs without the lock, so the observer may call back into the methods that take it. This
    // call's answer is already chosen; what the observer scripts counts from the next call.
    if (notify)
        notify(call);
    // "never" wins over a delay. The scripted result is still returned once a release or the stop
    // ends the wait.
    if (scripted.never)
        wait(QDeadlineTimer(QDeadlineTimer::Forever), releasesSeen);
    else if (scripted.delayMs > 0)
        wait(QDeadlineTimer(scripted.delayMs), releasesSeen);
    return scripted.result;
}

// Looks in this order: queued by signature, queued by name, standing by signature, standing by
// name. For "waitForFinished(int)" the name is "waitForFinished", so a queued answer under the
// bare name comes before a standing one under the full signature.
IpcAnswer Recorder::takeAnswer(const QByteArray &signature)
{
    const QByteArray name = signature.left(signature.indexOf('('));
    for (const QByteArray &key : { signature, name }) {
        auto once = queued.find(key);
        // A drained queue stays in the hash, so finding the key does not mean there is an answer
        // left.
        if (once != queued.end() && !once->isEmpty())
            return once->dequeue();
    }
    for (const QByteArray &key : { signature, name }) {
        if (standing.contains(key))
            return standing.value(key);
    }
    return {};
}

// Sleeps inside the slot until the deadline, a release or the service's stop.
void Recorder::wait(QDeadlineTimer deadline, quint64 releasesSeen)
{
    QMutexLocker lock(&mutex);
    // The loop is needed because the condition is also woken for other reasons. The mutex is free
    // during the sleep, but the service's thread is not: no other slot or queued work runs there
    // meanwhile.
    while (!m_stopping && releases == releasesSeen && !deadline.hasExpired())
        changed.wait(&mutex, deadline);
}

void Recorder::stop()
{
    // The flag is never taken back, so waits that begin after this return at once as well.
    QMutexLocker lock(&mutex);
    m_stopping = true;
    changed.wakeAll();
}

} // namespace

class RecordingIpcService::Core
{
public:
    // Runs on the service's thread, where the new server and its sockets must live. Returns the
    // process number, or -1 when its pipe cannot listen; the listener is then destroyed before its
    // source, being declared later.
    int openProcess()
    {
        const int number = ++m_lastProcess; // a number whose pipe failed is not reused
        auto source = std::make_unique<RecordingProcessInterface>(recorder, number);
        auto listener = std::make_unique<PipeListener>(source.get(), peerCheck, ClientLimits().maxProcessMessageBytes,
                                                       RemoteObjectsGate::processInterface());
        if (!listener->listen(processPipeName(number)))
            return -1;
        processes[number] = std::move(source);
        processListeners[number] = std::move(listener);
        // The number is made public last, so one that processes() returns already has a listening
        // pipe.
        QMutexLocker lock(&recorder.mutex);
        recorder.opened.append(number);
        return number;
    }

    Recorder recorder;
    PeerCheck peerCheck;
    QThread thread;
    QObject context; // lives on the service's thread; work is queued to it

    // Objects of the service's thread.
    std::unique_ptr<IpcInterfaceSource> service;
    std::unique_ptr<PipeListener> serviceListener;
    std::map<int, std::unique_ptr<IpcProcessInterfaceSource>> processes;
    std::map<int, std::unique_ptr<PipeListener>> processListeners;

private:
    int m_lastProcess = 0;
};

RecordingIpcService::RecordingIpcService() : m_core(std::make_unique<Core>())
{
    // The client admits only the service program it expects: this one, for
    // clients in this process and in the ones it starts from now on.
    qputenv("KY_SERVICE_IMAGE", QFile::encodeName(QCoreApplication::applicationFilePath()));
    // Moved before the thread starts; from then on, calls queued to this object run on that
    // thread.
    m_core->context.moveToThread(&m_core->thread);
    m_core->thread.setObjectName(QStringLiteral("recording-ipc-service"));
    m_core->thread.start();
    Core *core = m_core.get();
    // Set before listen() can bring in a client, which is why it needs no lock.
    core->recorder.openProcess = [core] { return core->openProcess(); };
}

RecordingIpcService::~RecordingIpcService()
{
    Core *core = m_core.get();
    // Has to come first: a slot sleeping without a deadline would keep the thread from reaching
    // the queued teardown, and the blocking call below would never return.
    core->recorder.stop();
    // Sockets and hosts are destroyed on the thread they live on, and listeners before the objects
    // they publish.
    QMetaObject::invokeMethod(&core->context, [core] {
        core->serviceListener.reset();
        core->service.reset();
        core->processListeners.clear();
        core->processes.clear();
    }, Qt::BlockingQueuedConnection);
    core->thread.quit();
    // The thread object must not be destroyed while its thread still runs.
    core->thread.wait();
}

void RecordingIpcService::setPeerCheck(PeerCheck check)
{
    // Taken without a lock, so it belongs before listen(). Each listener copies the check when it
    // is created.
    m_core->peerCheck = std::move(check);
}

void RecordingIpcService::setCallObserver(CallObserver observer)
{
    QMutexLocker lock(&m_core->recorder.mutex);
    m_core->recorder.observer = std::move(observer);
}

bool RecordingIpcService::listen()
{
    bool listening = false;
    Core *core = m_core.get();
    // Blocks until the listener is up, which keeps the captured local valid. Called from the
    // service's own thread, it would wait for itself.
    QMetaObject::invokeMethod(&core->context, [core, &listening] {
        core->service = std::make_unique<RecordingServiceInterface>(core->recorder, 0);
        core->serviceListener =
                std::make_unique<PipeListener>(core->service.get(), core->peerCheck, ClientLimits().maxMainMessageBytes,
                                               RemoteObjectsGate::mainInterface(), true);
        listening = core->serviceListener->listen(servicePipeName());
    }, Qt::BlockingQueuedConnection);
    return listening;
}

void RecordingIpcService::setAnswer(const QByteArray &slot, const IpcAnswer &answer)
{
    // Replaces an earlier standing answer for the same key; queued answers still go first.
    QMutexLocker lock(&m_core->recorder.mutex);
    m_core->recorder.standing.insert(slot, answer);
}

void RecordingIpcService::queueAnswer(const QByteArray &slot, const IpcAnswer &answer)
{
    QMutexLocker lock(&m_core->recorder.mutex);
    m_core->recorder.queued[slot].enqueue(answer);
}

void RecordingIpcService::release()
{
    QMutexLocker lock(&m_core->recorder.mutex);
    // Ends the waits of calls already logged. A call logged at count 2 sleeps until the count is
    // 3, and one logged afterwards waits for the next release.
    ++m_core->recorder.releases;
    m_core->recorder.changed.wakeAll();
}

QList<RecordedIpcCall> RecordingIpcService::calls() const
{
    QMutexLocker lock(&m_core->recorder.mutex);
    return m_core->recorder.calls;
}

QList<RecordedIpcCall> RecordingIpcService::calls(const QByteArray &slotName) const
{
    QList<RecordedIpcCall> matching;
    // Walks a copy, so the lock is not held while matching. "waitForStarted" finds both overloads,
    // "waitForStarted(int)" only one.
    for (const RecordedIpcCall &call : calls()) {
        if (call.name() == slotName || call.signature == slotName)
            matching.append(call);
    }
    return matching;
}

void RecordingIpcService::clearCalls()
{
    // Empties the log only: scripts, the release count and the opened processes stay.
    // waitForCalls() counts from zero again.
    QMutexLocker lock(&m_core->recorder.mutex);
    m_core->recorder.calls.clear();
}

// Waits until the log holds at least this many calls in total, not this many new ones.
bool RecordingIpcService::waitForCalls(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    Recorder &recorder = m_core->recorder;
    for (;;) {
        // The caller's own thread may hold the client: its writes leave only
        // while its events are processed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Locked only after the events are processed, since their handlers may themselves use
        // methods that take the mutex.
        QMutexLocker lock(&recorder.mutex);
        if (recorder.calls.size() >= count)
            return true;
        // Checked after the count, so even a timeout of 0 gets one look at the log.
        if (deadline.hasExpired())
            return false;
        // Sleeps 5 ms at most, so that events are processed again soon; with 2 ms left it sleeps
        // 2.
        recorder.changed.wait(&recorder.mutex, QDeadlineTimer(qMin<qint64>(5, deadline.remainingTime())));
    }
}

QList<int> RecordingIpcService::processes() const
{
    QMutexLocker lock(&m_core->recorder.mutex);
    return m_core->recorder.opened;
}

QString RecordingIpcService::servicePipeName()
{
    return InstallationLayout::serviceSocketPath();
}

QString RecordingIpcService::processPipeName(int process)
{
    return InstallationLayout::processSocketPath(process);
}

void RecordingIpcService::emitOnService(const std::function<void(IpcInterfaceSource &)> &emitter)
{
    Core *core = m_core.get();
    // Signals are emitted on the thread the object lives on. Before listen() there is no object
    // and nothing happens. While a slot sleeps there, this call waits for it too, so a slot held
    // without a deadline has to be released first.
    QMetaObject::invokeMethod(&core->context, [core, &emitter] {
        if (core->service)
            emitter(*core->service);
    }, Qt::BlockingQueuedConnection);
}

bool RecordingIpcService::emitOnProcess(int process, const std::function<void(IpcProcessInterfaceSource &)> &emitter)
{
    bool found = false;
    Core *core = m_core.get();
    QMetaObject::invokeMethod(&core->context, [core, process, &emitter, &found] {
        const auto it = core->processes.find(process);
        // False for a number that was never opened or whose pipe failed; the emitter is then not
        // called.
        found = it != core->processes.end();
        if (found)
            emitter(*it->second);
    }, Qt::BlockingQueuedConnection);
    return found;
}

QThread *RecordingIpcService::thread()
{
    // Still owned by this object: the pointer is good only as long as the service exists.
    return &m_core->thread;
}

} // namespace corvel::ipctest
