#pragma once

#include <QFuture>
#include <QJsonArray>

#include <utility>

#include "common/core/errorcode.h"

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// The gateway's announcements for the services the user has stored. Until
// the gateway client is built it answers as a client whose backend is not
// there: no announcements.
class NewsController
{
public:
    using Answer = std::pair<ErrorCode, QJsonArray>;

    NewsController(SecureAppSettingsRepository *appSettingsRepository, SecureServersRepository *serversRepository)
        : m_appSettingsRepository(appSettingsRepository), m_serversRepository(serversRepository)
    {
    }

    // Tests script other answers.
    void setStandInAnswer(ErrorCode error, const QJsonArray &news) { m_answer = {error, news}; }
    // The answer of one fetch; it comes from the calling thread's event loop.
    QFuture<Answer> fetchNews() const;

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
    SecureServersRepository *m_serversRepository;
    Answer m_answer { ErrorCode::NoError, QJsonArray() };
};

} // namespace corvel
