// ky-owned-tap: creates, reports and removes the one TUN link the product
// owns, for the service, which runs it once per request.

#include "platform/devices/linuxtunlinks.h"
#include "platform/recordfile/recordfile.h"
#include "tools/owned-tap/ownedtapcommand.h"

int main(int argc, char *argv[])
{
    corvel::platform::LinuxTunLinks links;
    corvel::platform::DiskRecordFile ownerRecord(
        corvel::ownedtap::ownerRecordPath(corvel::ownedtap::defaultStateFolder()));
    const auto machine = corvel::ownedtap::OwnedTapMachine::installed(links, ownerRecord);
    return corvel::ownedtap::runOwnedTap(argc, argv, machine, stdout, stderr);
}
