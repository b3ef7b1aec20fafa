/*
 * Holds a Tor config and shows its site as one editable row. A load replaces the whole config
 * inside a reset, while an edit changes the site and reports that role alone, so getProtocolConfig
 * returns the other fields as they were loaded.
 */
#pragma once

#include "client/models/singlerowmodel.h"
#include "common/core/containers.h"
#include "common/model/torprotocolconfig.h"

namespace corvel {

// The onion address a Tor web-site container publishes; its one role is the
// display role, named "site", and takes any text.
class TorConfigModel : public SingleRowModel
{
    Q_OBJECT
public:
    explicit TorConfigModel(QObject *parent = nullptr) : SingleRowModel(parent) {}

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!isRow(index) || role != Qt::DisplayRole)
            return {};
        return m_config.site;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override
    {
        // Writes must name DisplayRole, the role published as "site"; a call that leaves the role
        // at its default, EditRole, is refused.
        if (!isRow(index) || role != Qt::DisplayRole)
            return false;
        m_config.site = value.toString();
        rowChanged(role);
        return true;
    }
    QHash<int, QByteArray> roleNames() const override { return {{Qt::DisplayRole, "site"}}; }

public slots:
    void updateModel(corvel::DockerContainer container, const corvel::TorProtocolConfig &protocolConfig)
    {
        beginResetModel();
        m_container = container;
        m_config = protocolConfig;
        endResetModel();
    }
    corvel::TorProtocolConfig getProtocolConfig() const { return m_config; }

private:
    DockerContainer m_container = DockerContainer::None;
    TorProtocolConfig m_config;
};

} // namespace corvel
