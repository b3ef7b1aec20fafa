#include "client/ui/controllers/installuicontroller.h"

#include <QMetaObject>

#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"

namespace corvel {

InstallUiController::InstallUiController(
    InstallController *installController, ServersController *serversController, SettingsController *settingsController,
    ProtocolsModel *protocolsModel, UsersController *usersController, CwgConfigModel *cwgConfigModel,
    WireGuardConfigModel *wireGuardConfigModel, OpenVpnConfigModel *openVpnConfigModel,
    XrayConfigModel *xrayConfigModel, TorConfigModel *torConfigModel, Ikev2ConfigModel *ikev2ConfigModel,
    SftpConfigModel *sftpConfigModel, Socks5ProxyConfigModel *socks5ProxyConfigModel,
    MtProxyConfigModel *mtProxyConfigModel, TelemtConfigModel *telemtConfigModel,
    TProxyConfigModel *tproxyConfigModel, ConnectionController *connectionController, QObject *parent)
    : QObject(parent),
      m_installController(installController),
      m_serversController(serversController),
      m_settingsController(settingsController),
      m_protocolsModel(protocolsModel),
      m_usersController(usersController),
      m_cwgConfigModel(cwgConfigModel),
      m_wireGuardConfigModel(wireGuardConfigModel),
      m_openVpnConfigModel(openVpnConfigModel),
      m_xrayConfigModel(xrayConfigModel),
      m_torConfigModel(torConfigModel),
      m_ikev2ConfigModel(ikev2ConfigModel),
      m_sftpConfigModel(sftpConfigModel),
      m_socks5ProxyConfigModel(socks5ProxyConfigModel),
      m_mtProxyConfigModel(mtProxyConfigModel),
      m_telemtConfigModel(telemtConfigModel),
      m_tproxyConfigModel(tproxyConfigModel),
      m_connectionController(connectionController)
{
    connect(m_installController, &InstallController::configValidated, this, &InstallUiController::configValidated);
    connect(m_installController, &InstallController::validationErrorOccurred, this,
            &InstallUiController::installationErrorOccurred);
}

void InstallUiController::validateConfig()
{
    const QString serverId = m_serversController->getDefaultServerId();
    if (serverId.isEmpty()) {
        emit configValidated(false);
        return;
    }
    m_installController->validateConfig(serverId);
}

} // namespace corvel
