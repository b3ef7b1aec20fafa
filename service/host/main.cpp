#include <memory>

#include "platform/service/servicemanager.h"
#include "service/host/serviceentry.h"
#include "service/ipc/servicelogcontrol.h"
#include "service/network/control/recordingnetworkcontrol.h"
#include "service/network/control/systemnetworkcontrol.h"
#include "service/processes/ownedtapadapterclient.h"
#include "service/processes/ownedtaptoolrunner.h"
#include "platform/network/routetable.h"

// Network operations whose system side is not built yet go to the recording
// stand-in; KY_SERVICE_NETWORK_STATE names the file its ledger is kept in.
int main(int argc, char **argv)
{
    std::unique_ptr<corvel::RecordingNetworkControl> standIn;
    std::unique_ptr<corvel::SystemNetworkControl> network;
    std::unique_ptr<corvel::OwnedTapToolRunner> tapTool;
    std::unique_ptr<corvel::OwnedTapAdapterClient> ownedTap;
    corvel::LoggerServiceLog log;
    return corvel::serviceEntry(argc, argv, corvel::ServiceManager::system(),
                                [&standIn, &network, &tapTool, &ownedTap, &log] {
        standIn = std::make_unique<corvel::RecordingNetworkControl>();
        standIn->setStateFile(qEnvironmentVariable("KY_SERVICE_NETWORK_STATE"));
        network = std::make_unique<corvel::SystemNetworkControl>(*standIn);
        corvel::LocalServerParts parts;
        // The owned adapter comes from the tool beside the service.
        tapTool = std::make_unique<corvel::OwnedTapToolRunner>();
        ownedTap = std::make_unique<corvel::OwnedTapAdapterClient>(*tapTool, corvel::RouteTable::writableSystem());
        parts.network = network.get();
        parts.ownedTap = ownedTap.get();
        parts.log = &log;
        return parts;
    });
}
