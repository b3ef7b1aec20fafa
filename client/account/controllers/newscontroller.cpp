/*
 * Asks the gateway for the news that fit the stored gateway servers. gatewayStacks collects their
 * countries and service types, fetchNews adds these to the request and sends it asynchronously,
 * and newsFromReply unpacks the body. The early exits return a future that has already finished,
 * so a caller handles them in the same way as a real answer.
 */
#include "client/account/controllers/newscontroller.h"

#include <QDebug>
#include <QSet>

#include <memory>

#include "client/account/gateway/gatewaycontroller.h"
#include "client/account/gateway/gatewayrequestpayload.h"
#include "client/config/import/outsidedocument.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

namespace {

const QString kNewsPath = QStringLiteral("%1v1/news");
const QString kUserCountryCode = QStringLiteral("user_country_code");
const QString kServiceType = QStringLiteral("service_type");

QFuture<NewsController::Answer> finishedAnswer(ErrorCode code)
{
    return QtFuture::makeReadyFuture(NewsController::Answer{code, QJsonArray()});
}

QJsonArray toArray(const QSet<QString> &values)
{
    QJsonArray array;
    for (const QString &value : values)
        array.append(value);
    return array;
}

} // namespace

QJsonArray newsFromReply(const QByteArray &reply)
{
    // Outside input: the same size and depth bounds as every gateway reply.
    const QJsonDocument document = parseOutsideDocument(reply);
    if (document.isArray())
        return document.array();
    // Each step of this chain falls back to an empty value, so a body that is no object, lacks
    // "news" or holds something else there ends as an empty array without further tests.
    return document.object().value(QLatin1String("news")).toArray();
}

QJsonObject NewsController::gatewayStacks() const
{
    if (!m_serversRepository)
        return {};
    // The sets remove duplicates: two servers in "de" with different service types give one
    // country and two types. Which type belonged to which country is not kept, and the order of a
    // QSet is unspecified.
    QSet<QString> countries;
    QSet<QString> types;
    for (const QString &id : m_serversRepository->serverIds()) {
        const auto record = m_serversRepository->apiV2Server(id);
        if (!record)
            continue;
        if (!record->apiConfig.userCountryCode.isEmpty())
            countries.insert(record->apiConfig.userCountryCode);
        if (!record->apiConfig.serviceType.isEmpty())
            types.insert(record->apiConfig.serviceType);
    }
    // One filled set is enough for a request; the other key then carries an empty array.
    if (countries.isEmpty() && types.isEmpty())
        return {};
    return {{kUserCountryCode, toArray(countries)}, {kServiceType, toArray(types)}};
}

QFuture<NewsController::Answer> NewsController::fetchNews() const
{
    if (!m_serversRepository) {
        qWarning() << "SecureServersRepository is null, skip fetchNews";
        return finishedAnswer(ErrorCode::InternalError);
    }
    const QJsonObject stacks = gatewayStacks();
    if (stacks.isEmpty()) {
        qDebug() << "No Gateway stacks, skip fetchNews";
        // Having nothing to ask about is a success, so ApiNewsUiController puts the empty list
        // into its model and reports the fetch as finished.
        return finishedAnswer(ErrorCode::NoError);
    }

    std::shared_ptr<GatewayController> gateway = gatewayControllerFor(m_appSettingsRepository, false);
    QJsonObject payload = gatewayRequestPayload(m_appSettingsRepository);
    insertIfNotEmpty(payload, QStringLiteral("locale"), appLanguageCode(m_appSettingsRepository));
    insertIfNotEmpty(payload, kUserCountryCode, stacks.value(kUserCountryCode));
    insertIfNotEmpty(payload, kServiceType, stacks.value(kServiceType));

    // The gateway controller lives until its answer has been read.
    return gateway->sendRequestAsync(kNewsPath, payload)
        .then([gateway](const std::pair<ErrorCode, QByteArray> &reply) {
            // The capture alone holds the reference; this line only keeps the compiler from
            // warning about an unused name.
            Q_UNUSED(gateway);
            if (reply.first != ErrorCode::NoError)
                return Answer{reply.first, QJsonArray()};
            return Answer{ErrorCode::NoError, newsFromReply(reply.second)};
        });
}

} // namespace corvel
