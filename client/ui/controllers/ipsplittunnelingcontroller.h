#pragma once

#include <QObject>

class SecureAppSettingsRepository;

namespace corvel {

// Site split tunnelling: its route mode, its switch and its site lists.
class IpSplitTunnelingController : public QObject
{
    Q_OBJECT
public:
    explicit IpSplitTunnelingController(SecureAppSettingsRepository *appSettingsRepository, QObject *parent = nullptr)
        : QObject(parent), m_appSettingsRepository(appSettingsRepository)
    {
    }

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
};

} // namespace corvel
