#pragma once

#include "common/core/containers.h"

class QObject;

namespace corvel {

class InstallerBase;

// The installer of a container kind, owned by the caller: null for the
// CorvelWG and WireGuard kinds, which are refused before anyone asks; the
// base installer for the kinds that have nothing of their own to read.
InstallerBase *createInstaller(DockerContainer container, QObject *parent);

} // namespace corvel
