/*
 * Declares the single-row model that keeps an OpenVPN configuration while it is edited, together
 * with the container it was loaded for. A load has to come before the edits, and the edited
 * configuration is then fetched whole.
 */
#pragma once

#include "client/models/singlerowmodel.h"
#include "client/models/vpnsettingsdefaults.h"
#include "common/core/containers.h"
#include "common/model/openvpnprotocolconfig.h"

namespace corvel {

// The OpenVPN settings page. Port, transport and removal belong to the
// OpenVPN container alone; OpenVPN carried inside another container shows
// them fixed.
class OpenVpnConfigModel : public SingleRowModel
{
    Q_OBJECT
public:
    // Numbering starts above Qt::UserRole to stay clear of Qt's own roles. The last three roles
    // can be read but not set.
    enum Roles {
        SubnetAddressRole = Qt::UserRole + 1,
        TransportProtoRole,
        PortRole,
        AutoNegotiateEncryprionRole,
        HashRole,
        CipherRole,
        TlsAuthRole,
        BlockDnsRole,
        AdditionalClientCommandsRole,
        AdditionalServerCommandsRole,
        IsPortEditableRole,
        IsTransportProtoEditableRole,
        HasRemoveButtonRole,
    };

    explicit OpenVpnConfigModel(QObject *parent = nullptr);
    ~OpenVpnConfigModel() override = default;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(corvel::DockerContainer container, const corvel::OpenVpnProtocolConfig &protocolConfig);
    corvel::OpenVpnProtocolConfig getProtocolConfig();

private:
    // None until the first load, which makes the three read-only roles false.
    DockerContainer m_container = DockerContainer::None;
    vpnsettings::EditedSettings<OpenVpnProtocolConfig> m_settings;
};

} // namespace corvel
