#pragma once

#include <QObject>

class SecureAppSettingsRepository;

namespace corvel {

// Looks for, downloads and hands over a new version of the client. Until the
// update check is built it answers as a client without an update host: no
// update is ever found, nothing is downloaded or run.
class UpdateController : public QObject
{
    Q_OBJECT
public:
    explicit UpdateController(SecureAppSettingsRepository *appSettingsRepository, QObject *parent = nullptr)
        : QObject(parent), m_appSettingsRepository(appSettingsRepository)
    {
    }

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
};

} // namespace corvel
