#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/service/systemdnotifier.h"
#include "service/host/systemservice.h"
#include "tests/doubles/platform/service/recordingserviceunits.h"
#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"
#include "tests/support/process/notifysocket.h"

#include "silentservicelog.h"

using namespace corvel;

namespace {

const QByteArray kExtend = QByteArrayLiteral("EXTEND_TIMEOUT_USEC=5000000\n");

// The service as systemd runs it, asked to stop (as systemd's termination
// signal asks) once it serves; then whenStopping runs, from the event loop.
class StoppedService : public SystemService
{
public:
    using SystemService::SystemService;
    std::function<void(SystemService &)> whenStopping;

protected:
    void start() override
    {
        SystemService::start();
        QTimer::singleShot(0, application(), [this] {
            requestStop();
            if (whenStopping)
                QTimer::singleShot(0, application(), [this] { whenStopping(*this); });
        });
    }
};

} // namespace

// The service object under systemd, its notifications on a socket of the
// test's own: each run builds and ends an application object of its own, so
// there is none here.
class TestSystemService : public QObject
{
    Q_OBJECT

private:
    int run(const QByteArray &failingStep, std::function<void(SystemService &, RecordingNetworkControl &)> whenStuck = {})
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
        QTemporaryDir folder;
        ky::test::NotifySocket socket(folder.filePath(QStringLiteral("notify")));
        if (!socket.isBound())
            qFatal("The test's notification socket cannot be bound");
        RecordingServiceUnits units;
        qputenv("NOTIFY_SOCKET", QFile::encodeName(socket.path()));
        const SystemdNotifier notifier = SystemdNotifier::fromEnvironment();
        StoppedService service(1, argv, units, notifier, std::move(settings));
        if (whenStuck)
            service.whenStopping = [&](SystemService &stopping) { whenStuck(stopping, *network); };
        const int result = service.exec();
        stopCalls = network ? network->calls() : QList<RecordingNetworkControl::Call>{};
        messages.clear();
        for (QByteArray message = socket.next(0); !message.isEmpty(); message = socket.next(0))
            messages << message;
        return result;
    }

    // What the stop told systemd of its progress: each gives it more time.
    QByteArrayList progressMessages() const
    {
        QByteArrayList progress;
        for (const QByteArray &message : messages) {
            if (message.startsWith(kExtend))
                progress << message.mid(kExtend.size());
        }
        return progress;
    }

    QByteArrayList messages;
    QList<RecordingNetworkControl::Call> stopCalls;
    // The stop's clock: the time since it was requested, moved by the test.
    qint64 nowMs = 0;

private slots:
    // An idle service's stop completes at its first poll: systemd is told
    // the stop began, its one step, and how the run ended.
    void stopCompletesOnTheFirstPoll()
    {
        QCOMPARE(run({}), 0);
        QCOMPARE(messages, (QByteArrayList{ "STATUS=Starting", "READY=1\nSTATUS=Running", "STOPPING=1\nSTATUS=Stopping",
                                            kExtend + "STATUS=Stopping: done", "STATUS=Stopped with exit code 0" }));
        QCOMPARE(stopCalls.last().name, QByteArray("disableKillSwitch"));
    }

    void failingStepKeepsTheServiceStopping()
    {
        int nudgesWhileFailing = 0;
        const int result = run("clearSavedRoutes", [&](SystemService &service, RecordingNetworkControl &network) {
            // Still failing: a nudge retries the step and the stop goes on.
            const qsizetype before = network.calls("clearSavedRoutes").size();
            service.coordinator()->pollSoon();
            nudgesWhileFailing = int(network.calls("clearSavedRoutes").size() - before);
            QVERIFY(service.localServer());
            network.setAnswer("clearSavedRoutes", { true });
            service.coordinator()->pollSoon();
        });
        QCOMPARE(result, 0);
        QCOMPARE(nudgesWhileFailing, 1);
        // The step that held the stop, then done: systemd gave each more time.
        const QByteArrayList progress = progressMessages();
        QCOMPARE(progress.size(), 2);
        QVERIFY2(progress.first().startsWith("STATUS=Stopping: ") && progress.first() != "STATUS=Stopping: done",
                 progress.first().constData());
        QCOMPARE(progress.last(), QByteArray("STATUS=Stopping: done"));
        QCOMPARE(messages.last(), QByteArray("STATUS=Stopped with exit code 0"));
        QCOMPARE(stopCalls.last().name, QByteArray("disableKillSwitch"));
    }

    // A step that keeps failing holds the stop only for the budget: then it
    // is given up, every later step runs (the kill switch last), and the
    // service ends, its exit code saying that the stop is incomplete.
    void stepThatKeepsFailingIsGivenUpAtTheBudget()
    {
        const int result = run("restoreResolvers", [this](SystemService &service, RecordingNetworkControl &network) {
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
        QCOMPARE(progressMessages().last(), QByteArray("STATUS=Stopping: done, gave up restoring resolvers"));
        QCOMPARE(messages.last(), QByteArray("STATUS=Stopped with exit code 2"));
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
