/*
 * Builds a JSON payload that describes the client and offers a helper for adding optional fields.
 * gatewayRequestPayload starts with values that need no settings and adds the language and the
 * installation id only when a repository is given.
 */
#include "client/account/gateway/gatewayrequestpayload.h"

#include <QDebug>
#include <QJsonArray>
#include <QLocale>
#include <QSysInfo>

#include "client/base/clientidentity.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

QJsonObject gatewayRequestPayload(SecureAppSettingsRepository *appSettingsRepository)
{
    QJsonObject payload{
        {QStringLiteral("os_version"), QSysInfo::productType()},
        {QStringLiteral("app_version"), client_identity::version},
        {QStringLiteral("cli_name"), client_identity::applicationName},
        {QStringLiteral("distribution"), QStringLiteral("github")},
    };
    if (!appSettingsRepository) {
        qWarning() << "SecureAppSettingsRepository is null, skip app language and installation uuid";
        return payload;
    }
    payload.insert(QStringLiteral("app_language"), appLanguageCode(appSettingsRepository));
    payload.insert(QStringLiteral("installation_uuid"), appSettingsRepository->getInstallationUuid(true));
    return payload;
}

// Leaves payload as it is when value is null, undefined or an empty string, array or object, so an
// older value under key stays. false and 0 count as values and go in. The same payload is
// returned, so calls can be chained.
QJsonObject &insertIfNotEmpty(QJsonObject &payload, const QString &key, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        if (!value.toString().isEmpty())
            payload.insert(key, value);
        break;
    case QJsonValue::Array:
        if (!value.toArray().isEmpty())
            payload.insert(key, value);
        break;
    case QJsonValue::Object:
        if (!value.toObject().isEmpty())
            payload.insert(key, value);
        break;
    case QJsonValue::Bool:
    case QJsonValue::Double:
        payload.insert(key, value);
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return payload;
}

QString appLanguageCode(SecureAppSettingsRepository *appSettingsRepository)
{
    if (!appSettingsRepository)
        return {};
    // Keeps the part before the underscore: "pt_BR" gives "pt".
    return appSettingsRepository->getAppLanguage().name().section(QLatin1Char('_'), 0, 0);
}

} // namespace corvel
