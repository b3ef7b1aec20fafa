#pragma once

#include <QString>

namespace corvel {

// The tunnel daemon's pipe: newline-framed JSON objects, one per line. On
// this platform the name is a socket file in the temporary folder.
inline QString daemonPipeName()
{
    return QStringLiteral("\\\\.\\pipe\\NDWuajqohAmghulDjoovrnvvz62659779X0RE");
}

} // namespace corvel
