/*
 * Declares a one-row Qt model through which a page edits a WireGuard configuration, with
 * EditedSettings holding both the edited and the loaded copy.
 */
#pragma once

#include "client/models/singlerowmodel.h"
#include "client/models/vpnsettingsdefaults.h"
#include "common/core/containers.h"
#include "common/model/wireguardprotocolconfig.h"

namespace corvel {

// The WireGuard settings page: subnet, port and the client's MTU.
class WireGuardConfigModel : public SingleRowModel
{
    Q_OBJECT
public:
    // Starts above Qt::UserRole to stay clear of Qt's own roles. A new role needs a case in data()
    // and setData() and a name in roleNames().
    enum Roles { SubnetAddressRole = Qt::UserRole + 1, PortRole, ClientMtuRole };

    explicit WireGuardConfigModel(QObject *parent = nullptr);
    ~WireGuardConfigModel() override = default;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(corvel::DockerContainer container, const corvel::WireGuardProtocolConfig &protocolConfig);
    corvel::WireGuardProtocolConfig getProtocolConfig();
    bool isServerSettingsEqual() const;

private:
    DockerContainer m_container = DockerContainer::None;
    // Owns the edited values; data() and setData() work directly on its public edited member.
    vpnsettings::EditedSettings<WireGuardProtocolConfig> m_settings;
};

} // namespace corvel
