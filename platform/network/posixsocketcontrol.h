#pragma once

#include "platform/network/socketcontrol.h"

namespace corvel {

class PosixSocketControl : public SocketControl
{
public:
    bool shutdownBoth(int socket) override;
};

} // namespace corvel
