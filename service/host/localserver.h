#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "common/ipc/daemonpipe.h"
#include "platform/installation/installationlayout.h"
#include "service/daemon/daemonlocalserver.h"
#include "service/daemon/linuxdaemon.h"
#include "service/ipc/ipcserver.h"

class QEventLoop;
class QLocalServer;

namespace corvel {

class ClientConnection;
class NetworkControl;
namespace platform {
class IkeConnections;
}
class PeerIdentity;
class ServiceLogControl;

// What the local server works with; the service passes the system's.
struct LocalServerParts
{
    NetworkControl *network = nullptr;
    OwnedTapAdapterControl *ownedTap = nullptr;
    ServiceLogControl *log = nullptr;
    const PeerIdentity *peerIdentity = nullptr;
    // The only program admitted on the main pipe; empty: the client beside the service.
    QString clientImagePath;
    // The service's own program: a peer running it is its command line
    // asking whether the service runs (-v, a second start), no intruder.
    // Empty: this process's program.
    QString serviceImagePath;
    // An absolute path: its folder is made safe first (runtimefolder.h).
    QString pipeName = InstallationLayout::serviceSocketPath();
    QString daemonPipe = daemonPipeName();
    // How long a service already holding the name has to answer.
    int liveServiceProbeMs = 500;
    ClientLimits limits;
    // The IKEv2 connections; the service's own in its charon when empty.
    std::shared_ptr<platform::IkeConnections> ikeConnections;
};

// The service's root object: the main pipe with its peer check, one
// connection per admitted client, each on a thread of its own, over the one
// dispatcher, and the resumable sequence that undoes the service's changes
// to the machine when it stops.
class LocalServer : public QObject
{
public:
    enum class StartFailure { None, NameHeldByLiveService, CannotListen };

    explicit LocalServer(LocalServerParts parts, QObject *parent = nullptr);
    ~LocalServer() override;

    StartFailure startFailure() const { return failure; }
    bool isListening() const;
    QString listenError() const { return errorText; }

    IpcServer &dispatcher() { return ipcServer; }
    LinuxDaemon &tunnelDaemon() { return daemon; }
    bool isDaemonPipeListening() const { return daemonServer.isListening(); }
    quint32 shutdownStep() const { return step; }
    // What the shutdown does at this step, in words for the service manager;
    // once done, with the steps it gave up.
    static QString shutdownStepText(quint32 step, const QList<quint32> &abandoned = {});
    // The user of each client admitted and still connected.
    QList<quint32> clientUserIds() const;

    bool tryShutdown();
    // Ends a stop whose pending step keeps failing: that step, which has
    // just failed, is left undone and every later one runs once (the
    // children get the time their end takes), so that whatever can be put
    // back is, the kill switch last, in the state the user chose; a later
    // step that fails is left undone too. False only while a call of the
    // sequence is running.
    bool giveUpStuckStep();
    // The steps a stop left undone, in order.
    QList<quint32> abandonedSteps() const { return abandoned; }
    void observePendingDnsShutdown();
    void setShutdownProgressCallback(std::function<void()> callback) { shutdownProgressCallback = std::move(callback); }

private:
    void listen();
    bool prepareFolders();
    void acceptConnection();
    // Whether the peer of a refused connection runs the service's own program.
    bool peerRunsServiceProgram(qintptr socketDescriptor) const;
    void release(ClientConnection *connection);
    int connectionsOf(quint32 userId) const;
    bool runStep(quint32 number);
    bool runShutdown(bool givingUp);
    // Runs the step once; failing, it is given up (the children's after the time their end takes).
    void runStepGivingUp(quint32 number);
    bool waitForChildren();
    void beginShutdown();
    void abandonStep(quint32 number);

    // Hands an IKEv2 connection's state to the client connections' fronts, on this thread.
    void deliverIkev2State(quint64 connection, quint32 state, quint32 end);

    LocalServerParts parts;
    std::shared_ptr<QLocalServer> listener;
    IpcServer ipcServer;
    std::vector<std::unique_ptr<ClientConnection>> connections;
    quint64 connectionCounter = 0;
    StartFailure failure = StartFailure::None;
    QString errorText;
    bool shutdownBusy = false;
    quint32 step = 0;
    bool shutdownDone = false;
    QList<quint32> abandoned;
    bool dnsHookPending = false;
    // Ended by the children's events while a stop that gives up waits for them.
    QEventLoop *childEventLoop = nullptr;
    std::function<void()> shutdownProgressCallback;
    DaemonLocalServer daemonServer;
    LinuxDaemon daemon;
};

} // namespace corvel
