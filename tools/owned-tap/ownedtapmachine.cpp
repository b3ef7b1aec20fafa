/*
 * Puts together the machine of a real run. It keeps references to the links and the record file,
 * so both must outlive it, and leaves the two hooks empty, which makes their calls do nothing.
 */
#include "tools/owned-tap/ownedtapmachine.h"

#include "platform/machine/callerprivilege.h"
#include "platform/machine/knownfolders.h"
#include "platform/machine/modulepath.h"

#include <thread>

namespace corvel::ownedtap {

OwnedTapMachine OwnedTapMachine::installed(platform::TunLinks &links, platform::RecordFile &ownerRecord)
{
    return {links,
            {ownerRecord, earlierOwnerRecordPath(defaultStateFolder())},
            platform::programFilesFolder(),
            platform::machineLockFolder(),
            platform::callerIsAdministrator,
            platform::runningModulePath,
            [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
            {},
            {}};
}

} // namespace corvel::ownedtap
