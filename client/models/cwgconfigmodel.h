#pragma once

#include "client/models/singlerowmodel.h"
#include "client/models/vpnsettingsdefaults.h"
#include "common/core/containers.h"
#include "common/model/cwgprotocolconfig.h"

namespace corvel {

// The CorvelWG settings page: the server's subnet, port and obfuscation
// values and the client part's MTU and obfuscation values as one row. It
// remembers what was loaded so that a change of the server settings drops
// the client part, which only fits the old ones.
class CwgConfigModel : public SingleRowModel
{
    Q_OBJECT
public:
    enum Roles {
        SubnetAddressRole = Qt::UserRole + 1,
        PortRole,
        ClientMtuRole,
        ClientJunkPacketCountRole,
        ClientJunkPacketMinSizeRole,
        ClientJunkPacketMaxSizeRole,
        ClientSpecialJunk1Role,
        ClientSpecialJunk2Role,
        ClientSpecialJunk3Role,
        ClientSpecialJunk4Role,
        ClientSpecialJunk5Role,
        ClientContentPaddingAdditionRole,
        ClientRekeyAfterTimeRole,
        ClientRekeyTimeoutRole,
        ClientRejectAfterTimeRole,
        ClientKeepaliveTimeoutRole,
        ClientMaxHandshakeAttemptsRole,
        ClientHeaderProtectionEnabledRole,
        ClientRandomTrailersRole,
        ClientDisableCookiesRole,
        ServerJunkPacketCountRole,
        ServerJunkPacketMinSizeRole,
        ServerJunkPacketMaxSizeRole,
        ServerInitPacketJunkSizeRole,
        ServerResponsePacketJunkSizeRole,
        ServerCookieReplyPacketJunkSizeRole,
        ServerTransportPacketJunkSizeRole,
        ServerInitPacketMagicHeaderRole,
        ServerResponsePacketMagicHeaderRole,
        ServerUnderloadPacketMagicHeaderRole,
        ServerTransportPacketMagicHeaderRole,
        ServerSpecialJunk1Role,
        ServerSpecialJunk2Role,
        ServerSpecialJunk3Role,
        ServerSpecialJunk4Role,
        ServerSpecialJunk5Role,
        ServerContentPaddingAdditionRole,
        ServerRekeyAfterTimeRole,
        ServerRekeyTimeoutRole,
        ServerRejectAfterTimeRole,
        ServerKeepaliveTimeoutRole,
        ServerMaxHandshakeAttemptsRole,
        ServerHeaderProtectionEnabledRole,
        ServerRandomTrailersRole,
        ServerDisableCookiesRole,
        IsCwg2Role,
        IsCwg3Role,
    };

    explicit CwgConfigModel(QObject *parent = nullptr);
    ~CwgConfigModel() override = default;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Client fields are refused while there is no client part to hold them.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(corvel::DockerContainer container, const corvel::CwgProtocolConfig &protocolConfig);
    // The edited configuration; once its server settings differ from the
    // loaded ones the client part is dropped, here as well.
    corvel::CwgProtocolConfig getProtocolConfig();
    bool isServerSettingsEqual() const;
    bool isHeadersEqual(const QString &h1, const QString &h2, const QString &h3, const QString &h4) const;
    bool isPacketSizeEqual(int s1, int s2, int s3, int s4) const;

private:
    DockerContainer m_container = DockerContainer::None;
    vpnsettings::EditedSettings<CwgProtocolConfig> m_settings;
};

} // namespace corvel
