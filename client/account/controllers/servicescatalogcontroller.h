#pragma once

#include <QJsonArray>

#include <utility>

#include "common/core/errorcode.h"

class SecureAppSettingsRepository;

namespace corvel {

// The catalogue of the gateway's services. Until the gateway client is built
// it answers as a client whose backend is not there: an empty catalogue.
class ServicesCatalogController
{
public:
    explicit ServicesCatalogController(SecureAppSettingsRepository *appSettingsRepository)
        : m_appSettingsRepository(appSettingsRepository)
    {
    }

    // Tests script other answers.
    void setStandInAnswer(ErrorCode error, const QJsonArray &services) { m_answer = {error, services}; }
    std::pair<ErrorCode, QJsonArray> fetchServices() const { return m_answer; }

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
    std::pair<ErrorCode, QJsonArray> m_answer { ErrorCode::NoError, QJsonArray() };
};

} // namespace corvel
