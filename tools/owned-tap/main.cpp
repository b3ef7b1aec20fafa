// ky-owned-tap: creates, reports and removes the one TAP adapter the product
// owns, for the service, which runs it once per request.

#include "platform/devices/linuxlinkdevicelayer.h"
#include "platform/recordfile/recordfile.h"
#include "tools/owned-tap/ownedtapcommand.h"

int main(int argc, char *argv[])
{
    corvel::platform::LinuxLinkDeviceLayer devices;
    corvel::platform::DiskRecordFile ownerRecord(
        corvel::ownedtap::ownerRecordPath(corvel::ownedtap::defaultStateFolder()));
    const auto machine = corvel::ownedtap::OwnedTapMachine::installed(devices, ownerRecord);
    return corvel::ownedtap::runOwnedTap(argc, argv, machine, stdout, stderr);
}
