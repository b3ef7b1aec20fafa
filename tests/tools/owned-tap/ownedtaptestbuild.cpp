// A test build of ky-owned-tap: the same run over folders a test names and
// the namespace's links, with hooks that pause once the lock is taken or end
// the process right after a named durable step. Never shipped.
//
// KY_OWNED_TAP_TEST_PROGRAM_FILES  the Program Files folder
// KY_OWNED_TAP_TEST_STATE          the state folder of the owner record
// KY_OWNED_TAP_TEST_LOCKS          the folder of the machine-wide lock
// KY_OWNED_TAP_TEST_PAUSE          a folder: "paused" is made there once the
//                                  lock is taken, then the run waits to be killed
// KY_OWNED_TAP_TEST_END_AFTER      a durable step's name: exit 70 right after it

#include "platform/devices/linuxtunlinks.h"
#include "platform/recordfile/recordfile.h"
#include "tools/owned-tap/ownedtapcommand.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

constexpr int endedAfterStep = 70;

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace corvel;
    platform::LinuxTunLinks links;
    const std::string stateFolder = environment("KY_OWNED_TAP_TEST_STATE");
    const std::filesystem::path state = stateFolder.empty() ? ownedtap::defaultStateFolder() : std::filesystem::path(stateFolder);
    platform::DiskRecordFile ownerRecord(ownedtap::ownerRecordPath(state));

    auto machine = ownedtap::OwnedTapMachine::installed(links, ownerRecord);
    machine.ownerRecords.earlierRecord = ownedtap::earlierOwnerRecordPath(state);
    if (const std::string folder = environment("KY_OWNED_TAP_TEST_PROGRAM_FILES"); !folder.empty())
        machine.programFilesFolder = folder;
    if (const std::string folder = environment("KY_OWNED_TAP_TEST_LOCKS"); !folder.empty())
        machine.lockFolder = folder;
    if (const std::string pause = environment("KY_OWNED_TAP_TEST_PAUSE"); !pause.empty()) {
        machine.lockTaken = [pause] {
            std::ofstream(pause + "/paused") << ::getpid() << '\n';
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        };
    }
    if (const std::string endAfter = environment("KY_OWNED_TAP_TEST_END_AFTER"); !endAfter.empty()) {
        machine.durableStep = [endAfter](const char *step) {
            if (endAfter == step)
                std::_Exit(endedAfterStep);
        };
    }
    return ownedtap::runOwnedTap(argc, argv, machine, stdout, stderr);
}
