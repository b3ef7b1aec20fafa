#pragma once

#include "client/remotehost/scriptlib/scriptvariables.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"

namespace corvel {

// The protocol variables of a container, picked by its default protocol;
// empty for the protocols without server variables. Every builder yields an
// empty list when the configuration holds another protocol's settings, and
// also when a value could change a command on the server: *error is then
// ServerCheckFailed.
ScriptVariables genProtocolVarsForContainer(DockerContainer container, const ContainerConfig &config,
                                            ErrorCode *error = nullptr);

ScriptVariables openVpnScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);
ScriptVariables cwgScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);
ScriptVariables wireGuardScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);
ScriptVariables xrayScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);
ScriptVariables sftpScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);
ScriptVariables socks5ProxyScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);
ScriptVariables mtProxyScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);
ScriptVariables telemtScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);
ScriptVariables tProxyScriptVars(const ContainerConfig &config, ErrorCode *error = nullptr);

} // namespace corvel
