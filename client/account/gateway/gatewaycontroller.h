#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

#include "common/core/errorcode.h"

class SecureAppSettingsRepository;

namespace corvel {

// The one road of the core controllers to the vendor's gateway. Without an
// installed transport (the product) it sends nothing: every request answers
// ApiNotFoundError with an empty body at once, without reading the endpoint.
class GatewayController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRequestTimeoutMs = 12000;

    GatewayController(const QString &endpoint, bool isDevEnvironment, int requestTimeoutMs,
                      bool isStrictKillSwitchEnabled, SecureAppSettingsRepository *appSettingsRepository,
                      QObject *parent = nullptr);

    // `path` starts with "%1", the endpoint's place.
    ErrorCode sendRequest(const QString &path, QJsonObject payload, QByteArray &reply);
    // Already finished when returned, holding exactly one answer.
    QFuture<std::pair<ErrorCode, QByteArray>> sendRequestAsync(const QString &path, const QJsonObject &payload);

    // Whether the last request reached a transport that answered it: only
    // then is its code the gateway's word rather than this client's silence.
    bool lastRequestAnswered() const { return m_lastRequestAnswered; }

private:
    std::pair<ErrorCode, QByteArray> send(const QString &path, const QJsonObject &payload);

    int m_requestTimeoutMs;
    QString m_endpoint;
    bool m_isDevEnvironment;
    bool m_isStrictKillSwitchEnabled;
    SecureAppSettingsRepository *m_appSettingsRepository;
    bool m_lastRequestAnswered = false;
};

// A controller for requests about a record with this "is_test_purchase" flag
// (false for requests about no record), built from the settings as every
// caller builds it.
std::unique_ptr<GatewayController> gatewayControllerFor(SecureAppSettingsRepository *appSettingsRepository,
                                                       bool isTestPurchase);

} // namespace corvel
