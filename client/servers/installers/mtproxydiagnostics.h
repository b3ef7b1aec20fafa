#pragma once

#include <QString>

#include "client/servers/installers/mtproxycontainerdiagnostics.h"
#include "common/core/containers.h"

namespace corvel::mtproxydiagnostics {

// The one shell command line that asks the host for every figure.
QString command(DockerContainer container, int port);
// Its output, lines in any order; a line it does not know is skipped.
void read(const QString &output, MtProxyContainerDiagnostics &diagnostics);

} // namespace corvel::mtproxydiagnostics
