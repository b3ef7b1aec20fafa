#include <memory>

#include "platform/service/servicemanager.h"
#include "service/host/serviceentry.h"
#include "service/ipc/servicelogcontrol.h"
#include "service/network/control/recordingnetworkcontrol.h"
#include "service/network/control/systemnetworkcontrol.h"

// Network operations whose system side is not built yet go to the recording
// stand-in; KY_SERVICE_NETWORK_STATE names the file its ledger is kept in.
int main(int argc, char **argv)
{
    std::unique_ptr<corvel::RecordingNetworkControl> standIn;
    std::unique_ptr<corvel::SystemNetworkControl> network;
    corvel::LoggerServiceLog log;
    return corvel::serviceEntry(argc, argv, corvel::ServiceManager::system(), [&standIn, &network, &log] {
        standIn = std::make_unique<corvel::RecordingNetworkControl>();
        standIn->setStateFile(qEnvironmentVariable("KY_SERVICE_NETWORK_STATE"));
        network = std::make_unique<corvel::SystemNetworkControl>(*standIn);
        corvel::LocalServerParts parts;
        parts.network = network.get();
        parts.log = &log;
        return parts;
    });
}
