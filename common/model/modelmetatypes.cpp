/*
 * Registers the value types of the model with Qt in a single call, one line for each type.
 */
#include "common/model/modelmetatypes.h"

#include <QMetaType>

#include "common/model/apiv2serverconfig.h"
#include "common/model/containerconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/model/serverdescription.h"

namespace corvel {

void registerModelMetaTypes()
{
    // String-based queued connections look up argument types by name, so this must run before the
    // first such connection is made. Running it again is harmless, as a registered type keeps its
    // id.
    qRegisterMetaType<ServerCredentials>();
    qRegisterMetaType<ServerConfigType>();
    qRegisterMetaType<ServerDescription>();
    // The list is a type of its own, apart from its element, and needs its own registration.
    qRegisterMetaType<QList<ServerDescription>>();
    qRegisterMetaType<ContainerConfig>();
    qRegisterMetaType<ContainerConfigs>();
    qRegisterMetaType<ProtocolConfig>();
    qRegisterMetaType<CwgProtocolConfig>();
    qRegisterMetaType<WireGuardProtocolConfig>();
    qRegisterMetaType<OpenVpnProtocolConfig>();
    qRegisterMetaType<Ikev2ProtocolConfig>();
    qRegisterMetaType<XrayProtocolConfig>();
    qRegisterMetaType<XrayServerConfig>();
    qRegisterMetaType<MtProxyProtocolConfig>();
    qRegisterMetaType<TelemtProtocolConfig>();
    qRegisterMetaType<TProxyProtocolConfig>();
    qRegisterMetaType<SftpProtocolConfig>();
    qRegisterMetaType<Socks5ProxyProtocolConfig>();
    qRegisterMetaType<TorProtocolConfig>();
    qRegisterMetaType<DnsProtocolConfig>();
    qRegisterMetaType<ApiV2ServerConfig>();
    qRegisterMetaType<SelfHostedServerConfig>();
}

} // namespace corvel
