#pragma once

#include <QJsonObject>
#include <QPair>
#include <QString>

#include "common/core/containers.h"
#include "common/model/containerconfig.h"

namespace corvel {

// The address of the DNS container inside a server's container network.
inline constexpr char kFamilyResolverAddress[] = "172.29.172.254";

// The part every server record kind shares.
struct ServerConfig
{
    QString description;
    QString displayName; // computed by each kind's reader, never written
    QString hostName;
    ContainerConfigs containers; // written in ascending container order
    DockerContainer defaultContainer = DockerContainer::None;
    QString dns1;
    QString dns2;

    // A copy; a default configuration when the record has no such container.
    ContainerConfig containerConfig(DockerContainer container) const;
    void setContainerConfig(DockerContainer container, const ContainerConfig &config);
    bool hasContainer(DockerContainer container) const { return containers.contains(container); }
    // Drops the client part of a VPN container; other services keep theirs.
    void clearClientConfig(DockerContainer container);

    // (primary, secondary): "dns1"/"dns2" when valid IPv4 addresses, else the
    // fallbacks (the user's configured resolvers).
    QPair<QString, QString> dnsServers(const QString &primaryFallback, const QString &secondaryFallback) const;

    friend bool operator==(const ServerConfig &, const ServerConfig &) = default;

protected:
    void readCommon(const QJsonObject &record);
    // Texts when not empty, "containers" when not empty, "defaultContainer"
    // unless None.
    void writeCommon(QJsonObject &record) const;
    // The display name of every kind the user can name itself.
    QString descriptionOrHostName() const { return description.isEmpty() ? hostName : description; }

    // The kinds that hold the common keys only.
    template<typename Kind>
    static Kind readPlainKind(const QJsonObject &record)
    {
        Kind config;
        config.readCommon(record);
        config.displayName = config.descriptionOrHostName();
        return config;
    }
    QJsonObject commonToJson() const
    {
        QJsonObject record;
        writeCommon(record);
        return record;
    }
};

} // namespace corvel
