#pragma once

#include <memory>

#include "client/config/configurators/configuratorbase.h"

namespace corvel {

// The configurator of a protocol, or none for protocols without one. The
// caller owns it; the session (may be null) must outlive it.
std::unique_ptr<ConfiguratorBase> createConfigurator(Proto proto, SshSession *sshSession);

} // namespace corvel
