#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "client/account/checkout/checkoutbridge.h"
#include "client/account/controllers/windowaccountservices.h"
#include "client/account/publicinformation/publicinformationreader.h"
#include "client/connection/protocol/connectionstate.h"
#include "client/ui/controllers/ninenoderecorder.h"
#include "client/ui/controllers/uitimingrecord.h"
#include "client/update/controllers/updatestartuphandshake.h"
#include "common/core/errorcode.h"

class QNetworkAccessManager;

namespace corvel {

class ConnectionController;
class ServersController;

// The window's handle on the VPN connection, published as
// "ConnectionController": it turns the connection's states into the values
// the window binds to, starts and stops connections on the window's request
// and reports why a start was refused. It also carries the window's small
// native services: its preferences, its diagnostics and the account and
// update members. The QML interface below keeps the order the window's
// code was written against.
class ConnectionUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool kyUpdateStartupPending READ kyUpdateStartupPending NOTIFY kyUpdateStartupChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectionStateChanged)
    Q_PROPERTY(bool isConnectionInProgress READ isConnectionInProgress NOTIFY connectionStateChanged)
    Q_PROPERTY(QString connectionStateText READ connectionStateText NOTIFY connectionStateChanged)
    // The tunnel is being stopped: no connection is starting.
    Q_PROPERTY(bool isDisconnecting READ isDisconnecting NOTIFY connectionStateChanged)
    // The service keeps the kill switch's block (after a loss the user did
    // not ask for it has no tunnel): the internet stays blocked until the
    // user connects or disconnects.
    Q_PROPERTY(bool killSwitchHeld READ isKillSwitchHeld NOTIFY killSwitchHeldChanged)
    // That block is another user's, who set it: the user's disconnect lifts
    // it only once that user has left the machine.
    Q_PROPERTY(bool heldBlockAnotherUsers READ isHeldBlockAnotherUsers NOTIFY heldBlockOwnerChanged)

public:
    static inline const QString kUpdateProofArgument = QStringLiteral("--ky-update-proof");
    static constexpr qsizetype kMaxUiTimingRecordBytes = 2048;

    ConnectionUiController(ConnectionController *connectionController, ServersController *serversController,
                           QObject *parent = nullptr);

    bool kyUpdateStartupPending() const { return m_updateStartupPending; }
    bool isConnected() const { return m_isConnected; }
    bool isConnectionInProgress() const { return m_isConnectionInProgress; }
    QString connectionStateText() const { return m_connectionStateText; }
    bool isDisconnecting() const { return m_state == Vpn::ConnectionState::Disconnecting; }
    bool isKillSwitchHeld() const { return m_killSwitchHeld; }
    bool isHeldBlockAnotherUsers() const { return m_heldBlockAnotherUsers; }

    // Set by the application object: Connected drops its cached connections,
    // which may run outside the tunnel.
    void setNetworkAccessManager(QNetworkAccessManager *manager);
    // Only the test build's acceptance option enables the recorder.
    void setNineNodeRecorderEnabled(bool enabled) { m_nineNodeRecorder.setEnabled(enabled); }
    // Tests give a clock of their own to the timing window, and an updater's
    // answer or the signature and waits of the real exchange.
    void setUiTimingClock(UiTimingRecord::Clock clock) { m_uiTiming = UiTimingRecord(std::move(clock)); }
    void setUpdateStartupHandshake(std::function<void(UpdateStartupHandshake::Done)> handshake)
    {
        m_updateStartupHandshake = std::move(handshake);
    }
    void setUpdateStartupSettings(const UpdateStartupHandshake::Settings &settings)
    {
        m_updateStartupSettings = settings;
    }
    // The value after the first "--ky-update-proof" of the command line.
    static QByteArray updateProofNonce();

    // The folder of the window's diagnostic records: the client's writable
    // application data folder.
    static QString diagnosticsFolder();

    // The checkout page's navigation timings for the action of that serial.
    void onCheckoutWebsiteTiming(double serial, const QJsonObject &pageTimings);
    const CheckoutBridge &checkoutBridge() const { return m_checkout; }

signals:
    void kyUpdateStartupChanged();
    void kySecureCheckoutClosed();
    void kySecureCheckoutState(QString state);
    void kyPublicInformationReady(QString id, bool ok, QString text);
    void kyTrayConnectRequested();
    void kyTrayDisconnectRequested();
    void kyTrayQuitRequested();
    void connectionStateChanged();
    void connectionErrorOccurred(corvel::ErrorCode errorCode);
    // A refusal whose message names what was refused.
    void connectionRefusedWithDetail(corvel::ErrorCode errorCode, QString message);
    void connectButtonClicked();
    void preparingConfig();
    void prepareConfig();
    void unsupportedConnectDrawerRequested();
    void noInstalledContainers();
    // Something the user should know about the connection that is no error,
    // such as per-application split tunnelling not being applied.
    void connectionNotice(QString text);
    void killSwitchHeldChanged();
    void heldBlockOwnerChanged();
    // The service answers again after it was lost or started again: a
    // connection the window restores can be made at once.
    void serviceReturned();

