#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <thread>

#include "service/host/systemservice.h"
#include "tests/doubles/platform/service/recordingservicemanager.h"
#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"

#include "silentservicelog.h"

using namespace corvel;

namespace {

bool hasStopPending(const RecordingServiceManager &manager, quint32 checkpoint)
{
    for (const ServiceStatusReport &report : manager.statusReports()) {
        if (report.state == ServiceState::StopPending && report.checkpoint == checkpoint)
            return true;
    }
    return false;
}

} // namespace

// The service object under the in-memory service manager: each run builds
// and ends an application object of its own, so there is none here.
class TestSystemService : public QObject
{
    Q_OBJECT

private:
    int run(RecordingServiceManager &manager, const QByteArray &failingStep,
            std::function<void(SystemService &, RecordingNetworkControl &)> whenStuck = {})
    {
        QByteArray program("KestrelYard-service");
        char *argv[] = { program.data(), nullptr };
        std::unique_ptr<RecordingNetworkControl> network;
        SilentServiceLog log;
        SystemService::Settings settings;
        // No timed polls: only the first poll and nudges advance the stop.
        settings.pollIntervalMs = 1000000;
        nowMs = 0;
        settings.clock = [this] { return nowMs; };
        settings.parts = [&] {
            network = std::make_unique<RecordingNetworkControl>();
            if (!failingStep.isEmpty())
                network->setAnswer(failingStep, { false });
            LocalServerParts parts;
            parts.network = network.get();
            parts.log = &log;
            parts.pipeName = QStringLiteral("ky-systemservice-%1").arg(QCoreApplication::applicationPid());
            parts.daemonPipe = QStringLiteral("ky-systemservice-daemon-%1").arg(QCoreApplication::applicationPid());
            return parts;
        };
        SystemService service(1, argv, manager, std::move(settings));
        std::thread watcher;
        if (whenStuck) {
            watcher = std::thread([&] {
                // Waits for the state the service must reach, not for a time.
                while (!hasStopPending(manager, 2))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                QMetaObject::invokeMethod(network.get(), [&] { whenStuck(service, *network); }, Qt::QueuedConnection);
            });
        }
        const int result = service.exec();
        if (watcher.joinable())
            watcher.join();
        stopCalls = network ? network->calls() : QList<RecordingNetworkControl::Call>{};
        return result;
    }

    QList<RecordingNetworkControl::Call> stopCalls;
    // The stop's clock: the time since it was requested, moved by the test.
    qint64 nowMs = 0;

private slots:
    void stopCompletesOnTheFirstPoll()
    {
        RecordingServiceManager manager;
        manager.postControl(1);
        QCOMPARE(run(manager, {}), 0);
        const QList<ServiceStatusReport> reports = manager.statusReports();
        QCOMPARE(reports.first().state, ServiceState::StartPending);
        QVERIFY(hasStopPending(manager, 1));
        QVERIFY(hasStopPending(manager, 2));
        QVERIFY(!hasStopPending(manager, 3));
        QCOMPARE(reports.last(), (ServiceStatusReport{ ServiceState::Stopped, 0, 0, 0, 0 }));
        QCOMPARE(stopCalls.last().name, QByteArray("disableKillSwitch"));
    }

    void failingStepKeepsTheServiceStopPending()
    {
        RecordingServiceManager manager;
        manager.postControl(1);
        int nudgesWhileFailing = 0;
        const int result = run(manager, "clearSavedRoutes", [&](SystemService &service, RecordingNetworkControl &network) {
            // Still failing: a nudge retries the step and the service stays stop pending.
            const qsizetype before = network.calls("clearSavedRoutes").size();
            service.coordinator()->pollSoon();
            nudgesWhileFailing = int(network.calls("clearSavedRoutes").size() - before);
            QVERIFY(service.localServer());
            network.setAnswer("clearSavedRoutes", { true });
            service.coordinator()->pollSoon();
        });
        QCOMPARE(result, 0);
        QCOMPARE(nudgesWhileFailing, 1);
        // Step 6 pending, then done: one checkpoint each.
        QVERIFY(hasStopPending(manager, 3));
        QCOMPARE(manager.statusReports().last().state, ServiceState::Stopped);
        QCOMPARE(stopCalls.last().name, QByteArray("disableKillSwitch"));
    }

    // A step that keeps failing holds the stop only for the budget: then it
    // is given up, every later step runs (the kill switch last), and the
    // service ends, its exit code saying that the stop is incomplete.
    void stepThatKeepsFailingIsGivenUpAtTheBudget()
    {
        RecordingServiceManager manager;
        manager.postControl(1);
        const int result = run(manager, "restoreResolvers", [this](SystemService &service, RecordingNetworkControl &network) {
            QVERIFY(service.localServer());
            network.clearCalls();
            nowMs = 20000;
            service.coordinator()->pollSoon();
        });
        QCOMPARE(result, kServiceStopIncompleteExitCode);
        QByteArrayList names;
        for (const RecordingNetworkControl::Call &call : stopCalls)
            names << call.name;
        QCOMPARE(names, (QByteArrayList{ "restoreResolvers", "flushDns", "clearSavedRoutes", "StartRoutingIpv6",
                                         "disableKillSwitch" }));
        const QList<ServiceStatusReport> reports = manager.statusReports();
        QCOMPARE(reports.last().state, ServiceState::Stopped);
        QCOMPARE(reports.last().exitCode, kServiceStopIncompleteExitCode);
        const auto givenUp = std::find_if(reports.begin(), reports.end(), [](const ServiceStatusReport &report) {
            return report.text == QLatin1String("Stopping: done, gave up restoring resolvers");
        });
        QVERIFY(givenUp != reports.end());
        QCOMPARE(givenUp->state, ServiceState::StopPending);
    }

    void progressValue()
    {
        QCOMPARE(serviceStopProgress(10, 0), quint64(10) << 32);
        QVERIFY(serviceStopProgress(4, 2) > serviceStopProgress(4, 1));
        QVERIFY(serviceStopProgress(5, 0) > serviceStopProgress(4, 0xffffffff));
    }
};

int main(int argc, char **argv)
{
    TestSystemService test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_systemservice.moc"
