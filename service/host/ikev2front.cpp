/*
 * Carries one client's IKEv2 calls to the shared connections object and remembers in
 * openConnections the numbers of those it opened. A connect passes the stop check, the parsing and
 * cap, the budget, the certificate and the protection, in that order, and leaves with 0 at the
 * first refusal. The remembered set then decides which state changes deliver passes on and what
 * the destructor ends. Control by number goes by the owning user instead, so it also reaches
 * connections outside the set.
 */
#include "service/host/ikev2front.h"

#include <QDebug>

#include "common/ikev2/ikev2connectionrequest.h"
#include "platform/strongswan/ikeconnections.h"
#include "service/ipc/callbudget.h"
#include "service/privileged/clientcertificatebundle.h"

namespace corvel {

IpcIkev2Front::IpcIkev2Front(platform::IkeConnections *connections, quint32 clientUserId,
                             std::function<bool()> serviceStopping, QObject *parent)
    : IpcIkev2InterfaceSource(parent)
    , connections(connections)
    , clientUserId(clientUserId)
    , serviceStopping(std::move(serviceStopping))
{
}

IpcIkev2Front::~IpcIkev2Front()
{
    // Nothing a client connected outlives its connection.
    for (const quint64 connection : std::as_const(openConnections))
        endConnection(connection);
}

bool IpcIkev2Front::endConnection(quint64 connection)
{
    // Leaves openConnections alone, which lets the destructor call it while iterating over that
    // set. The protection is told only when terminate reports success.
    const bool ended = bool(connections->terminate(connection));
    if (ended && protection.ended)
        protection.ended();
    return ended;
}

void IpcIkev2Front::setConnectBudget(CallBudget *budget)
{
    connectBudget = budget;
}

bool IpcIkev2Front::refused() const
{
    // A missing connections object counts as a refusal, and an empty serviceStopping as a service
    // that is not stopping; calling an empty std::function would throw.
    return !connections || (serviceStopping && serviceStopping());
}

bool IpcIkev2Front::mayControl(quint64 connection) const
{
    // A connection without an owner is controlled by nobody, root included. With owner 1001, user
    // 1000 is refused while users 1001 and 0 pass.
    const std::optional<std::uint32_t> owner = connections ? connections->ownerOf(connection) : std::nullopt;
    return owner && (*owner == clientUserId || clientUserId == 0);
}

void IpcIkev2Front::forgetEnded()
{
    for (auto it = openConnections.begin(); it != openConnections.end();) {
        // erase already returns the next element, so the iterator advances only when the entry
        // stays.
        if (connections->ownerOf(*it))
            ++it;
        else
            it = openConnections.erase(it);
    }
}

void IpcIkev2Front::deliver(quint64 connection, quint32 state, quint32 end)
{
    // disconnectIkev2 removes the number before it ends the connection, so the states that follow
    // are not sent.
    if (openConnections.contains(connection))
        emit ikev2StateChanged(connection, state, end);
}

quint64 IpcIkev2Front::connectIkev2(const QString &server, const QByteArray &certificate, const QString &password)
{
    if (refused())
        return 0;
    // Must precede the cap check: with four numbers remembered and one of them ended, the set
    // shrinks to three and a new connect fits.
    forgetEnded();
    const std::optional<Ikev2ConnectionRequest> asked = Ikev2ConnectionRequest::read(server, certificate, password);
    if (!asked || openConnections.size() >= kMaxOpenConnections) {
        qWarning() << "Refused an IKEv2 connection: the request is malformed or the client holds too many";
        return 0;
    }
    // Held in a local until the method returns, so the share covers both opening the certificate
    // and the connect itself.
    const CallBudget::Share share = connectBudget ? connectBudget->take(clientUserId, "connectIkev2")
                                                  : CallBudget::Share();
    if (connectBudget && !share)
        return 0;
    const std::optional<ClientCertificateBundle> bundle =
        ClientCertificateBundle::open(asked->certificate, asked->password);
    if (!bundle) {
        qWarning() << "The client certificate is not one client certificate with its key and its CA";
        return 0;
    }
    quint64 made = 0;
    // Borrows made and bundle by reference, so admit has to run it before returning. If it is not
    // run, or the connect fails, made stays 0.
    const auto connect = [&] {
        const platform::Result<platform::IkeConnectionId> connected = connections->connect(
            { asked->server, { bundle->privateKey, bundle->certificate, bundle->authorities }, clientUserId });
        if (!connected) {
            qWarning().noquote() << "The IKEv2 connection was not started:"
                                 << QString::fromStdString(connected.failure().text());
            return false;
        }
        openConnections.insert(*connected);
        made = *connected;
        return true;
    };
    // Charon's policies route the machine's traffic: only the user the
    // protection admits connects.
    if (protection.admit)
        protection.admit(connect);
    else
        connect();
    return made;
}

bool IpcIkev2Front::disconnectIkev2(quint64 connection)
{
    if (!connections || !mayControl(connection))
        return false;
    // Does nothing when the connection was made through another client connection, which the same
    // user or root may still end here.
    openConnections.remove(connection);
    return endConnection(connection);
}

quint32 IpcIkev2Front::ikev2State(quint64 connection)
{
    if (!mayControl(connection))
        return 0;
    // The connection may vanish after the ownership check; a missing state then reads as Down.
    return quint32(connections->state(connection).value_or(platform::IkeConnectionState::Down));
}

} // namespace corvel
