#include "client/ui/controllers/connectionuicontroller.h"

#include <QCoreApplication>
#include <QVariant>

#include "client/connection/connectioncontroller.h"
#include "client/servers/controllers/serverscontroller.h"

namespace corvel {

namespace {
const char kConnectionAllowedProperty[] = "kyConnectionAllowed";
} // namespace

ConnectionUiController::ConnectionUiController(ConnectionController *connectionController,
                                               ServersController *serversController, QObject *parent)
    : QObject(parent),
      m_connectionController(connectionController),
      m_serversController(serversController),
      m_connectionStateText(tr("Connect"))
{
    connect(m_connectionController, &ConnectionController::connectionStateChanged, this,
            &ConnectionUiController::onConnectionStateChanged);
    connect(this, &ConnectionUiController::connectButtonClicked, this, &ConnectionUiController::toggleConnection,
            Qt::QueuedConnection);
    m_updateStartupPending = QCoreApplication::arguments().contains(QStringLiteral("--ky-update-proof"));
}

bool ConnectionUiController::isConnectionAllowed() const
{
    return property(kConnectionAllowedProperty).toBool();
}

void ConnectionUiController::kyAllowConnection(bool allowed)
{
    setProperty(kConnectionAllowedProperty, allowed && !m_updateStartupPending);
}

void ConnectionUiController::toggleConnection()
{
    const bool active = m_isConnected || m_isConnectionInProgress;
    if (!active && !isConnectionAllowed())
        return;
    if (m_state == Vpn::ConnectionState::Preparing) {
        emit preparingConfig();
        return;
    }
    if (active) {
        closeConnection();
        return;
    }
    const QString serverId = m_serversController->getDefaultServerId();
    if (serverId.isEmpty())
        return;
    const ErrorCode code = m_connectionController->checkConnectionPossibility(serverId);
    if (code == ErrorCode::NoError)
        emit prepareConfig();
    else
        reportRefusal(code);
}

void ConnectionUiController::openConnection()
{
    if (m_updateStartupPending || !isConnectionAllowed())
        return;
    const QString serverId = m_serversController->getDefaultServerId();
    if (serverId.isEmpty()) {
        m_connectionController->setConnectionState(Vpn::ConnectionState::Disconnected);
        return;
    }
    ErrorCode code = m_connectionController->checkConnectionPossibility(serverId);
    if (code == ErrorCode::NoError)
        code = m_connectionController->openConnection(serverId);
    if (code != ErrorCode::NoError)
        reportRefusal(code);
}

void ConnectionUiController::reportRefusal(ErrorCode code)
{
    if (code == ErrorCode::LegacyApiV1NotSupportedError)
        emit unsupportedConnectDrawerRequested();
    else if (code == ErrorCode::NoInstalledContainersError)
        emit noInstalledContainers();
    else
        emit connectionErrorOccurred(code);
}

void ConnectionUiController::closeConnection()
{
    m_connectionController->closeConnection();
}

ErrorCode ConnectionUiController::getLastConnectionError() const
{
    return m_connectionController->getLastConnectionError();
}

void ConnectionUiController::onConnectionStateChanged(Vpn::ConnectionState state)
{
    using State = Vpn::ConnectionState;
    m_state = state;
    m_isConnected = false;
    m_connectionStateText = tr("Connecting...");
    bool reportLastError = false;
    switch (state) {
    case State::Unknown:
    case State::Error:
        m_isConnectionInProgress = false;
        m_connectionStateText = tr("Connect");
        reportLastError = true;
        break;
    case State::Disconnected:
        m_isConnectionInProgress = false;
        m_connectionStateText = tr("Connect");
        break;
    case State::Preparing:
        m_isConnectionInProgress = true;
        m_connectionStateText = tr("Preparing...");
        break;
    case State::Connecting:
        m_isConnectionInProgress = true;
        break;
    case State::Connected:
        m_isConnectionInProgress = false;
        m_isConnected = true;
        m_connectionStateText = tr("Connected");
        break;
    case State::Disconnecting:
        m_isConnectionInProgress = true;
        m_connectionStateText = tr("Disconnecting...");
        break;
    case State::Reconnecting:
        m_isConnectionInProgress = true;
        m_connectionStateText = tr("Reconnecting...");
        break;
    }
    if (reportLastError) {
        const ErrorCode error = m_connectionController->getLastConnectionError();
        if (error != ErrorCode::NoError)
            emit connectionErrorOccurred(error);
    }
    emit connectionStateChanged();
}

void ConnectionUiController::onTranslationsUpdated()
{
    onConnectionStateChanged(m_state);
}

} // namespace corvel
