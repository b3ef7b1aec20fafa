#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

#include "service/ipc/clientlimits.h"
#include "service/privileged/ipcserverprocess.h"

namespace corvel {

class HeldBytesBudget;
class PeerIdentity;
class ProcessPipeServer;

// One privileged process with the pipe its client reaches it on, served on a
// thread of its own: a client's wait on its child, a slow start or a stubborn
// stop holds only this pipe, never the dispatcher's thread, which serves
// every other caller and the service's stop. The pipe admits only the client
// program of the user it was made for. Made and asked on the dispatcher's
// thread, which waits for the pipe's thread only when the pipe goes. A
// child whose clients all left is ended: no client is left to stop it.
class ProcessPipe : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int number = 0;
        quint32 ownerUserId = 0;
        // The client program the pipe admits, and how a peer is known.
        QString clientImagePath;
        const PeerIdentity *peerIdentity = nullptr;
        ClientLimits limits;
        PrivilegedProcessEnvironment environment;
        // What its connections' messages draw from; none: no bound but the message's.
        std::shared_ptr<HeldBytesBudget> heldBytes;
    };

    explicit ProcessPipe(Settings settings);
    // Ends the pipe's thread; a child still running ends with its process.
    ~ProcessPipe() override;

    // Listens at the path and starts serving; false, with the reason, when
    // nothing can listen there.
    bool open(const QString &path, QString *error);

    int number() const { return settings.number; }
    quint32 ownerUserId() const { return settings.ownerUserId; }
    // Whether its running tun2socks child holds the link of that name the
    // service made for it.
    bool holdsTunLink(const QString &name) const;
    // That, or whether its running OpenVPN child runs on the owned adapter of that name.
    bool holdsLink(const QString &name) const;

    // From now on the process refuses to start; onEvent hears of every end
    // or refusal of its child and of every stop tried.
    void beginStopping(std::function<void()> onEvent);
    // True once no child runs and none can start any more. Otherwise the
    // child is asked, on the pipe's thread, to end, and onEvent hears when
    // that was tried; a later call answers.
    bool confirmStopped();

signals:
    // The pipe serves no client and holds no child: it may go.
    void released();
    // Its child ended (a tun2socks with the link it held): what the caller
    // set on that link is left over.
    void childEnded();

private:
    void stopTried(bool stopped);

    const Settings settings;
    QThread thread;
    // Lives on the pipe's thread once open; deleted there when it ends.
    ProcessPipeServer *server;
    bool serving = false;
    bool confirmed = false;
    bool stopCheckPending = false;
    std::function<void()> onStopEvent;

    friend class ProcessPipeServer;
};

} // namespace corvel
