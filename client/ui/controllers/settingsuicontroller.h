#pragma once

#include <QObject>

#include "common/core/errorcode.h"

namespace corvel {

class ServersController;
class SettingsController;

// The settings pages' handle on the settings, published as
// "SettingsController".
class SettingsUiController : public QObject
{
    Q_OBJECT
public:
    SettingsUiController(SettingsController *settingsController, ServersController *serversController,
                         QObject *parent = nullptr)
        : QObject(parent), m_settingsController(settingsController), m_serversController(serversController)
    {
    }

signals:
    void errorOccurred(corvel::ErrorCode errorCode);
    void restoreBackupFinished();
    // After a settings reset: the language follows the system again.
    void resetLanguageToSystem();
    // After a restore: the stored language may be another one.
    void appLanguageChanged();

private:
    SettingsController *m_settingsController;
    ServersController *m_serversController;
};

} // namespace corvel
