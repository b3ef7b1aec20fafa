#pragma once

#include "tools/owned-tap/adapterscan.h"
#include "tools/owned-tap/devicecontext.h"

namespace corvel::ownedtap {

// Installs the driver on the record's pending device, after checking on a
// fresh scan that it still is that device.
void installPendingDevice(DeviceContext &context, const OwnerRecord &record, const AdapterEntry &pending);
// Gives the pending device the owned-adapter name of the record's lease again.
void restorePendingName(DeviceContext &context, const OwnerRecord &record);

} // namespace corvel::ownedtap
