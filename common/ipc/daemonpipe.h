#pragma once

#include <QString>

#include "platform/installation/installationlayout.h"

namespace corvel {

// The tunnel daemon's pipe: newline-framed JSON objects, one per line. On
// this platform a socket in the service's run-time folder.
inline QString daemonPipeName()
{
    return InstallationLayout::runtimeFolder() + QStringLiteral("/NDWuajqohAmghulDjoovrnvvz62659779X0RE");
}

} // namespace corvel
