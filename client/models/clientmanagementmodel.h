#pragma once

#include <QAbstractListModel>
#include <QJsonArray>

namespace corvel {

// The clients of one container on the user's own server, as the users
// controller last read or changed its clients table: one row per issued
// client configuration. It never talks to the server itself.
class ClientManagementModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        ClientIdRole = Qt::UserRole + 1,
        ClientNameRole,
        CreationDateRole,
        LatestHandshakeRole,
        DataReceivedRole,
        DataSentRole,
        AllowedIpsRole,
    };

    using QAbstractListModel::QAbstractListModel;
    ~ClientManagementModel() override = default;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Always text: a member that is missing or not a text reads empty.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(const QJsonArray &clients);
    // Mirrors a rename the users controller already made on the server.
    void updateClientName(int row, const QString &newName);

private:
    QJsonArray m_clients;
};

} // namespace corvel
