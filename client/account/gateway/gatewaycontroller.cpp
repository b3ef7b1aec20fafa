/*
 * Sends gateway requests through the installed transport and turns the answer into an error code
 * and a body. sendRequest and sendRequestAsync both go through send, which looks the transport up
 * anew for each request and waits for post to return. send also sets the flag behind
 * lastRequestAnswered, so the flag speaks only of the latest request.
 */
#include "client/account/gateway/gatewaycontroller.h"

#include <QPromise>

#include "client/account/gateway/gatewaytransport.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

GatewayController::GatewayController(const QString &endpoint, bool isDevEnvironment, int requestTimeoutMs,
                                     bool isStrictKillSwitchEnabled,
                                     SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent),
      m_requestTimeoutMs(requestTimeoutMs),
      m_endpoint(endpoint),
      m_isDevEnvironment(isDevEnvironment),
      m_isStrictKillSwitchEnabled(isStrictKillSwitchEnabled),
      m_appSettingsRepository(appSettingsRepository)
{
}

std::pair<ErrorCode, QByteArray> GatewayController::send(const QString &path, const QJsonObject &payload)
{
    // Reset first, so the early return below cannot leave the previous request's true in place.
    m_lastRequestAnswered = false;
    const std::shared_ptr<GatewayTransport> transport = installedGatewayTransport();
    if (!transport)
        return {ErrorCode::ApiNotFoundError, QByteArray()};
    // With endpoint "E", the path "%1v1/x" becomes "Ev1/x".
    GatewayAnswer answer = transport->post(path.arg(m_endpoint), payload, m_requestTimeoutMs);
    // Set even when the answer carries an error code: the transport did answer.
    m_lastRequestAnswered = true;
    return {answer.error, std::move(answer.body)};
}

// Replaces whatever reply held, with an empty body when no transport is installed.
ErrorCode GatewayController::sendRequest(const QString &path, QJsonObject payload, QByteArray &reply)
{
    auto [error, body] = send(path, payload);
    reply = std::move(body);
    return error;
}

QFuture<std::pair<ErrorCode, QByteArray>> GatewayController::sendRequestAsync(const QString &path,
                                                                              const QJsonObject &payload)
{
    QPromise<std::pair<ErrorCode, QByteArray>> promise;
    QFuture<std::pair<ErrorCode, QByteArray>> future = promise.future();
    promise.start();
    // Runs on the caller's thread, so this call takes as long as sendRequest. The result has to be
    // added before finish, which closes the future.
    promise.addResult(send(path, payload));
    promise.finish();
    return future;
}

std::unique_ptr<GatewayController> gatewayControllerFor(SecureAppSettingsRepository *appSettingsRepository,
                                                       bool isTestPurchase)
{
    // Without settings the endpoint is empty and the strict kill switch is off.
    if (!appSettingsRepository)
        return std::make_unique<GatewayController>(QString(), isTestPurchase, GatewayController::kRequestTimeoutMs,
                                                   false, nullptr);
    return std::make_unique<GatewayController>(appSettingsRepository->getGatewayEndpoint(isTestPurchase),
                                               appSettingsRepository->isDevGatewayEnv(isTestPurchase),
                                               GatewayController::kRequestTimeoutMs,
                                               appSettingsRepository->isStrictKillSwitchEnabled(),
                                               appSettingsRepository);
}

} // namespace corvel
