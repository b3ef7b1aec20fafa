#pragma once

#include <QCoreApplication>
#include <QPointer>

#include <functional>
#include <memory>

#include "service/host/localserver.h"
#include "service/host/serviceapplication.h"
#include "service/host/servicebase.h"
#include "service/host/stopcoordinator.h"

namespace corvel {

class NetworkControl;
class QuitOnSignals;

// The exit code of a start that could not open the client channel.
constexpr int kServiceStartFailedExitCode = 1;
// The exit code of a stop that gave up a step of its sequence: the machine
// may not be as the service found it.
constexpr int kServiceStopIncompleteExitCode = 2;

// The KestrelYard service: builds the local server when the service runs and
// drives its resumable shutdown when asked to stop.
class SystemService : public Service<ServiceApplication>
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

    SystemService(int argc, char **argv, ServiceUnits &units, const SystemdNotifier &notifier, Settings settings);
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
    // One attempt at the stop; giving up ends it without the step that keeps failing.
    KyServiceStopCoordinator::Result advanceStop(bool givingUp);
    void deleteLocalServer();

    Settings settings;
    QPointer<KyServiceStopCoordinator> stopCoordinator;
    LocalServer *server = nullptr;
    QuitOnSignals *signals_ = nullptr;
    // What the ended stop left undone, for its status and exit code.
    QList<quint32> abandonedStopSteps;
};

} // namespace corvel
