/*
 * Cuts a server record down to what a key may carry, working on a copy passed by value, so the
 * caller's record stays as it was.
 */
#include "client/config/export/exportkeyrecords.h"

namespace corvel {

SelfHostedServerConfig connectionKeyRecord(SelfHostedServerConfig record, DockerContainer container,
                                           const ContainerConfig &containerConfig, const DnsPair &dns)
{
    // Replacing the whole collection drops every other container at once.
    record.containers = {{container, containerConfig}};
    record.defaultContainer = container;
    record.userName.clear();
    record.password.clear();
    record.port = 0;
    record.dns1 = dns.first;
    record.dns2 = dns.second;
    return record;
}

SelfHostedServerConfig fullAccessKeyRecord(SelfHostedServerConfig record)
{
    for (ContainerConfig &config : record.containers)
        config.protocolConfig.clearClientConfig();
    return record;
}

} // namespace corvel
