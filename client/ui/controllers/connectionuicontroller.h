#pragma once

#include <QObject>
#include <QString>

#include "client/connection/protocol/connectionstate.h"
#include "common/core/errorcode.h"

namespace corvel {

class ConnectionController;
class ServersController;

// The window's handle on the VPN connection, published as
// "ConnectionController": it turns the connection's states into the values
// the window binds to, starts and stops connections on the window's request
// and reports why a start was refused.
class ConnectionUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool kyUpdateStartupPending READ kyUpdateStartupPending NOTIFY kyUpdateStartupChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectionStateChanged)
    Q_PROPERTY(bool isConnectionInProgress READ isConnectionInProgress NOTIFY connectionStateChanged)
    Q_PROPERTY(QString connectionStateText READ connectionStateText NOTIFY connectionStateChanged)

public:
    ConnectionUiController(ConnectionController *connectionController, ServersController *serversController,
                           QObject *parent = nullptr);

    bool kyUpdateStartupPending() const { return m_updateStartupPending; }
    bool isConnected() const { return m_isConnected; }
    bool isConnectionInProgress() const { return m_isConnectionInProgress; }
    QString connectionStateText() const { return m_connectionStateText; }

signals:
    void kyUpdateStartupChanged();
    void kyTrayConnectRequested();
    void kyTrayDisconnectRequested();
    void kyTrayQuitRequested();
    void connectionStateChanged();
    void connectionErrorOccurred(corvel::ErrorCode errorCode);
    void connectButtonClicked();
    void preparingConfig();
    void prepareConfig();
    void unsupportedConnectDrawerRequested();
    void noInstalledContainers();

public slots:
    // Nothing starts until the window allows it, and never while a paired
    // update start-up waits for its acknowledgement.
    void kyAllowConnection(bool allowed);
    void toggleConnection();
    void openConnection();
    void closeConnection();
    ErrorCode getLastConnectionError() const;
    void onConnectionStateChanged(Vpn::ConnectionState state);
    void onTranslationsUpdated();

private:
    bool isConnectionAllowed() const;
    void reportRefusal(ErrorCode code);

    bool m_updateStartupPending = false;
    ConnectionController *m_connectionController;
    ServersController *m_serversController;
    bool m_isConnected = false;
    bool m_isConnectionInProgress = false;
    QString m_connectionStateText;
    Vpn::ConnectionState m_state = Vpn::ConnectionState::Disconnected;
};

} // namespace corvel
