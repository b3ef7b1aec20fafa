/*
 * Hands out one process-wide systemd service manager, made on first use.
 */
#include "platform/service/servicemanager.h"

#include "platform/service/systemdservicemanager.h"

namespace corvel {

ServiceManager &ServiceManager::system()
{
    static SystemdServiceManager manager;
    return manager;
}

} // namespace corvel
