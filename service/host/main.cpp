#include <memory>

#include "platform/service/systemdnotifier.h"
#include "platform/service/systemdunits.h"
#include "service/host/serviceentry.h"
#include "service/ipc/servicelogcontrol.h"
#include "service/network/control/systemnetworkcontrol.h"
#include "service/processes/ownedtapadapterclient.h"
#include "service/processes/ownedtaptoolrunner.h"
#include "service/xray/xray.h"
#include "platform/network/routetable.h"

int main(int argc, char **argv)
{
    std::unique_ptr<corvel::SystemNetworkControl> network;
    std::unique_ptr<corvel::OwnedTapToolRunner> tapTool;
    std::unique_ptr<corvel::OwnedTapAdapterClient> ownedTap;
    corvel::LoggerServiceLog log;
    corvel::SystemdUnits units;
    const corvel::SystemdNotifier notifier = corvel::SystemdNotifier::fromEnvironment();
    return corvel::serviceEntry(argc, argv, units, notifier,
                                [&network, &tapTool, &ownedTap, &log] {
        network = std::make_unique<corvel::SystemNetworkControl>();
        corvel::LocalServerParts parts;
        // The owned adapter comes from the tool beside the service.
        tapTool = std::make_unique<corvel::OwnedTapToolRunner>();
        ownedTap = std::make_unique<corvel::OwnedTapAdapterClient>(*tapTool, corvel::RouteTable::writableSystem());
        // The proxy core's sockets go out through the VPN adapter only when
        // it is the one this tool owns and holds ready.
        corvel::XrayEnvironment xray;
        xray.ownedTap = ownedTap.get();
        corvel::Xray::instance().setEnvironment(xray);
        parts.network = network.get();
        parts.ownedTap = ownedTap.get();
        parts.log = &log;
        return parts;
    });
}
