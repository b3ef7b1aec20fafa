#include "client/ui/controllers/serversuicontroller.h"

#include <algorithm>

#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/settingscontroller.h"

namespace corvel {

ServersUiController::ServersUiController(ServersController *serversController, SettingsController *settingsController,
                                         ServersModel *serversModel, ContainersModel *containersModel,
                                         ContainersModel *defaultServerContainersModel, QObject *parent)
    : QObject(parent),
      m_serversController(serversController),
      m_settingsController(settingsController),
      m_serversModel(serversModel),
      m_containersModel(containersModel),
      m_defaultServerContainersModel(defaultServerContainersModel)
{
}

void ServersUiController::updateModel()
{
    const bool hadGatewayServers = hasServersFromGatewayApi();
    m_rows = m_serversController->getServerDescriptions(m_settingsController->isCorvelDnsEnabled());
    if (hasServersFromGatewayApi() != hadGatewayServers)
        emit hasServersFromGatewayApiChanged();
}

QString ServersUiController::getServerId(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    return m_rows.at(index).serverId;
}

bool ServersUiController::hasServersFromGatewayApi() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(),
                       [](const ServerDescription &row) { return row.isServerFromGatewayApi; });
}

} // namespace corvel
