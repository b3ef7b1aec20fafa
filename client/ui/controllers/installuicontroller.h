#pragma once

#include <QObject>

#include "common/core/errorcode.h"

namespace corvel {

class ConnectionController;
class CwgConfigModel;
class Ikev2ConfigModel;
class InstallController;
class MtProxyConfigModel;
class OpenVpnConfigModel;
class ProtocolsModel;
class ServersController;
class SettingsController;
class SftpConfigModel;
class Socks5ProxyConfigModel;
class TelemtConfigModel;
class TorConfigModel;
class TProxyConfigModel;
class UsersController;
class WireGuardConfigModel;
class XrayConfigModel;

// The window's handle on server set-up and container settings, published as
// "InstallController". So far it validates the default server before a
// connection.
class InstallUiController : public QObject
{
    Q_OBJECT
public:
    InstallUiController(InstallController *installController, ServersController *serversController,
                        SettingsController *settingsController, ProtocolsModel *protocolsModel,
                        UsersController *usersController, CwgConfigModel *cwgConfigModel,
                        WireGuardConfigModel *wireGuardConfigModel, OpenVpnConfigModel *openVpnConfigModel,
                        XrayConfigModel *xrayConfigModel, TorConfigModel *torConfigModel,
                        Ikev2ConfigModel *ikev2ConfigModel, SftpConfigModel *sftpConfigModel,
                        Socks5ProxyConfigModel *socks5ProxyConfigModel, MtProxyConfigModel *mtProxyConfigModel,
                        TelemtConfigModel *telemtConfigModel, TProxyConfigModel *tproxyConfigModel,
                        ConnectionController *connectionController, QObject *parent = nullptr);

public slots:
    // configValidated(false) without a default server; otherwise the
    // installer's validation answers.
    void validateConfig();

signals:
    void configValidated(bool isValid);
    void installationErrorOccurred(corvel::ErrorCode errorCode);
    void serverIsBusy(bool isBusy);
    void cancelInstallation();

private:
    InstallController *m_installController;
    ServersController *m_serversController;
    SettingsController *m_settingsController;
    ProtocolsModel *m_protocolsModel;
    UsersController *m_usersController;
    CwgConfigModel *m_cwgConfigModel;
    WireGuardConfigModel *m_wireGuardConfigModel;
    OpenVpnConfigModel *m_openVpnConfigModel;
    XrayConfigModel *m_xrayConfigModel;
    TorConfigModel *m_torConfigModel;
    Ikev2ConfigModel *m_ikev2ConfigModel;
    SftpConfigModel *m_sftpConfigModel;
    Socks5ProxyConfigModel *m_socks5ProxyConfigModel;
    MtProxyConfigModel *m_mtProxyConfigModel;
    TelemtConfigModel *m_telemtConfigModel;
    TProxyConfigModel *m_tproxyConfigModel;
    ConnectionController *m_connectionController;
};

} // namespace corvel
