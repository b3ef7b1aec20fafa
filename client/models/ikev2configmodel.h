#pragma once

#include "client/models/singlerowmodel.h"
#include "common/core/containers.h"
#include "common/model/ikev2protocolconfig.h"

namespace corvel {

// The IKEv2 settings page has nothing to edit: its two fields read empty,
// take any value without keeping it, and the configuration passes through
// unchanged.
class Ikev2ConfigModel : public SingleRowModel
{
    Q_OBJECT
public:
    enum Roles { PortRole = Qt::UserRole + 1, CipherRole };

    explicit Ikev2ConfigModel(QObject *parent = nullptr);
    ~Ikev2ConfigModel() override = default;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(corvel::DockerContainer container, const corvel::Ikev2ProtocolConfig &protocolConfig);
    corvel::Ikev2ProtocolConfig getProtocolConfig() const { return m_config; }

private:
    DockerContainer m_container = DockerContainer::None;
    Ikev2ProtocolConfig m_config;
};

} // namespace corvel
