#pragma once

#include <QString>

#include "client/remotehost/scriptlib/scriptvariables.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/servercredentials.h"

namespace corvel {

// The variables every server script may use. Empty DNS texts fall back to
// the public resolvers. A host or DNS text that could change a command makes
// the result empty and sets *error to ServerCheckFailed.
ScriptVariables genBaseVars(const ServerCredentials &credentials, DockerContainer container,
                            const QString &primaryDns, const QString &secondaryDns, ErrorCode *error = nullptr);

} // namespace corvel