public slots:
    QString kyPreference(const QString &key, const QString &fallback = QString()) const;
    QString kyCreateRequestId() const;
    bool kyStorePreference(const QString &key, const QString &value);
    // Nothing starts until the window allows it, and never while a paired
    // update start-up waits for its acknowledgement.
    void kyAllowConnection(bool allowed);
    double kyBootMilliseconds() const;
    bool kyPrivateNineNodeTestAllowed() const;
    bool kyPrivateNineNodeRecord(const QString &runId, const QVariantMap &record);
    bool kyRecordConnectionFailure(const QString &phase, const QString &code, const QVariantMap &durations);
    void toggleConnection();
    void openConnection();
    // The user's own disconnect (the button, the tray, quit, sign-out,
    // account deletion): the only call that lifts the kill switch's block.
    void disconnectByUser();
    // Every other end of a tunnel (a failure, a give-up, a switch, a
    // recovery, a timer): the tunnel stops and the block stays.
    void stopTunnel();
    // Whether revoking that client of the server's container would cut the
    // connection that runs now.
    bool isRevokeBlockedDuringActiveConnection(const QString &serverId, int containerIndex,
                                               const QString &clientId) const;
    corvel::ErrorCode getLastConnectionError() const;
    void onConnectionStateChanged(Vpn::ConnectionState state);
    void onTranslationsUpdated();
    void setKillSwitchHeld(bool held);
    void setHeldBlockAnotherUsers(bool anotherUsers);

public:
    Q_INVOKABLE double kyUiTimingBegin();
    Q_INVOKABLE void kyUiTimingMark(double serial, int stage);
    Q_INVOKABLE void kyCloseSecureCheckout();
    Q_INVOKABLE QString kyCheckoutEnvironmentStatus() const;
    Q_INVOKABLE bool kyOpenSecureCheckout(const QString &url, QObject *host, double preparationScope);
    Q_INVOKABLE bool kyPreparePublicCheckout(QObject *host, const QString &locale, double scope);
    Q_INVOKABLE void kyDiscardPreparedCheckout();
    Q_INVOKABLE bool kyReadPublicInformation(const QString &id, const QString &page, const QString &locale);
    Q_INVOKABLE void kyCancelPublicInformation();
    Q_INVOKABLE QString kyFormatLocalTime(const QString &instant, const QString &locale) const;
    Q_INVOKABLE QString kySha256(const QString &text) const;
    Q_INVOKABLE bool kyOpenVpnUdpProfileValid(const QString &text) const;
    Q_INVOKABLE bool kyOpenVpnUdpProfileMatches(const QString &text, const QString &endpoint, int port) const;
    Q_INVOKABLE void kyAcknowledgeUpdateStartup();
    Q_INVOKABLE QString kyReadSession() const;
    Q_INVOKABLE bool kySaveSession(const QString &token, const QString &email);
    Q_INVOKABLE bool kyClearSession();
    Q_INVOKABLE QString kyReadDeletionReceipts() const;
    Q_INVOKABLE bool kySaveDeletionReceipt(const QString &id, const QString &owner, const QString &token);
    Q_INVOKABLE bool kySetDeletionReceiptState(const QString &id, const QString &owner, const QString &token,
                                               const QString &state);
    Q_INVOKABLE bool kyClearDeletionReceipt(const QString &id, const QString &owner, const QString &token);
    Q_INVOKABLE bool kyArchiveLegacyDeletionReceipt();
    Q_INVOKABLE bool kyClearSessionIfTokenMatches(const QString &token);
    Q_INVOKABLE bool kyCanRememberLogin() const { return false; }
    Q_INVOKABLE bool kyMacLocalTestReady() const { return false; }
    Q_INVOKABLE QString kyReadRememberedLogin() const { return WindowAccountServices::kNotOk; }
    // This build never stores a password: the arguments are not looked at.
    Q_INVOKABLE bool kySaveRememberedLogin(const QString &email, const QString &password);
    Q_INVOKABLE bool kyClearRememberedLogin() { return false; }

    // Whether the window's gate lets a connection start now.
    bool isConnectionAllowed() const;

private:
    void reportRefusal(ErrorCode code, const QString &serverId);
    // Sets the flags and the translated text of the state.
    void showState(Vpn::ConnectionState state);
    // Writes the record behind the current event, unless a newer action has
    // begun by then.
    void queueUiTimingWrite();
    void finishUpdateStartup(bool accepted);

    bool m_updateStartupPending = false;
    bool m_updateAcknowledgementRunning = false;
    UiTimingRecord m_uiTiming;
    WindowAccountServices m_accountServices;
    CheckoutBridge m_checkout;
    PublicInformationReader m_publicInformation;
    ConnectionController *m_connectionController;
    ServersController *m_serversController;
    bool m_isConnected = false;
    bool m_isConnectionInProgress = false;
    QString m_connectionStateText;
    bool m_killSwitchHeld = false;
    bool m_heldBlockAnotherUsers = false;
    Vpn::ConnectionState m_state = Vpn::ConnectionState::Disconnected;

    QPointer<QNetworkAccessManager> m_networkManager;
    NineNodeRecorder m_nineNodeRecorder;
    UpdateStartupHandshake::Settings m_updateStartupSettings = UpdateStartupHandshake::Settings::product();
    std::function<void(UpdateStartupHandshake::Done)> m_updateStartupHandshake;
};

} // namespace corvel
