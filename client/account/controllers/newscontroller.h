#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>

#include <utility>

#include "common/core/errorcode.h"

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// The gateway's announcements for the services the user has stored,
// described by their user countries and service types.
class NewsController
{
public:
    using Answer = std::pair<ErrorCode, QJsonArray>;

    NewsController(SecureAppSettingsRepository *appSettingsRepository, SecureServersRepository *serversRepository)
        : m_appSettingsRepository(appSettingsRepository), m_serversRepository(serversRepository)
    {
    }

    // The news items as the gateway sends them. Without a stored gateway
    // server nothing is sent and the answer is (0, empty).
    QFuture<Answer> fetchNews() const;

    // {"user_country_code": [...], "service_type": [...]} of the stored
    // gateway servers, each value once; empty when there is none.
    QJsonObject gatewayStacks() const;

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
    SecureServersRepository *m_serversRepository;
};

// The news array of a reply: a bare array, or the array in "news"; empty
// for anything else (an unreadable body is no error).
QJsonArray newsFromReply(const QByteArray &reply);

} // namespace corvel
