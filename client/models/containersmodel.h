#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QString>

#include "common/core/containers.h"
#include "common/model/containerconfig.h"

namespace corvel {

// Every container kind the client knows, one row per kind in enumeration
// order (row r is the container with value r), for one server: which are
// installed there, with their stored configurations, and which one a page is
// working on. Read only; the controller refills it.
class ContainersModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // 272 stays unassigned: it has no name and answers nothing.
    enum Roles {
        NameRole = Qt::UserRole + 1,
        DescriptionRole,
        DetailedDescriptionRole,
        ServiceTypeRole,
        ConfigRole,
        IsThirdPartyConfigRole,
        DockerContainerRole,
        ContainerStringRole,
        IsEasySetupContainerRole,
        EasySetupHeaderRole,
        EasySetupDescriptionRole,
        EasySetupOrderRole,
        IsInstallationAllowedRole,
        IsInstalledRole,
        IsCurrentlyProcessedRole,
        IsSupportedRole = IsCurrentlyProcessedRole + 2,
        IsShareableRole,
        IsUnsupportedContainerRole,
        InstallPageOrderRole,
        IsVpnContainerRole,
        IsServiceContainerRole,
        IsIpsecRole,
        IsDnsRole,
        IsSftpRole,
        IsTorWebsiteRole,
        IsSocks5ProxyRole,
        IsMtProxyRole,
        IsTelemtRole,
        IsTProxyRole
    };
    Q_ENUM(Roles)

    explicit ContainersModel(QObject *parent = nullptr);
    ~ContainersModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // False for CorvelWG's first generation and the kinds this platform
    // cannot set up, whether installed or not.
    static bool installationAllowed(DockerContainer container);

public slots:
    // Replaces the installed containers in one reset; the processed row stays.
    void updateModel(const corvel::ContainerConfigs &containers);
    // Moves the processed marker, announcing the row that loses it and the
    // row that gains it, so views never keep the old marker.
    void setProcessedContainerIndex(int containerIndex);
    QString getProcessedContainerName() const;
    QJsonObject getContainerConfig(int containerIndex) const;
    bool isSupportedByCurrentPlatform(int containerIndex) const;
    bool isServiceContainer(int containerIndex) const;
    bool hasInstalledServices() const;
    bool hasInstalledProtocols() const;
    bool isInstallationAllowed(corvel::DockerContainer container) const { return installationAllowed(container); }

private:
    bool hasInstalledOfService(ServiceType service) const;
    QVariant rowData(int containerIndex, int role) const;
    void announceProcessedMarker(int row);

    const int m_containerCount;
    ContainerConfigs m_containers;
    int m_processedContainerIndex = -1;
};

} // namespace corvel
