#include <memory>

#include "platform/service/servicemanager.h"
#include "service/host/serviceentry.h"
#include "service/ipc/servicelogcontrol.h"
#include "service/network/control/recordingnetworkcontrol.h"

// The machine's network is reached through the recording stand-in on this
// platform; KY_SERVICE_NETWORK_STATE names the file its ledger is kept in.
int main(int argc, char **argv)
{
    std::unique_ptr<corvel::RecordingNetworkControl> network;
    corvel::LoggerServiceLog log;
    return corvel::serviceEntry(argc, argv, corvel::ServiceManager::system(), [&network, &log] {
        network = std::make_unique<corvel::RecordingNetworkControl>();
        network->setStateFile(qEnvironmentVariable("KY_SERVICE_NETWORK_STATE"));
        corvel::LocalServerParts parts;
        parts.network = network.get();
        parts.log = &log;
        return parts;
    });
}
