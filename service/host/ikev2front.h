#pragma once

#include <QSet>

#include <functional>

#include "common/ipc/rep_ipc_interface_source.h"
#include "service/base/protectionhold.h"

namespace corvel {

class CallBudget;
namespace platform {
class IkeConnections;
}

// What one client connection sees of the service's IKEv2 connections: a
// request is checked as a whole before anything reaches charon, the
// certificate is opened from the bytes the client sent, a connection belongs
// to the caller's user (another user, root aside, cannot end it or read its
// state), its states reach only the client connection that made it, and what
// it made ends when it goes. A connection is part of the machine's
// protection: it is made only when the protection admits the caller, and
// holds it until it ends. It lives on the client connection's thread, where
// a connect waits for the IKE daemon.
class IpcIkev2Front : public IpcIkev2InterfaceSource
{
public:
    // The most connections one client connection holds at once.
    static constexpr int kMaxOpenConnections = 4;

    IpcIkev2Front(platform::IkeConnections *connections, quint32 clientUserId, std::function<bool()> serviceStopping,
                  QObject *parent = nullptr);
    ~IpcIkev2Front() override;

    // The share of the user's calls a connect takes; without one, none is counted.
    void setConnectBudget(CallBudget *budget);
    // How a connection meets the machine's protection; without it, nothing is asked.
    void setProtection(ProtectionHold hold) { protection = std::move(hold); }

    // A connection's state, on this object's thread: sent on when the connection is ours.
    void deliver(quint64 connection, quint32 state, quint32 end);

    quint64 connectIkev2(const QString &server, const QByteArray &certificate, const QString &password) override;
    bool disconnectIkev2(quint64 connection) override;
    quint32 ikev2State(quint64 connection) override;

private:
    bool refused() const;
    // The caller's user owns the connection, or the caller is root.
    bool mayControl(quint64 connection) const;
    // Forgets the connections no longer held, whoever ended them.
    void forgetEnded();
    // Ends a connection held; whether it was.
    bool endConnection(quint64 connection);

    platform::IkeConnections *connections;
    const quint32 clientUserId;
    std::function<bool()> serviceStopping;
    CallBudget *connectBudget = nullptr;
    ProtectionHold protection;
    QSet<quint64> openConnections;
};

} // namespace corvel
