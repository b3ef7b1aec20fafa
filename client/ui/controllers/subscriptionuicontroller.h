#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>

#include "client/account/controllers/captchachallenge.h"
#include "client/account/controllers/protocolkeydata.h"
#include "common/core/errorcode.h"

namespace corvel {

class ApiAccountInfoModel;
class ApiBenefitsModel;
class ApiCountryModel;
class ApiDevicesModel;
class ApiServicesModel;
class ApiSubscriptionPlansModel;
class ConnectionController;
class ServersController;
class ServicesCatalogController;
class SettingsController;
class StoreController;
class SubscriptionController;

// A gateway request that waits for the user to solve a captcha; a new
// captcha request replaces all of it.
struct PendingCaptchaFlow
{
    enum Kind { ServiceImport = 0, ConfigRefresh = 1 };
    // Import texts: user country code, service type, service protocol, then
    // the import's protocol keys 1 to 4.
    enum ImportText { UserCountryCode = 0, ServiceType, ServiceProtocol, FirstKey };
    // Refresh texts.
    enum RefreshText { ServerId = 0, NewCountryCode, NewCountryName };

    int kind = ServiceImport;
    std::array<QString, 7> importTexts;
    std::array<QString, 3> refreshTexts;
    bool connectEvent = false;
    bool reload = false;
    bool refreshNeeded = false;
    bool validation = false;
    ProtocolKeyData refreshKeys;
    bool awaitingUser = false;

    // The import's protocol keys as sent (the first one is never kept).
    ProtocolKeyData importKeys() const;
};

// The window's handle on the gateway subscription: importing a catalogue
// service as a server, refreshing or checking a gateway server's
// configuration (with the captcha the gateway may ask for), the account
// information and devices, native configurations, the key with its QR codes,
// the renewal link and the removal of gateway servers.
class SubscriptionUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList qrCodes READ qrCodes NOTIFY vpnKeyExportReady)
    Q_PROPERTY(int qrCodesCount READ qrCodesCount NOTIFY vpnKeyExportReady)
    Q_PROPERTY(QString vpnKey READ vpnKey NOTIFY vpnKeyExportReady)
public:
    // Lets the gateway settle before the account is read again; the product
    // runs the event loop, without user input, for a second.
    using SettleWait = std::function<void()>;
    static constexpr int kSettleWaitMs = 1000;

    SubscriptionUiController(ServersController *serversController, ApiServicesModel *apiServicesModel,
                             ServicesCatalogController *servicesCatalogController,
                             SubscriptionController *subscriptionController, StoreController *storeController,
                             ApiSubscriptionPlansModel *apiSubscriptionPlansModel, ApiBenefitsModel *apiBenefitsModel,
                             ApiAccountInfoModel *apiAccountInfoModel, ApiCountryModel *apiCountryModel,
                             ApiDevicesModel *apiDevicesModel, SettingsController *settingsController,
                             ConnectionController *connectionController, QObject *parent = nullptr);

    void setSettleWait(SettleWait wait) { m_settleWait = std::move(wait); }

    QStringList qrCodes() const { return m_qrCodes; }
    int qrCodesCount() const { return int(m_qrCodes.size()); }
    QString vpnKey() const { return m_vpnKey; }

public slots:
    bool fillAvailableServices();
    bool importFreeFromGateway();
    bool importPremiumFromStore(const QString &storeProductId);
    bool restoreServiceFromStore();
    QVariantMap currentActivePlanInfo();
    bool updateServiceFromGateway(const QString &serverId, const QString &newCountryCode,
                                  const QString &newCountryName, bool reloadServiceConfig = false);
    // Answers configValidated, always last.
    void validateConfig();
    bool isCaptchaAwaitingUser() const { return m_pendingFlow.awaitingUser; }
    void onCaptchaSolved(const QString &captchaId, const QString &solution);
    void onRefreshCaptchaRequested();
    bool deactivateDevice(const QString &serverId);
    bool deactivateExternalDevice(const QString &serverId, const QString &uuid, const QString &serverCountryCode);
    bool revokeNativeConfig(const QString &serverId, const QString &serverCountryCode);
    bool exportNativeConfig(const QString &serverId, const QString &serverCountryCode, const QString &fileName);
    void prepareVpnKeyExport(const QString &serverId);
    bool exportVpnKey(const QString &serverId, const QString &fileName);
    void copyVpnKeyToClipboard();
    bool getAccountInfo(const QString &serverId, bool reload);
    // Answers later, through renewalLinkReceived or errorOccurred.
    void getRenewalLink(const QString &serverId);
    void updateApiCountryModel();
    void updateApiDevicesModel();
    void removeApiConfig(const QString &serverId);
    void removeServer(const QString &serverId);
    void setCurrentProtocol(const QString &serverId, const QString &protocolName);
    QString currentProtocol(const QString &serverId);
    bool isVlessProtocol(const QString &serverId);
    QStringList availableProtocols(const QString &serverId);

signals:
    void configValidated(bool isValid);
    void errorOccurred(corvel::ErrorCode errorCode);
    void subscriptionExpiredOnServer();
    void renewalLinkReceived(QString url);
    void installServerFromApiFinished(QString message, int preferredDefaultServerIndex = -1);
    // For the window; this controller never emits it.
    void backgroundPurchaseCompleted(QString message);
    void changeApiCountryFinished(QString message);
    void reloadServerFromApiFinished(QString message);
    void updateServerFromApiFinished();
    void subscriptionRefreshNeeded();
    void apiConfigRemoved(QString message);
    void apiServerRemoved(QString message);
    void vpnKeyExportReady();
    void captchaRequired(QString captchaId, QString captchaImageBase64, QString hint);
    void captchaFlowDismissRequested();
    // For the window; this controller never emits it.
    void unsupportedConnectDrawerRequested();

private:
    void requestCaptcha(const PendingCaptchaFlow &flow, const CaptchaChallenge &challenge);
    void askAgain(const CaptchaChallenge &challenge);
    // The gateway accepted the answer: the dialog closes and the flow's
    // own ending follows.
    void finishFlow();
    void failFlow(ErrorCode code);
    // The gateway's answer to a retried flow: the flow ends, the user gets
    // the new captcha, or the flow fails.
    void continueFlow(ErrorCode code, const CaptchaChallenge &challenge, bool newCaptcha);
    void refreshOutcome(bool refreshNeeded, bool reloaded, const QString &newCountryName);
    void selectDefaultServerAfterInstall(int index);
    bool isRefreshNeeded(const QString &serverId) const;
    QString installedMessage() const;
    // The key of that server and its QR codes; false (with errorOccurred)
    // when none could be read, leaving the last prepared key as it was.
    bool prepareKey(const QString &serverId, QString &vpnKey);
    // False with errorOccurred for any code but success.
    bool reportResult(ErrorCode code);

    PendingCaptchaFlow m_pendingFlow;
    QStringList m_qrCodes;
    QString m_vpnKey;
    ServersController *m_serversController;
    ApiServicesModel *m_apiServicesModel;
    ServicesCatalogController *m_servicesCatalogController;
    SubscriptionController *m_subscriptionController;
    StoreController *m_storeController;
    ApiSubscriptionPlansModel *m_apiSubscriptionPlansModel;
    ApiBenefitsModel *m_apiBenefitsModel;
    ApiAccountInfoModel *m_apiAccountInfoModel;
    ApiCountryModel *m_apiCountryModel;
    ApiDevicesModel *m_apiDevicesModel;
    SettingsController *m_settingsController;
    ConnectionController *m_connectionController;
    SettleWait m_settleWait;
};

} // namespace corvel
