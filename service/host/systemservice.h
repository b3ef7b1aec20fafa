#pragma once

#include <QCoreApplication>
#include <QPointer>

#include <functional>
#include <memory>

#include "service/host/localserver.h"
#include "service/host/servicebase.h"
#include "service/host/stopcoordinator.h"

namespace corvel {

class NetworkControl;
class QuitOnSignals;

// The exit code of a start that could not open the client channel.
constexpr int kServiceStartFailedExitCode = 1;

// The KestrelYard service: builds the local server when the service runs and
// drives its resumable shutdown when asked to stop.
class SystemService : public Service<QCoreApplication>
{
public:
    struct Settings
    {
        // Builds the parts the local server works with; called from start.
        std::function<LocalServerParts()> parts;
        int pollIntervalMs = 250;
        int budgetMs = 20000;
        KyServiceStopCoordinator::Clock clock;
    };

    SystemService(int argc, char **argv, ServiceManager &manager, Settings settings);
    ~SystemService() override;

    LocalServer *localServer() const { return server; }
    KyServiceStopCoordinator *coordinator() const { return stopCoordinator; }

protected:
    void start() override;
    void stop() override;
    bool isStopComplete() override;
    int executeApplication() override;
    bool isRunningInConsole() const override;

private:
    KyServiceStopCoordinator::Result probe();
    void deleteLocalServer();

    Settings settings;
    QPointer<KyServiceStopCoordinator> stopCoordinator;
    LocalServer *server = nullptr;
    QuitOnSignals *signals_ = nullptr;
};

} // namespace corvel
