#include "client/ui/pagecontroller.h"

#include "client/ui/controllers/settingscontroller.h"

namespace corvel {

PageController::PageController(ServersController *serversController, SettingsController *settingsController,
                               QObject *parent)
    : QObject(parent), m_serversController(serversController), m_settingsController(settingsController)
{
}

bool PageController::shouldStartMinimized() const
{
    return m_settingsController->isStartMinimizedEnabled();
}

void PageController::showOnStartup()
{
    if (shouldStartMinimized())
        emit hideMainWindow();
    else
        emit raiseMainWindow();
}

} // namespace corvel
