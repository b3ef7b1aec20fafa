/*
 * Carries the account pages' requests to the subscription controller and turns each answer into
 * signals and model updates. An import, a refresh or a validation that meets a captcha is saved as
 * the one pending flow; the user's answer or a request for a new picture then resumes it from the
 * saved values, and it ends in the signals that its direct success would have sent. Key export
 * keeps the last key and its QR codes for the pages, and account data goes into its own model
 * first, from which the country and device models are filled.
 */
#include "client/ui/controllers/subscriptionuicontroller.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QTimer>

#include "client/account/controllers/servicescataloguicontroller.h"
#include "client/account/controllers/storecontroller.h"
#include "client/account/controllers/subscriptioncontroller.h"
#include "client/account/models/apiaccountinfomodel.h"
#include "client/account/models/apibenefitsmodel.h"
#include "client/account/models/apicountrymodel.h"
#include "client/account/models/apidevicesmodel.h"
#include "client/account/models/apiservicesmodel.h"
#include "client/account/models/apisubscriptionplansmodel.h"
#include "client/config/qr/qrseries.h"
#include "client/connection/connectioncontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/systemcontroller.h"

namespace corvel {

namespace {

// Free functions have no tr(), so the class name is given as the translation context. It must
// match the context in the translation files; where no translation is found, Qt returns the source
// text.
QString uiText(const char *source)
{
    return QCoreApplication::translate("SubscriptionUiController", source);
}

const QString kVpnKeyScheme = QStringLiteral("vpn://");

// The gateway asks for a captcha before it goes on.
bool asksForCaptcha(ErrorCode code, const CaptchaChallenge &challenge)
{
    // Both halves matter: the code without a picture leaves nothing to show the user, so it is
    // handled as an ordinary error.
    return challenge.isPresent && code == ErrorCode::ApiCaptchaRequiredError;
}

// After the user's answer the gateway also sends a new captcha for a wrong
// or stale one.
bool asksAgainAfterAnswer(ErrorCode code, const CaptchaChallenge &challenge)
{
    return asksForCaptcha(code, challenge)
        || (challenge.isPresent
            && (code == ErrorCode::ApiCaptchaInvalidError || code == ErrorCode::ApiCaptchaRefreshError));
}

// Waits in a nested event loop, so timers and other events are still handled and slots of this
// object can run before it returns. User input is held back until the wait is over, which keeps a
// second click from starting another action in the middle. The loop is the timer's context object,
// so the timer cannot fire into a loop that is gone.
void runSettleWait()
{
    QEventLoop loop;
    QTimer::singleShot(SubscriptionUiController::kSettleWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// Rebuilds the key array from the flat text list that importFreeFromGateway saved: keys[1] lies at
// FirstKey, right after the three service texts, and keys[4] three places further on. Entry 0 is
// not saved, so it stays as constructed. A change to the order of that list must be made in both
// places.
ProtocolKeyData PendingCaptchaFlow::importKeys() const
{
    ProtocolKeyData keys;
    for (int i = 1; i < int(keys.size()); ++i)
        keys[i] = importTexts[FirstKey + i - 1];
    return keys;
}

SubscriptionUiController::SubscriptionUiController(
    ServersController *serversController, ApiServicesModel *apiServicesModel,
    ServicesCatalogController *servicesCatalogController, SubscriptionController *subscriptionController,
    StoreController *storeController, ApiSubscriptionPlansModel *apiSubscriptionPlansModel,
    ApiBenefitsModel *apiBenefitsModel, ApiAccountInfoModel *apiAccountInfoModel, ApiCountryModel *apiCountryModel,
    ApiDevicesModel *apiDevicesModel, SettingsController *settingsController, ConnectionController *connectionController,
    QObject *parent)
    : QObject(parent),
      m_serversController(serversController),
      m_apiServicesModel(apiServicesModel),
      m_servicesCatalogController(servicesCatalogController),
      m_subscriptionController(subscriptionController),
      m_storeController(storeController),
      m_apiSubscriptionPlansModel(apiSubscriptionPlansModel),
      m_apiBenefitsModel(apiBenefitsModel),
      m_apiAccountInfoModel(apiAccountInfoModel),
      m_apiCountryModel(apiCountryModel),
      m_apiDevicesModel(apiDevicesModel),
      m_settingsController(settingsController),
      m_connectionController(connectionController),
      m_settleWait(runSettleWait)
{
    if (m_apiServicesModel) {
        // Plans and benefits are refilled from the same service record, so the two models never
        // show different services after a selection.
        connect(m_apiServicesModel, &ApiServicesModel::serviceSelectionChanged, this, [this] {
            const ServiceRecord service = m_apiServicesModel->selectedService();
            if (m_apiSubscriptionPlansModel)
                m_apiSubscriptionPlansModel->updateModel(service.subscriptionPlans);
            if (m_apiBenefitsModel)
                m_apiBenefitsModel->updateModel(service.benefits);
        });
    }
    // Choosing the default server hangs on the object's own signals, so a direct import and one
    // finished after a captcha both get it. Connected in the constructor, it runs ahead of
    // directly connected receivers that are added later, and they already see the new default.
    connect(this, &SubscriptionUiController::installServerFromApiFinished, this,
            [this](const QString &, int index) { selectDefaultServerAfterInstall(index); });
    connect(this, &SubscriptionUiController::backgroundPurchaseCompleted, this,
            [this] { selectDefaultServerAfterInstall(-1); });
}

// Shared ending for calls that need no special error handling: success is silent and returns true,
// a failure is announced once and returns false, so callers must not report it again.
bool SubscriptionUiController::reportResult(ErrorCode code)
{
    if (code == ErrorCode::NoError)
        return true;
    emit errorOccurred(code);
    return false;
}

bool SubscriptionUiController::fillAvailableServices()
{
    return reportResult(fillServicesModel(m_servicesCatalogController, m_apiServicesModel));
}

QString SubscriptionUiController::installedMessage() const
{
    return uiText("%1 installed successfully.").arg(m_apiServicesModel->getSelectedServiceName());
}

// False does not always mean failure: when a captcha is needed, captchaRequired is emitted instead
// of errorOccurred and the import goes on in onCaptchaSolved. The duplicate check comes first, so
// a service already added costs neither new keys nor a request.
bool SubscriptionUiController::importFreeFromGateway()
{
    const QString countryCode = m_apiServicesModel->getCountryCode();
    const QString serviceType = m_apiServicesModel->getSelectedServiceType();
    const QString protocol = m_apiServicesModel->getSelectedServiceProtocol();
    if (m_serversController->isServerFromApiAlreadyExists(countryCode, serviceType, protocol)) {
        emit errorOccurred(ErrorCode::ApiConfigAlreadyAdded);
        return false;
    }
    const ProtocolKeyData keys = makeProtocolData(protocol);
    CaptchaChallenge challenge;
    const ErrorCode code = m_subscriptionController->importService(countryCode, serviceType, protocol, keys, challenge);
    if (code == ErrorCode::NoError) {
        emit installServerFromApiFinished(installedMessage(), -1);
        return true;
    }
    if (asksForCaptcha(code, challenge)) {
        PendingCaptchaFlow flow;
        flow.kind = PendingCaptchaFlow::ServiceImport;
        // The keys are saved with the request, so that the answer to the captcha goes out with the
        // same ones. The order must match the index names that onCaptchaSolved and importKeys use.
        flow.importTexts = {countryCode, serviceType, protocol, keys[1], keys[2], keys[3], keys[4]};
        requestCaptcha(flow, challenge);
        return false;
    }
    emit errorOccurred(code);
    return false;
}

bool SubscriptionUiController::importPremiumFromStore(const QString &)
{
    return false; // no store on this platform
}

bool SubscriptionUiController::restoreServiceFromStore()
{
    return true; // no store purchases to restore on this platform
}

// An active plan that matches no row still gives hasActivePlan as true, but without price or
// period, so readers must allow for those entries being absent. The first match wins: with ids A
// and B, where only B has a row, the details are those of B.
QVariantMap SubscriptionUiController::currentActivePlanInfo()
{
    QVariantMap info{{"hasActivePlan", false}};
    const QStringList planIds = m_storeController ? m_storeController->activeStorePlanIds() : QStringList();
    if (planIds.isEmpty())
        return info;
    info.insert("hasActivePlan", true);
    for (const QString &id : planIds) {
        const int row = m_apiSubscriptionPlansModel ? m_apiSubscriptionPlansModel->rowForStoreProductId(id) : -1;
        if (row < 0)
            continue;
        const QVariantMap plan = m_apiSubscriptionPlansModel->planAt(row);
        info.insert("storeProductId", id);
        info.insert("priceAmount", plan.value("priceAmount"));
        info.insert("billingPeriod", plan.value("billingPeriod"));
        break;
    }
    return info;
}

// Either sign of expiry is enough: the server's own verdict or the subscription data in the
// record. An unknown server id gives false.
bool SubscriptionUiController::isRefreshNeeded(const QString &serverId) const
{
    const auto record = m_serversController->getApiV2ServerConfig(serverId);
    return record && (record->apiConfig.subscriptionExpiredByServer || record->apiConfig.isSubscriptionExpired());
}

bool SubscriptionUiController::updateServiceFromGateway(const QString &serverId, const QString &newCountryCode,
                                                        const QString &newCountryName, bool reloadServiceConfig)
{
    // A plain refresh counts as a connect event; asking for a country or a reload does not. Empty
    // code, empty name and no reload give true, while the code "de" gives false.
    const bool connectEvent = newCountryCode.isEmpty() && newCountryName.isEmpty() && !reloadServiceConfig;
    // Read before the request, so it describes the record as it stood before the refresh. It is
    // also saved in the flow, because by the time a captcha is solved the moment to read it has
    // passed.
    const bool refreshNeeded = isRefreshNeeded(serverId);
    CaptchaChallenge challenge;
    ProtocolKeyData keys;
    const ErrorCode code =
        m_subscriptionController->refreshServiceConfig(serverId, newCountryCode, connectEvent, &challenge, &keys);
    if (code == ErrorCode::NoError) {
        refreshOutcome(refreshNeeded, reloadServiceConfig, newCountryName);
        return true;
    }
    if (asksForCaptcha(code, challenge)) {
        PendingCaptchaFlow flow;
        flow.kind = PendingCaptchaFlow::ConfigRefresh;
        flow.refreshTexts = {serverId, newCountryCode, newCountryName};
        flow.connectEvent = connectEvent;
        flow.reload = reloadServiceConfig;
        flow.refreshNeeded = refreshNeeded;
        flow.refreshKeys = keys;
        requestCaptcha(flow, challenge);
        return false;
    }
    if (code == ErrorCode::ApiSubscriptionExpiredError)
        emit subscriptionExpiredOnServer();
    else
        emit errorOccurred(code);
    return false;
}

// Shared by the direct refresh and the one finished after a captcha. The notice about the
// subscription goes first, then exactly one of three results; a reload outranks a country change,
// so a reload with a country name is announced only as a reload.
void SubscriptionUiController::refreshOutcome(bool refreshNeeded, bool reloaded, const QString &newCountryName)
{
    if (refreshNeeded)
        emit subscriptionRefreshNeeded();
    if (reloaded)
        emit reloadServerFromApiFinished(uiText("API config reloaded"));
    else if (newCountryName.isEmpty())
        emit updateServerFromApiFinished();
    else
        emit changeApiCountryFinished(uiText("Successfully changed the country of connection to %1").arg(newCountryName));
}

// Each call emits configValidated once before it returns. If a captcha is needed, that value is
// false and comes after captchaRequired; a solved captcha later brings a second configValidated,
// with true, from finishFlow. Receivers must therefore accept true after false for the same
// attempt.
void SubscriptionUiController::validateConfig()
{
    const QString serverId = m_serversController->getDefaultServerId();
    if (serverId.isEmpty()) {
        emit configValidated(false);
        return;
    }
    CaptchaChallenge challenge;
    ProtocolKeyData keys;
    const ErrorCode code = m_subscriptionController->validateConfig(
        serverId, m_serversController->hasInstalledVpnContainers(serverId), &challenge, &keys);
    bool valid = false;
    if (code == ErrorCode::NoError) {
        valid = true;
    } else if (asksForCaptcha(code, challenge)) {
        PendingCaptchaFlow flow;
        // The answer travels the same way as for a refresh on connecting; the validation mark only
        // changes how finishFlow reports success.
        flow.kind = PendingCaptchaFlow::ConfigRefresh;
        flow.refreshTexts = {serverId, QString(), QString()};
        flow.connectEvent = true;
        flow.validation = true;
        flow.refreshKeys = keys;
        requestCaptcha(flow, challenge);
    } else if (code == ErrorCode::ApiSubscriptionExpiredError) {
        emit subscriptionExpiredOnServer();
    } else {
        emit errorOccurred(code);
    }
    emit configValidated(valid);
}

// There is a single pending flow, so a new one replaces an earlier one still waiting. It is stored
// and marked before the signal goes out, since a receiver that answers at once would otherwise be
// ignored by onCaptchaSolved.
void SubscriptionUiController::requestCaptcha(const PendingCaptchaFlow &flow, const CaptchaChallenge &challenge)
{
    m_pendingFlow = flow;
    m_pendingFlow.awaitingUser = true;
    askAgain(challenge);
}

// Leaves the pending flow as it is, still waiting for the user, so it serves both the first
// picture and each replacement.
void SubscriptionUiController::askAgain(const CaptchaChallenge &challenge)
{
    const QString hint = challenge.hint.isEmpty() ? uiText("Enter the digits from the image to continue") : challenge.hint;
    emit captchaRequired(challenge.captchaId, challenge.captchaImage, hint);
}

// The flow stops waiting before the error is announced, so a late answer or picture request is
// ignored. Only a refresh flow turns an expired subscription into its own signal; for an import it
// stays an ordinary error.
void SubscriptionUiController::failFlow(ErrorCode code)
{
    m_pendingFlow.awaitingUser = false;
    if (code == ErrorCode::ApiSubscriptionExpiredError && m_pendingFlow.kind == PendingCaptchaFlow::ConfigRefresh)
        emit subscriptionExpiredOnServer();
    else
        emit errorOccurred(code);
}

// Success after a captcha: the dialog is told to close before the result is announced. An import
// passes -1, which selects the last server in the list; a refresh repeats the outcome with the
// values saved when it began.
void SubscriptionUiController::finishFlow()
{
    m_pendingFlow.awaitingUser = false;
    emit captchaFlowDismissRequested();
    if (m_pendingFlow.kind != PendingCaptchaFlow::ConfigRefresh)
        emit installServerFromApiFinished(installedMessage(), -1);
    else if (m_pendingFlow.validation)
        emit configValidated(true);
    else
        refreshOutcome(m_pendingFlow.refreshNeeded, m_pendingFlow.reload,
                       m_pendingFlow.refreshTexts[PendingCaptchaFlow::NewCountryName]);
}

void SubscriptionUiController::onCaptchaSolved(const QString &captchaId, const QString &solution)
{
    if (!m_pendingFlow.awaitingUser)
        return;
    // A copy, so the arguments below stay valid and unchanged even if the pending flow is replaced
    // while the request runs.
    const PendingCaptchaFlow flow = m_pendingFlow;
    CaptchaChallenge challenge;
    ErrorCode code = ErrorCode::NoError;
    if (flow.kind == PendingCaptchaFlow::ConfigRefresh) {
        code = m_subscriptionController->refreshServiceConfigWithCaptcha(
            flow.refreshTexts[PendingCaptchaFlow::ServerId], flow.refreshTexts[PendingCaptchaFlow::NewCountryCode],
            flow.connectEvent, flow.refreshKeys, captchaId, solution, &challenge);
    } else {
        code = m_subscriptionController->importServiceWithCaptcha(
            flow.importTexts[PendingCaptchaFlow::UserCountryCode], flow.importTexts[PendingCaptchaFlow::ServiceType],
            flow.importTexts[PendingCaptchaFlow::ServiceProtocol], flow.importKeys(), captchaId, solution,
            &challenge);
    }
    // A wrong or stale answer that brings a new picture keeps the flow open; the same error
    // without a picture ends it.
    continueFlow(code, challenge, asksAgainAfterAnswer(code, challenge));
}

// Gets a new picture by sending the original request again without an answer. That request may
// also succeed outright, in which case continueFlow finishes the flow as if a captcha had been
// solved.
void SubscriptionUiController::onRefreshCaptchaRequested()
{
    if (!m_pendingFlow.awaitingUser)
        return;
    const PendingCaptchaFlow flow = m_pendingFlow;
    CaptchaChallenge challenge;
    ErrorCode code = ErrorCode::NoError;
    if (flow.kind == PendingCaptchaFlow::ConfigRefresh) {
        ProtocolKeyData keys;
        code = m_subscriptionController->refreshServiceConfig(flow.refreshTexts[PendingCaptchaFlow::ServerId],
                                                              flow.refreshTexts[PendingCaptchaFlow::NewCountryCode],
                                                              flow.connectEvent, &challenge, &keys);
        // A refresh hands back its keys with each request, so a new picture replaces the saved
        // ones and the next answer goes out with the keys of the request that drew it. An import
        // is given its keys and needs no such update.
        if (asksForCaptcha(code, challenge))
            m_pendingFlow.refreshKeys = keys;
    } else {
        code = m_subscriptionController->importService(
            flow.importTexts[PendingCaptchaFlow::UserCountryCode], flow.importTexts[PendingCaptchaFlow::ServiceType],
            flow.importTexts[PendingCaptchaFlow::ServiceProtocol], flow.importKeys(), challenge);
    }
    // The narrower test is used because no answer was sent: here the invalid and refresh codes end
    // the flow.
    continueFlow(code, challenge, asksForCaptcha(code, challenge));
}

// The code decides first, so a success finishes the flow whatever the challenge holds.
void SubscriptionUiController::continueFlow(ErrorCode code, const CaptchaChallenge &challenge, bool newCaptcha)
{
    if (code == ErrorCode::NoError)
        finishFlow();
    else if (newCaptcha)
        askAgain(challenge);
    else
        failFlow(code);
}

// While connected, the default server is left alone. A negative index stands for the newest entry,
// taken to be the last row: with three servers, -1 becomes row 2. An empty id changes nothing.
void SubscriptionUiController::selectDefaultServerAfterInstall(int index)
{
    if (m_connectionController && m_connectionController->isConnected())
        return;
    const int row = index < 0 ? m_serversController->getServersCount() - 1 : index;
    const QString serverId = m_serversController->getServerId(row);
    if (!serverId.isEmpty())
        m_serversController->setDefaultServer(serverId);
}

bool SubscriptionUiController::deactivateDevice(const QString &serverId)
{
    return reportResult(m_subscriptionController->deactivateDevice(serverId));
}

bool SubscriptionUiController::deactivateExternalDevice(const QString &serverId, const QString &uuid,
                                                        const QString &serverCountryCode)
{
    return reportResult(m_subscriptionController->deactivateExternalDevice(serverId, uuid, serverCountryCode));
}

bool SubscriptionUiController::revokeNativeConfig(const QString &serverId, const QString &serverCountryCode)
{
    return reportResult(m_subscriptionController->revokeNativeConfig(serverId, serverCountryCode));
}

bool SubscriptionUiController::exportNativeConfig(const QString &serverId, const QString &serverCountryCode,
                                                  const QString &fileName)
{
    // Checked before the request, so that no configuration is asked for when there is nowhere to
    // write it.
    if (fileName.isEmpty()) {
        emit errorOccurred(ErrorCode::PermissionsError);
        return false;
    }
    QString nativeConfig;
    if (!reportResult(m_subscriptionController->exportNativeConfig(serverId, serverCountryCode, nativeConfig)))
        return false;
    const bool written = SystemController::saveTextFile(fileName, nativeConfig);
    // The export is one of the account's issued configurations now.
    getAccountInfo(serverId, true);
    // The result speaks for the file alone. A failed account reload announces its own error and
    // does not turn a written export into a failure.
    return written;
}

// On failure the caller's key is empty, while m_vpnKey and m_qrCodes still hold the previous
// export. On success both are set before vpnKeyExportReady, so its receivers can read them at
// once.
bool SubscriptionUiController::prepareKey(const QString &serverId, QString &vpnKey)
{
    vpnKey.clear();
    if (!reportResult(m_subscriptionController->prepareVpnKeyExport(serverId, vpnKey)))
        return false;
    QString payload = vpnKey;
    if (payload.startsWith(kVpnKeyScheme))
        payload.remove(0, kVpnKeyScheme.size());
    m_vpnKey = vpnKey;
    m_qrCodes = encodeQrSeries(payload.toUtf8());
    emit vpnKeyExportReady();
    return true;
}

void SubscriptionUiController::prepareVpnKeyExport(const QString &serverId)
{
    // The key is dropped here because the pages get it from the stored members once
    // vpnKeyExportReady arrives.
    QString vpnKey;
    prepareKey(serverId, vpnKey);
}

bool SubscriptionUiController::exportVpnKey(const QString &serverId, const QString &fileName)
{
    // An empty name ends the export before prepareKey, so the key and QR codes prepared earlier
    // stay in place.
    if (fileName.isEmpty()) {
        emit errorOccurred(ErrorCode::PermissionsError);
        return false;
    }
    // Only the key just read for this server is written, never one prepared
    // earlier for another.
    QString vpnKey;
    const bool prepared = prepareKey(serverId, vpnKey);
    if (!prepared || vpnKey.isEmpty()) {
        emit errorOccurred(ErrorCode::ApiConfigEmptyError);
        return false;
    }
    return SystemController::saveTextFile(fileName, vpnKey);
}

// Copies the key of the last successful prepareKey, so an export has to be prepared first. The
// cast is needed because only a GUI application has a clipboard; under a plain core application
// nothing happens.
void SubscriptionUiController::copyVpnKeyToClipboard()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(m_vpnKey);
}

// With reload set, it first lets the settle wait pass, which delays the caller, and afterwards
// refills the country and device models too. Without it those two keep their contents.
bool SubscriptionUiController::getAccountInfo(const QString &serverId, bool reload)
{
    if (reload && m_settleWait)
        m_settleWait();
    QJsonObject accountInfo;
    if (!reportResult(m_subscriptionController->getAccountInfo(serverId, accountInfo)))
        return false;
    const auto record = m_serversController->getApiV2ServerConfig(serverId);
    if (!record) {
        emit errorOccurred(ErrorCode::InternalError);
        return false;
    }
    // Must come before the two updates below, which read countries and issued configurations back
    // out of this model.
    m_apiAccountInfoModel->updateModel(accountInfo, record->toJson());
    if (reload) {
        updateApiCountryModel();
        updateApiDevicesModel();
    }
    return true;
}

// Returns at once; the answer comes later as renewalLinkReceived or errorOccurred. The watcher is
// a child of this object, so it goes with it if the answer never arrives, and otherwise deletes
// itself after the first one.
void SubscriptionUiController::getRenewalLink(const QString &serverId)
{
    if (serverId.isEmpty()) {
        emit errorOccurred(ErrorCode::InternalError);
        return;
    }
    using Answer = std::pair<ErrorCode, QString>;
    auto *watcher = new QFutureWatcher<Answer>(this);
    connect(watcher, &QFutureWatcher<Answer>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // A cancelled future can finish without a result, and asking it for one is not allowed, so
        // that case becomes an internal error.
        const Answer answer = watcher->future().resultCount() > 0 ? watcher->result()
                                                                  : Answer{ErrorCode::InternalError, QString()};
        if (answer.first != ErrorCode::NoError)
            emit errorOccurred(answer.first);
        else if (!answer.second.isEmpty())
            emit renewalLinkReceived(answer.second);
    });
    // Set only after the connection is made, so a future that finishes immediately is not missed.
    watcher->setFuture(m_subscriptionController->getRenewalLink(serverId));
}

void SubscriptionUiController::updateApiCountryModel()
{
    m_apiCountryModel->updateModel(m_apiAccountInfoModel->getAvailableCountries(), QString());
    m_apiCountryModel->updateIssuedConfigsInfo(m_apiAccountInfoModel->getIssuedConfigsInfo());
}

void SubscriptionUiController::updateApiDevicesModel()
{
    // Without a settings controller the id is empty and the list is still filled.
    const QString installationUuid = m_settingsController ? m_settingsController->getInstallationUuid(false)
                                                          : QString();
    m_apiDevicesModel->updateModel(m_apiAccountInfoModel->getIssuedConfigsInfo(), installationUuid);
}

void SubscriptionUiController::removeApiConfig(const QString &serverId)
{
    m_subscriptionController->removeApiConfig(serverId);
    emit apiConfigRemoved(uiText("API config removed"));
}

void SubscriptionUiController::removeServer(const QString &serverId)
{
    // Read before the removal, since the message needs the name of a server that is no longer
    // listed afterwards.
    const QString name = m_serversController->getServerName(serverId);
    if (m_subscriptionController->removeServer(serverId))
        emit apiServerRemoved(uiText("Server '%1' was removed").arg(name));
}

// Emits nothing here, so a page that shows the protocol has to ask currentProtocol again after the
// change.
void SubscriptionUiController::setCurrentProtocol(const QString &serverId, const QString &protocolName)
{
    m_subscriptionController->setCurrentProtocol(serverId, protocolName);
}

QString SubscriptionUiController::currentProtocol(const QString &serverId)
{
    return m_subscriptionController->currentProtocol(serverId);
}

bool SubscriptionUiController::isVlessProtocol(const QString &serverId)
{
    return m_subscriptionController->isVlessProtocol(serverId);
}

QStringList SubscriptionUiController::availableProtocols(const QString &serverId)
{
    return m_subscriptionController->availableProtocols(serverId);
}

} // namespace corvel
