/*
 * Stands between the window and the connection controller: state changes come in, are turned into
 * flags and a translated text, and go out as signals for the window's bindings. A start takes two
 * steps, `toggleConnection` announcing `prepareConfig` and `openConnection` opening the tunnel,
 * and both need the permission given through `kyAllowConnection`. A start-up with the update
 * argument keeps that permission off until the updater has accepted it. The diagnostics write
 * small JSON files to one folder, and the account, checkout and public information calls are
 * handed on to member objects.
 */
#include "client/ui/controllers/connectionuicontroller.h"

#include "client/account/checkout/checkout.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include "client/account/checkout/checkout.h"
#include "client/account/origins/backendorigins.h"
#include "client/config/configurators/openvpnudpprofile.h"
#include "client/connection/connectioncontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/connectionfailurerecord.h"
#include "client/ui/controllers/localtimetext.h"
#include "client/ui/controllers/windowpreferences.h"
#include "common/records/jsonobjectfile.h"
#include "platform/system/bootclock.h"

namespace corvel {

namespace {

// A dynamic property, not a declared one. Until `kyAllowConnection` sets it, it reads as an
// invalid variant, which counts as false, so starts are refused from the beginning.
const char kConnectionAllowedProperty[] = "kyConnectionAllowed";

// The window's texts keep the context the translations were made in, the
// class name without its namespace.
QString translated(const char *source)
{
    return QCoreApplication::translate("ConnectionUiController", source);
}

} // namespace

ConnectionUiController::ConnectionUiController(ConnectionController *connectionController,
                                               ServersController *serversController, QObject *parent)
    : QObject(parent),
      m_accountServices(KyAccountCredentials::product([] {
          return WindowPreferences::read(KyAccountCredentials::kLegacyPreferenceKey, QString());
      })),
      m_checkout({ [this] { return m_uiTiming.serial(); },
                   [this](quint64 serial, int stage) { kyUiTimingMark(double(serial), stage); },
                   [this](quint64 serial, const QJsonObject &figures) {
                       // The checkout keeps serials as whole 64-bit numbers, while the methods the
                       // window shares take a double, the number type of its script. The
                       // conversion is exact up to 2^53.
                       onCheckoutWebsiteTiming(double(serial), figures);
                   } }),
      m_publicInformation(BackendOrigins::current().website),
      m_connectionController(connectionController),
      m_serversController(serversController),
      m_connectionStateText(translated(QT_TRANSLATE_NOOP("ConnectionUiController", "Connect")))
{
    // The signals connected below either update a value held here before the window hears of it,
    // or are passed on unchanged as a signal of this object.
    connect(m_connectionController, &ConnectionController::connectionStateChanged, this,
            &ConnectionUiController::onConnectionStateChanged);
    connect(&m_checkout, &CheckoutBridge::stateChanged, this, &ConnectionUiController::kySecureCheckoutState);
    connect(&m_checkout, &CheckoutBridge::closed, this, &ConnectionUiController::kySecureCheckoutClosed);
    connect(&m_publicInformation, &PublicInformationReader::ready, this,
            &ConnectionUiController::kyPublicInformationReady);
    connect(m_connectionController, &ConnectionController::connectionNotice, this,
            &ConnectionUiController::connectionNotice);
    connect(m_connectionController, &ConnectionController::killSwitchHeldChanged, this,
            &ConnectionUiController::setKillSwitchHeld);
    connect(m_connectionController, &ConnectionController::heldBlockOwnerChanged, this,
            &ConnectionUiController::setHeldBlockAnotherUsers);
    connect(m_connectionController, &ConnectionController::serviceReturned, this,
            &ConnectionUiController::serviceReturned);
    // Queued, so the toggle runs from the event loop after the click's handler has returned, not
    // in the middle of it.
    connect(this, &ConnectionUiController::connectButtonClicked, this, &ConnectionUiController::toggleConnection,
            Qt::QueuedConnection);
    // Set before the window can ask for anything: with the argument present, `kyAllowConnection`
    // cannot open the gate until `finishUpdateStartup` clears this flag.
    m_updateStartupPending = QCoreApplication::arguments().contains(kUpdateProofArgument);
    // The settings are read when the handshake runs, not now, so `setUpdateStartupSettings` still
    // takes effect after construction. A handshake set from outside replaces this one and with it
    // the use of those settings.
    m_updateStartupHandshake = [this](UpdateStartupHandshake::Done done) {
        UpdateStartupHandshake::start(this, updateProofNonce(), m_updateStartupSettings, std::move(done));
    };
}

void ConnectionUiController::setNetworkAccessManager(QNetworkAccessManager *manager)
{
    // Held in a `QPointer`, so it turns null when the manager is destroyed; the code that uses it
    // tests for that.
    m_networkManager = manager;
}

QString ConnectionUiController::diagnosticsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Preferences

QString ConnectionUiController::kyPreference(const QString &key, const QString &fallback) const
{
    return WindowPreferences::read(key, fallback);
}

bool ConnectionUiController::kyStorePreference(const QString &key, const QString &value)
{
    return WindowPreferences::store(key, value);
}

// Connection

bool ConnectionUiController::isConnectionAllowed() const
{
    return property(kConnectionAllowedProperty).toBool();
}

void ConnectionUiController::kyAllowConnection(bool allowed)
{
    // A permission asked for during a pending update start-up is stored as false and not
    // remembered. The window has to ask again once `kyUpdateStartupChanged` reports the end of the
    // wait.
    setProperty(kConnectionAllowedProperty, allowed && !m_updateStartupPending);
}

void ConnectionUiController::toggleConnection()
{
    // The gate holds back starts only. A connection that is up or on its way can still be stopped
    // after the permission was withdrawn.
    const bool active = m_isConnected || m_isConnectionInProgress;
    if (!active && !isConnectionAllowed())
        return;
    // Preparing also counts as active, so this test must come before the disconnect: a click in
    // this state only emits `preparingConfig` and stops nothing.
    if (m_state == Vpn::ConnectionState::Preparing) {
        emit preparingConfig();
        return;
    }
    if (active) {
        disconnectByUser();
        return;
    }
    const QString serverId = m_serversController->getDefaultServerId();
    if (serverId.isEmpty())
        return;
    // Only the possibility is checked here. `openConnection` checks again, because the default
    // server or its settings may have changed by the time the configuration is ready.
    const ErrorCode code = m_connectionController->checkConnectionPossibility(serverId);
    if (code == ErrorCode::NoError)
        emit prepareConfig();
    else
        reportRefusal(code, serverId);
}

void ConnectionUiController::openConnection()
{
    if (m_updateStartupPending || !isConnectionAllowed())
        return;
    const QString serverId = m_serversController->getDefaultServerId();
    // Unlike the button's path, which just returns, this one sets the state to Disconnected, so
    // that a start with no server to use does not leave another state showing.
    if (serverId.isEmpty()) {
        m_connectionController->setConnectionState(Vpn::ConnectionState::Disconnected);
        return;
    }
    ErrorCode code = m_connectionController->checkConnectionPossibility(serverId);
    // The tunnel is opened only after a clean check. One variable carries the outcome of both
    // steps, so either failure reaches the same report.
    if (code == ErrorCode::NoError)
        code = m_connectionController->openConnection(serverId);
    if (code != ErrorCode::NoError)
        reportRefusal(code, serverId);
}

void ConnectionUiController::reportRefusal(ErrorCode code, const QString &serverId)
{
    // The setting is looked up for this one code. When the lookup gives no text, the refusal falls
    // through to the plain error signal at the end of the chain, so each refusal emits exactly one
    // signal.
    const QString setting =
        code == ErrorCode::ProxyEngineCannotCarry ? m_connectionController->refusedSetting(serverId) : QString();
    if (!setting.isEmpty())
        emit connectionRefusedWithDetail(code, tr("%1: %2.").arg(errorString(code), setting));
    else if (code == ErrorCode::LegacyApiV1NotSupportedError)
        emit unsupportedConnectDrawerRequested();
    else if (code == ErrorCode::NoInstalledContainersError)
        emit noInstalledContainers();
    else
        emit connectionErrorOccurred(code);
}

void ConnectionUiController::disconnectByUser()
{
    m_connectionController->disconnectByUser();
}

void ConnectionUiController::stopTunnel()
{
    m_connectionController->stopTunnelKeepingBlock();
}

bool ConnectionUiController::isRevokeBlockedDuringActiveConnection(const QString &serverId, int containerIndex,
                                                                   const QString &clientId) const
{
    // An empty client id has to be turned away here: every text contains the empty text, so the
    // comparison at the end would match any stored client.
    if (clientId.isEmpty() || !(m_isConnected || m_isConnectionInProgress))
        return false;
    // The running connection is taken to be that of the default server and its default container;
    // a client of any other server or container does not block the revoke.
    if (serverId != m_serversController->getDefaultServerId())
        return false;
    const DockerContainer container = m_serversController->getDefaultContainer(serverId);
    if (containerIndex != int(container))
        return false;
    // Only a self-hosted server has a stored container configuration to compare with; for other
    // servers there is nothing to block.
    const std::optional<SelfHostedServerConfig> server = m_serversController->getSelfHostedServerConfig(serverId);
    if (!server)
        return false;
    const QString storedClientId = server->containerConfig(container).protocolConfig.clientId();
    // A containment test, not equality: a stored id `abc-1` also blocks the revoke of `abc`.
    return !storedClientId.isEmpty() && storedClientId.contains(clientId);
}

ErrorCode ConnectionUiController::getLastConnectionError() const
{
    return m_connectionController->getLastConnectionError();
}

// Changes the held values without a signal, so a caller must emit `connectionStateChanged`
// afterwards or the window keeps showing the old ones.
void ConnectionUiController::showState(Vpn::ConnectionState state)
{
    using State = Vpn::ConnectionState;
    // Starting values that the cases below override where they differ. Connecting relies on the
    // text set here, and only Connected sets the first flag. At most one of the two flags is ever
    // true.
    m_isConnected = false;
    m_connectionStateText = translated(QT_TRANSLATE_NOOP("ConnectionUiController", "Connecting..."));
    switch (state) {
    // All three look the same to the window: idle and ready to connect. What sets an error apart
    // is the signal sent by `onConnectionStateChanged`.
    case State::Unknown:
    case State::Error:
    case State::Disconnected:
        m_isConnectionInProgress = false;
        m_connectionStateText = translated(QT_TRANSLATE_NOOP("ConnectionUiController", "Connect"));
        break;
    case State::Preparing:
        m_isConnectionInProgress = true;
        m_connectionStateText = translated(QT_TRANSLATE_NOOP("ConnectionUiController", "Preparing..."));
        break;
    case State::Connecting:
        m_isConnectionInProgress = true;
        break;
    case State::Connected:
        m_isConnectionInProgress = false;
        m_isConnected = true;
        m_connectionStateText = translated(QT_TRANSLATE_NOOP("ConnectionUiController", "Connected"));
        break;
    case State::Disconnecting:
        m_isConnectionInProgress = true;
        m_connectionStateText = translated(QT_TRANSLATE_NOOP("ConnectionUiController", "Disconnecting..."));
        break;
    case State::Reconnecting:
        m_isConnectionInProgress = true;
        m_connectionStateText = translated(QT_TRANSLATE_NOOP("ConnectionUiController", "Reconnecting..."));
        break;
    }
}

void ConnectionUiController::onConnectionStateChanged(Vpn::ConnectionState state)
{
    // The state and flags are stored before any signal goes out, so a handler that reads a
    // property or calls `toggleConnection` meets the new state.
    m_state = state;
    showState(state);
    // Connections cached before the tunnel came up would otherwise be reused for later requests
    // and pass it by.
    if (state == Vpn::ConnectionState::Connected && m_networkManager)
        m_networkManager->clearConnectionCache();
    if (state == Vpn::ConnectionState::Unknown || state == Vpn::ConnectionState::Error) {
        const ErrorCode error = m_connectionController->getLastConnectionError();
        // Unknown and Error may come without a recorded error; then only the state change is
        // announced.
        if (error != ErrorCode::NoError)
            emit connectionErrorOccurred(error);
    }
    emit connectionStateChanged();
}

void ConnectionUiController::setKillSwitchHeld(bool held)
{
    // A repeated report of the same value sends no signal, so the window reacts to real changes
    // only. `setHeldBlockAnotherUsers` follows the same rule.
    if (held == m_killSwitchHeld)
        return;
    m_killSwitchHeld = held;
    emit killSwitchHeldChanged();
}

void ConnectionUiController::setHeldBlockAnotherUsers(bool anotherUsers)
{
    if (anotherUsers == m_heldBlockAnotherUsers)
        return;
    m_heldBlockAnotherUsers = anotherUsers;
    emit heldBlockOwnerChanged();
}

void ConnectionUiController::onTranslationsUpdated()
{
    // The text only: the error of the current state was reported when the
    // state came, and reporting it again would show it twice.
    showState(m_state);
    emit connectionStateChanged();
}

// Diagnostics

QString ConnectionUiController::kyCreateRequestId() const
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

double ConnectionUiController::kyBootMilliseconds() const
{
    return platform::bootMilliseconds();
}

QString ConnectionUiController::kySha256(const QString &text) const
{
    // The hash covers the UTF-8 bytes of the text and comes back as 64 lower-case hexadecimal
    // digits.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ConnectionUiController::kyFormatLocalTime(const QString &instant, const QString &locale) const
{
    return LocalTimeText::format(instant, locale);
}

bool ConnectionUiController::kyOpenVpnUdpProfileValid(const QString &text) const
{
    return parseUdpProfile(text);
}

bool ConnectionUiController::kyOpenVpnUdpProfileMatches(const QString &text, const QString &endpoint, int port) const
{
    // Checked before the conversion to unsigned further down, where -1 would turn into 4294967295.
    if (port < 1 || port > 65535)
        return false;
    // Filled by `parseUdpProfile`. The address and port are compared only after the parse has
    // succeeded, because the condition stops at the first false part.
    OpenVpnUdpProfile profile;
    // A name is the same name in any letter case.
    return parseUdpProfile(text, &profile) && profile.remoteAddress.compare(endpoint, Qt::CaseInsensitive) == 0
        && profile.port == quint32(port);
}

double ConnectionUiController::kyUiTimingBegin()
{
    // The serial goes to the script as a double and comes back with each mark, which ties the mark
    // to its action.
    return double(m_uiTiming.begin());
}

void ConnectionUiController::kyUiTimingMark(double serial, int stage)
{
    // A mark that the record does not take changes nothing, so no write is queued for it.
    if (m_uiTiming.mark(serial, stage))
        queueUiTimingWrite();
}

void ConnectionUiController::onCheckoutWebsiteTiming(double serial, const QJsonObject &pageTimings)
{
    if (m_uiTiming.mergeWebsiteTimings(serial, pageTimings))
        queueUiTimingWrite();
}

void ConnectionUiController::queueUiTimingWrite()
{
    // Serial and record are copied now, and the write runs once control is back in the event loop.
    // If action 7 queued the write and action 8 has begun by then, the serials differ and the copy
    // is dropped. Several marks of one action each queue a write, and the last one leaves the
    // fullest record in the file.
    const quint64 serial = m_uiTiming.serial();
    const QJsonObject record = m_uiTiming.toJson();
    // Passing `this` as the context cancels the call when the controller is destroyed first.
    QTimer::singleShot(0, this, [this, serial, record] {
        if (serial == m_uiTiming.serial())
            writeJsonObjectFile(diagnosticsFolder(), UiTimingRecord::kFileName, record, kMaxUiTimingRecordBytes);
    });
}

bool ConnectionUiController::kyRecordConnectionFailure(const QString &phase, const QString &code,
                                                       const QVariantMap &durations)
{
    // The time of the failure is taken here and not from the script. A refused record writes no
    // file, so false can mean either a bad argument or a failed write.
    const std::optional<QJsonObject> record =
        ConnectionFailureRecord::build(phase, code, durations, QDateTime::currentDateTimeUtc());
    return record && writeJsonObjectFile(diagnosticsFolder(), ConnectionFailureRecord::kFileName, *record);
}

bool ConnectionUiController::kyPrivateNineNodeTestAllowed() const
{
    return m_nineNodeRecorder.isEnabled();
}

bool ConnectionUiController::kyPrivateNineNodeRecord(const QString &runId, const QVariantMap &record)
{
    // The recorder gets the same folder as the other diagnostics; the run id and the record are
    // passed on as they came.
    return m_nineNodeRecorder.record(diagnosticsFolder(), runId, record);
}

// Update start-up

void ConnectionUiController::kyAcknowledgeUpdateStartup()
{
    // The exchange is started at most once. The running flag is not reset, since either answer
    // ends the matter: acceptance clears the pending flag and refusal quits the client.
    if (!m_updateStartupPending || m_updateAcknowledgementRunning)
        return;
    m_updateAcknowledgementRunning = true;
    // The answer may arrive after this object is gone; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<ConnectionUiController> self(this);
    m_updateStartupHandshake([self](bool accepted) {
        if (self)
            self->finishUpdateStartup(accepted);
    });
}

QByteArray ConnectionUiController::updateProofNonce()
{
    const QStringList arguments = QCoreApplication::arguments();
    // With the arguments `client --ky-update-proof abc` the option is at 1, and 2 is below the
    // count of 3, so `abc` is returned. An absent option, or one with nothing after it, gives an
    // empty array.
    const qsizetype option = arguments.indexOf(kUpdateProofArgument);
    return option >= 0 && option + 1 < arguments.size() ? arguments.at(option + 1).toLocal8Bit() : QByteArray();
}

void ConnectionUiController::finishUpdateStartup(bool accepted)
{
    // The pending flag stays set on this path, so no connection can start in the time before the
    // event loop ends.
    if (!accepted) {
        qCritical("The updater did not accept this start; the client quits");
        QCoreApplication::quit();
        return;
    }
    qInfo("The paired updater accepted this start");
    // Cleared before the signal, so that a handler which calls `kyAllowConnection` at once gets
    // its permission stored. Clearing it does not open the gate by itself.
    m_updateStartupPending = false;
    emit kyUpdateStartupChanged();
}

// Account: the session, the deletion receipts and the checkout

void ConnectionUiController::kyCloseSecureCheckout()
{
    m_checkout.close();
}

QString ConnectionUiController::kyCheckoutEnvironmentStatus() const
{
    return secureCheckoutEnvironmentStatus();
}

bool ConnectionUiController::kyOpenSecureCheckout(const QString &url, QObject *host, double preparationScope)
{
    // The checkout reports later changes through `kySecureCheckoutState` and
    // `kySecureCheckoutClosed`, which the constructor connected.
    return m_checkout.open(url, host, preparationScope);
}

bool ConnectionUiController::kyPreparePublicCheckout(QObject *host, const QString &locale, double scope)
{
    return m_checkout.prepare(host, locale, scope);
}

void ConnectionUiController::kyDiscardPreparedCheckout()
{
    m_checkout.discardPrepared();
}

bool ConnectionUiController::kyReadPublicInformation(const QString &id, const QString &page, const QString &locale)
{
    // The text is not returned here. It arrives with `kyPublicInformationReady`, whose id lets the
    // window match an answer to its request.
    return m_publicInformation.read(id, page, locale);
}

void ConnectionUiController::kyCancelPublicInformation()
{
    m_publicInformation.cancel();
}

QString ConnectionUiController::kyReadSession() const
{
    // The session and deletion receipt calls from here on hand their arguments to
    // `m_accountServices` unchanged and return its answer as it is. Any rule about tokens or
    // receipts belongs there, not in these wrappers.
    return m_accountServices.readSession();
}

bool ConnectionUiController::kySaveSession(const QString &token, const QString &email)
{
    return m_accountServices.saveSession(token, email);
}

bool ConnectionUiController::kyClearSession()
{
    return m_accountServices.clearSession();
}

QString ConnectionUiController::kyReadDeletionReceipts() const
{
    return m_accountServices.readDeletionReceipts();
}

bool ConnectionUiController::kySaveDeletionReceipt(const QString &id, const QString &owner, const QString &token)
{
    return m_accountServices.saveDeletionReceipt(id, owner, token);
}

bool ConnectionUiController::kySetDeletionReceiptState(const QString &id, const QString &owner, const QString &token,
                                                       const QString &state)
{
    return m_accountServices.setDeletionReceiptState(id, owner, token, state);
}

bool ConnectionUiController::kyClearDeletionReceipt(const QString &id, const QString &owner, const QString &token)
{
    return m_accountServices.clearDeletionReceipt(id, owner, token);
}

bool ConnectionUiController::kyArchiveLegacyDeletionReceipt()
{
    return m_accountServices.archiveLegacyDeletionReceipt();
}

bool ConnectionUiController::kyClearSessionIfTokenMatches(const QString &token)
{
    // The token goes along so that the match and the clearing are one call; a separate read and
    // clear by the window could remove a session saved in between.
    return m_accountServices.clearSessionIfTokenMatches(token);
}

bool ConnectionUiController::kySaveRememberedLogin(const QString &, const QString &)
{
    // Agrees with `kyCanRememberLogin` and `kyClearRememberedLogin`, which answer false as well;
    // the three should change together.
    return false;
}

} // namespace corvel
