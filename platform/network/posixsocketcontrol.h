/*
 * Socket shutdown behind the SocketControl interface, holding no state of its own.
 */
#pragma once

#include "platform/network/socketcontrol.h"

namespace corvel {

class PosixSocketControl : public SocketControl
{
public:
    platform::Status shutdownBoth(int socket) override;
};

} // namespace corvel
