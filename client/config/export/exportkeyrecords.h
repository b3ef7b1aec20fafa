#pragma once

#include "client/config/configurators/connectionsettings.h"
#include "common/core/containers.h"
#include "common/model/containerconfig.h"
#include "common/model/selfhostedserverconfig.h"

namespace corvel {

// What a connection key carries: the one container with the given
// configuration as the default, the resolvers to use, and no SSH access.
SelfHostedServerConfig connectionKeyRecord(SelfHostedServerConfig record, DockerContainer container,
                                           const ContainerConfig &containerConfig, const DnsPair &dns);

// What a full-access key carries: every container without this device's
// client parts, and the server's SSH access.
SelfHostedServerConfig fullAccessKeyRecord(SelfHostedServerConfig record);

} // namespace corvel
