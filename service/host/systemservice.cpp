#include "service/host/systemservice.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "common/ipc/servicepeercheck.h"
#include "platform/childprocess/childconfinement.h"
#include "platform/installation/earlierstatemove.h"
#include "platform/installation/installationlayout.h"
#include "platform/system/peeridentity.h"
#include "service/host/quitonsignals.h"

namespace corvel {

SystemService::SystemService(int argc, char **argv, ServiceUnits &units, const SystemdNotifier &notifier,
                             Settings settings)
    : Service<ServiceApplication>(argc, argv, QStringLiteral("KestrelYard-service"), units, notifier)
    , settings(std::move(settings))
{
    setServiceDescription(QStringLiteral("Kestrel Yard connection service"));
}

SystemService::~SystemService()
{
    stopCoordinator.clear();
    deleteLocalServer();
}

void SystemService::deleteLocalServer()
{
    delete server;
    server = nullptr;
}

int SystemService::executeApplication()
{
    const int exitCode = Service<ServiceApplication>::executeApplication();
    // The clean-up at quit has run; what is left goes while the application still exists.
    deleteLocalServer();
    delete signals_;
    signals_ = nullptr;
    // A stop that gave up a step is no success, whatever ended the loop.
    return exitCode == 0 && !abandonedStopSteps.isEmpty() ? kServiceStopIncompleteExitCode : exitCode;
}

// The client's test of a running service: the service's socket, answered by
// a live process of this very program file.
bool SystemService::isRunningInConsole() const
{
    const PeerIdentity &identity = PeerIdentity::system();
    const QString program = identity.processImagePath(QCoreApplication::applicationPid());
    return !program.isEmpty()
           && serviceSocketServedBy(InstallationLayout::serviceSocketPath(), program, identity);
}

void SystemService::start()
{
    // Earlier versions kept their filter engine's book (its sublayers) in the
    // machine data folder or root's per-user one. The kill switch needs
    // nothing of it, as its held block, strict mode and owner are machine
    // settings: every copy goes, the per-user ones as moveEarlierState takes
    // them.
    const QString dataFolder = InstallationLayout::machineDataFolder();
    const QString earlierBook = QStringLiteral("filter-engine-sublayers.json");
    moveEarlierState(dataFolder, InstallationLayout::earlierServiceDataFolders(), { earlierBook });
    QFile::remove(QDir(dataFolder).filePath(earlierBook));
    QCoreApplication *app = application();
    signals_ = new QuitOnSignals([this] { requestStop(); });
    server = new LocalServer(settings.parts ? settings.parts() : LocalServerParts{});

    stopCoordinator = new KyServiceStopCoordinator(
        app, [this] { return advanceStop(false); }, [this] { return advanceStop(true); },
        [this](quint64 progress) {
            reportStopProgress(progress, LocalServer::shutdownStepText(quint32(progress >> 32), abandonedStopSteps));
        },
        settings.pollIntervalMs, settings.budgetMs, settings.clock);
    QPointer<KyServiceStopCoordinator> coordinator = stopCoordinator;
    server->setShutdownProgressCallback([coordinator] {
        if (coordinator)
            QTimer::singleShot(0, coordinator.data(), [coordinator] {
                if (coordinator)
                    coordinator->pollSoon();
            });
    });

    if (server->startFailure() != LocalServer::StartFailure::None) {
        // Without its channel the service is of no use to a client: the start fails.
        qCritical().noquote() << "The service cannot serve its clients:" << server->listenError();
        QTimer::singleShot(0, app, [] { QCoreApplication::exit(kServiceStartFailedExitCode); });
    }
    // Said where it is seen: the proxy engine and tun2socks never run as
    // root, so without their user no connection through them starts.
    if (const platform::Result<ChildConfinement> helper = ChildConfinement::forHelperUser(0); !helper)
        qWarning().noquote() << "The helper user for the proxy children is missing:"
                             << QString::fromStdString(helper.failure().text());
}

KyServiceStopCoordinator::Result SystemService::advanceStop(bool givingUp)
{
    if (!server)
        return { true, 0 };
    const bool done = givingUp ? server->giveUpStuckStep() : server->tryShutdown();
    const quint64 progress =
        serviceStopProgress(server->shutdownStep(), quint32(server->dispatcher().confirmedStoppedCount()));
    if (done) {
        abandonedStopSteps = server->abandonedSteps();
        deleteLocalServer();
    }
    return { done, progress };
}

void SystemService::stop()
{
    if (stopCoordinator) {
        stopCoordinator->requestStop();
        return;
    }
    if (server && !server->tryShutdown())
        return;
    deleteLocalServer();
}

bool SystemService::isStopComplete()
{
    if (server)
        return false;
    if (!stopCoordinator)
        return true;
    return stopCoordinator->isFinished();
}

} // namespace corvel
