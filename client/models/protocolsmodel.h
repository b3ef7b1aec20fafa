#pragma once

#include <QAbstractListModel>

#include "common/model/containerconfig.h"

namespace corvel {

// The protocol of the container being edited: which settings pages open for
// its server and client sides, its names and the native client
// configuration text. One row once a container is loaded.
class ProtocolsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        ProtocolNameRole = Qt::UserRole + 1,
        ServerProtocolPageRole,
        ClientProtocolPageRole,
        ProtocolIndexRole,
        ProtocolStringRole,
        RawConfigRole,
        IsClientProtocolExistsRole,
        IsWireGuardRole,
        IsCwgRole,
        IsOpenVpnRole,
        IsXrayRole,
        IsSftpRole,
        IsIpsecRole,
        IsSocks5ProxyRole,
        IsMtProxyRole,
        IsTelemtRole,
        IsTProxyRole,
    };

    using QAbstractListModel::QAbstractListModel;
    ~ProtocolsModel() override = default;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The client configuration text with line feeds only, each line ended
    // by one (so a text that ended with one ends with two).
    static QString normalizedRawConfig(const QString &nativeConfig);

public slots:
    void updateModel(const corvel::ContainerConfig &containerConfig);

private:
    DockerContainer m_container = DockerContainer::None;
    ProtocolConfig m_protocolConfig;
};

} // namespace corvel
