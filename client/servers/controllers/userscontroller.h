#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

#include "client/servers/controllers/clientstable.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"
#include "common/model/servercredentials.h"

class SecureServersRepository;

namespace corvel {

class SshSession;

// The clients of one container of a user's own server: the clients table
// inside the container, rebuilt from the VPN service's own state when it is
// empty, with live WireGuard figures merged in; adding, renaming and
// revoking clients. Slots run on their caller's thread and block on SSH.
// One operation runs at a time; each works on its own copy of the table and
// publishes it when it ends, and its signals come after that, on the
// caller's thread.
class UsersController : public QObject
{
    Q_OBJECT
public:
    using WgShowData = clientstable::WgShowData;

    explicit UsersController(SecureServersRepository *serversRepository, QObject *parent = nullptr);
    ~UsersController() override;

    // The table as the last operation left it.
    QJsonArray clientsTable() const;

public slots:
    ErrorCode updateClients(const QString &serverId, DockerContainer container);
    ErrorCode appendClient(const QString &serverId, const QString &clientId, const QString &clientName,
                           DockerContainer container);
    ErrorCode renameClient(const QString &serverId, int row, const QString &userName, DockerContainer container);
    ErrorCode renameClient(const QString &serverId, int row, const QString &userName, DockerContainer container,
                           bool addTimeStamp);
    ErrorCode revokeClient(const QString &serverId, int index, DockerContainer container);
    ErrorCode revokeClient(const QString &serverId, const ContainerConfig &containerConfig,
                           DockerContainer container);

signals:
    void clientsUpdated(QJsonArray clients);
    void clientAdded(QJsonObject client);
    void clientRenamed(int row, QString newName);
    void clientRevoked(int row);
    void revokeFinished(ErrorCode errorCode);
    void adminConfigRevoked(QString serverId, DockerContainer container);

private:
    // One operation: its server, SSH connection, table copy and the signals
    // it sends once the table is published.
    struct Operation;

    // Serialises `work`, publishes its table and then sends its signals.
    ErrorCode run(const std::function<ErrorCode(Operation &)> &work);
    ErrorCode revokeRowOf(Operation &op, const QString &serverId, int index, DockerContainer container);
    // The server's credentials into the operation; false when the record
    // or its credentials are unusable.
    bool access(Operation &op, const QString &serverId) const;
    ErrorCode readTable(Operation &op, DockerContainer container);
    ErrorCode uploadTable(Operation &op, DockerContainer container);

    ErrorCode listClients(Operation &op, const QString &serverId, DockerContainer container);
    ErrorCode renameRow(Operation &op, int row, const QString &userName, DockerContainer container,
                        bool addTimeStamp);
    ErrorCode rebuild(Operation &op, DockerContainer container, int &counter);
    ErrorCode getOpenVpnClients(Operation &op, DockerContainer container, int &counter);
    ErrorCode getWireGuardClients(Operation &op, DockerContainer container, int &counter);
    ErrorCode getXrayClients(Operation &op, DockerContainer container, int &counter);
    ErrorCode wgShow(Operation &op, DockerContainer container, QList<WgShowData> &peers);

    // The container's procedure for a row: the id is checked first.
    ErrorCode revokeRow(Operation &op, int row, DockerContainer container);
    ErrorCode revokeOpenVpn(Operation &op, int row, const QString &clientId, DockerContainer container);
    ErrorCode revokeWireGuard(Operation &op, int row, const QString &clientId, DockerContainer container);
    ErrorCode revokeXray(Operation &op, int row, const QString &clientId, DockerContainer container);
    ErrorCode runCommand(Operation &op, DockerContainer container, const QString &command,
                         QString *output = nullptr, bool separateChunks = false);

    SecureServersRepository *m_serversRepository;
    QMutex m_operationMutex; // one operation at a time
    mutable QMutex m_tableMutex; // guards m_clientsTable
    QJsonArray m_clientsTable;
};

} // namespace corvel
