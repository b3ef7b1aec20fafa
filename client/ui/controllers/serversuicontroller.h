#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "common/model/serverdescription.h"

namespace corvel {

class ContainersModel;
class ServersController;
class ServersModel;
class SettingsController;

// The window's view of the server list: the rows of the last refresh, the
// default server and the server being processed.
class ServersUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasServersFromGatewayApi READ hasServersFromGatewayApi NOTIFY hasServersFromGatewayApiChanged)

public:
    ServersUiController(ServersController *serversController, SettingsController *settingsController,
                        ServersModel *serversModel, ContainersModel *containersModel,
                        ContainersModel *defaultServerContainersModel, QObject *parent = nullptr);

public slots:
    // Reads the list again.
    void updateModel();
    int getServersCount() const { return int(m_rows.size()); }
    // Empty for a row that does not exist.
    QString getServerId(int index) const;
    // True when the last refresh found a server issued by the gateway.
    bool hasServersFromGatewayApi() const;

signals:
    void hasServersFromGatewayApiChanged();

private:
    ServersController *m_serversController;
    SettingsController *m_settingsController;
    ServersModel *m_serversModel;
    ContainersModel *m_containersModel;
    ContainersModel *m_defaultServerContainersModel;
    QList<ServerDescription> m_rows;
};

} // namespace corvel
