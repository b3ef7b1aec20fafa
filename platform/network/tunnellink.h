#pragma once

#include <QString>

namespace corvel {

// True when name is a valid link name and the link is a TUN device (a
// tunnel a program opened), not a physical, loopback or virtual Ethernet link.
bool isTunLink(const QString &name);

} // namespace corvel
