#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class SecureAppSettingsRepository;

namespace corvel {

// The members every gateway request carries: the system, this client's
// version, name and distribution, and, with a repository, the application's
// language and this installation's id (created and stored when missing).
QJsonObject gatewayRequestPayload(SecureAppSettingsRepository *appSettingsRepository);

// Sets the key for a boolean or number always, for a string, array or object
// only when it is not empty, for null or undefined never. Returns the payload.
QJsonObject &insertIfNotEmpty(QJsonObject &payload, const QString &key, const QJsonValue &value);

// The language part of the application's locale ("de" for German in
// Germany); empty without a repository.
QString appLanguageCode(SecureAppSettingsRepository *appSettingsRepository);

} // namespace corvel
