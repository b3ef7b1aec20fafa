#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "common/model/serverdescription.h"

namespace corvel {

// The stored servers as the pages list them: one row per description, in the
// order given, and the id of the default server. It only presents what its
// controller hands it and never reads or writes the repositories.
class ServersModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        ServerDescriptionRole,
        HostNameRole,
        ServerIdRole,
        CredentialsLoginRole,
        IsDefaultRole,
        HasWriteAccessRole,
        DefaultContainerRole,
        HasInstalledContainersRole,
        IsServerFromGatewayApiRole,
        IsSubscriptionExpiredRole,
        IsSubscriptionExpiringSoonRole
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;
    ~ServersModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Replaces every row and the default id in one reset.
    void updateModel(const QList<corvel::ServerDescription> &descriptions, const QString &defaultServerId);
    // Moves the default marker, announcing only the rows that lose and gain it.
    void setDefaultServerId(const QString &serverId);

private:
    // The first row with that id; -1 for an empty id or none.
    int rowOfServer(const QString &serverId) const;
    void announceDefaultMarker(int row);

    QList<ServerDescription> m_rows;
    QString m_defaultServerId;
};

} // namespace corvel
