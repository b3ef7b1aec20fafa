#pragma once

#include <QJsonObject>

#include "common/core/errorcode.h"

class SecureAppSettingsRepository;

namespace corvel {

// The catalogue of the gateway's services.
class ServicesCatalogController
{
public:
    explicit ServicesCatalogController(SecureAppSettingsRepository *appSettingsRepository)
        : m_appSettingsRepository(appSettingsRepository)
    {
    }

    // The gateway's catalogue object; ApiServicesMissingError when the
    // answer names no "services".
    ErrorCode fetchServices(QJsonObject &services);

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
};

} // namespace corvel
