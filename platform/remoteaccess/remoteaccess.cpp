/*
 * Gives callers shared ownership of one in-memory service, created on first use and kept by the
 * static pointer.
 */
#include "platform/remoteaccess/remoteaccess.h"

#include "platform/remoteaccess/inmemoryremoteaccess.h"

namespace corvel::platform {

std::shared_ptr<RemoteAccess> RemoteAccess::system()
{
    static const std::shared_ptr<RemoteAccess> service = std::make_shared<InMemoryRemoteAccess>();
    return service;
}

} // namespace corvel::platform
