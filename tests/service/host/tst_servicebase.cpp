#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <QTimer>

#include "service/host/servicebase.h"
#include "tests/doubles/platform/service/recordingservicemanager.h"

using namespace corvel;

namespace {

// The command line, kept alive for the service built over it.
struct CommandLine
{
    explicit CommandLine(const QStringList &arguments)
    {
        for (const QString &argument : arguments)
            bytes.append(argument.toLocal8Bit());
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
    }
    QList<QByteArray> bytes;
    std::vector<char *> argv;
};

// A service over the test's own application object, scripted by the test.
class ScriptedService : private CommandLine, public ServiceBase
{
public:
    ScriptedService(const QStringList &arguments, ServiceManager &manager)
        : CommandLine(arguments)
        , ServiceBase(int(arguments.size()), argv.data(), QStringLiteral("KestrelYard-service"), manager)
    {
        setServiceDescription(QStringLiteral("Kestrel Yard connection service"));
        setOutput([this](const QString &t) { out += t; }, [this](const QString &t) { err += t; });
    }

    QList<quint64> progressOnStop;
    bool stopCompletes = true;
    int exitCodeLater = 0;
    int starts = 0;
    bool systemRun = true;
    QString out;
    QString err;

    int run() { return exec(); }

protected:
    void start() override
    {
        ++starts;
        if (!systemRun) {
            // In the console form nothing reaches a manager.
            reportStopProgress(5);
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
    }
    void stop() override
    {
        for (quint64 progress : progressOnStop)
            reportStopProgress(progress);
        if (!stopCompletes) {
            const int code = exitCodeLater;
            QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
        }
    }
    bool isStopComplete() override { return stopCompletes; }
    void createApplication(int &, char **) override { created = true; }
    int executeApplication() override { return QCoreApplication::exec(); }
    QCoreApplication *applicationObject() const override { return created ? QCoreApplication::instance() : nullptr; }
    void deleteApplication() override { created = false; }

private:
    bool created = false;
};

ServiceStatusReport status(ServiceState state, quint32 controls, quint32 checkpoint, quint32 waitHint, int exitCode = 0)
{
    return ServiceStatusReport{ state, controls, exitCode, checkpoint, waitHint };
}

} // namespace

class TestServiceBase : public QObject
{
    Q_OBJECT

private slots:
    void forms_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString p = QStringLiteral("ky");
        QTest::newRow("install") << QStringList{ p, "-i" } << false << true << 0
                                 << "The service KestrelYard-service has been installed under: " << "";
        QTest::newRow("install fails") << QStringList{ p, "-install" } << false << false << -1 << ""
                                       << "The service KestrelYard-service could not be installed\n"
                                          "install refused: the recording manager is told to refuse\n";
        QTest::newRow("already installed") << QStringList{ p, "-i" } << true << true << 0 << ""
                                           << "The service KestrelYard-service is already installed\n";
        QTest::newRow("uninstall") << QStringList{ p, "-u" } << true << true << 0
                                   << "The service KestrelYard-service has been uninstalled.\n" << "";
        QTest::newRow("uninstall fails") << QStringList{ p, "-uninstall" } << true << false << -1 << ""
                                         << "The service KestrelYard-service could not be uninstalled\n"
                                            "uninstall refused: the recording manager is told to refuse\n";
        QTest::newRow("not installed") << QStringList{ p, "-u" } << false << true << 0 << ""
                                       << "The service KestrelYard-service is not installed\n";
        QTest::newRow("version") << QStringList{ p, "-v" } << true << true << 0
                                 << "The service\n\tKestrelYard-service\n\tky\n\nis installed and not running\n\n" << "";
        QTest::newRow("help") << QStringList{ p, "-h" } << false << true << 0 << "\nky -[i|u|e|t|p|r|c|v|h]\n" << "";
    }

    void forms()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, installed);
        QFETCH(bool, succeed);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        RecordingServiceManager manager;
        manager.setInstalled(installed);
        manager.setOperationsSucceed(succeed);
        ScriptedService service(arguments, manager);
        QCOMPARE(service.run(), exitCode);
        QVERIFY2(out.isEmpty() ? service.out.isEmpty() : service.out.startsWith(out), qPrintable(service.out));
        QCOMPARE(service.err, err);
        QVERIFY(manager.statusReports().isEmpty());
    }

    void installIsOwnProcessOnly()
    {
        RecordingServiceManager manager;
        ScriptedService service({ "ky", "-i", "alice", "secret" }, manager);
        QCOMPARE(service.run(), 0);
        QCOMPARE(manager.installations().size(), 1);
        const ServiceInstallation installation = manager.installations().first();
        QCOMPARE(installation.serviceType, kOwnProcessService);
        QCOMPARE(installation.account, QStringLiteral(".\\alice"));
        QCOMPARE(installation.password, QStringLiteral("secret"));
        QVERIFY(!installation.automaticStart);
        QCOMPARE(installation.description, QStringLiteral("Kestrel Yard connection service"));
    }

    // The service manager gets the running program's own file, not the
    // command line's name for it ("ky" names no file here).
    void installRegistersTheRunningProgram()
    {
        RecordingServiceManager manager;
        ScriptedService service({ "ky", "-i" }, manager);
        QCOMPARE(service.run(), 0);
        QCOMPARE(manager.installations().size(), 1);
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        QCOMPARE(manager.installations().first().executablePath, program);
        QCOMPARE(service.out, QStringLiteral("The service KestrelYard-service has been installed under: %1\n").arg(program));
    }

    // -i over the registration of an earlier version (or of another folder)
    // writes this program's; only a registration that is already this one
    // is "already installed".
    void installReplacesAnOutdatedRegistration_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString updated = QStringLiteral("The service KestrelYard-service has been updated under: %1\n").arg(program);
        QTest::newRow("stopped") << false << true << 0 << updated << "";
        QTest::newRow("running") << true << true << 0
                                 << updated + "It runs on as registered before until it is restarted.\n" << "";
        QTest::newRow("rewrite fails") << false << false << -1 << ""
                                       << "The service KestrelYard-service could not be installed\n"
                                          "install refused: the recording manager is told to refuse\n";
    }

    void installReplacesAnOutdatedRegistration()
    {
        QFETCH(bool, running);
        QFETCH(bool, succeed);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        RecordingServiceManager manager;
        manager.setInstalled(true);
        manager.setRegistrationOutdated(true);
        manager.setRunning(running);
        manager.setOperationsSucceed(succeed);
        ScriptedService service({ "ky", "-i" }, manager);
        QCOMPARE(service.run(), exitCode);
        QCOMPARE(manager.installations().size(), 1);
        QCOMPARE(service.out, out);
        QCOMPARE(service.err, err);
    }

    // What the manager cannot register is refused with its reason, untried.
    void installRefusedWithTheReason()
    {
        RecordingServiceManager manager;
        manager.setRefusal(QStringLiteral("not from this folder"));
        ScriptedService service({ "ky", "-i" }, manager);
        QCOMPARE(service.run(), -1);
        QVERIFY(manager.installations().isEmpty());
        QCOMPARE(service.err,
                 QStringLiteral("The service KestrelYard-service could not be installed\nnot from this folder\n"));
    }

    // -u stops a running service before removing its registration: removed
    // while running, it would run on unknown to its manager.
    void uninstallStopsARunningService_data()
    {
        QTest::addColumn<bool>("stops");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("installedAfter");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("stops") << true << 0 << false << "The service KestrelYard-service has been uninstalled.\n" << "";
        QTest::newRow("does not stop") << false << -1 << true << ""
                                       << "The service KestrelYard-service could not be uninstalled\n"
                                          "It runs and did not stop.\n"
                                          "control refused: the recording manager is told to refuse\n";
    }

    void uninstallStopsARunningService()
    {
        QFETCH(bool, stops);
        QFETCH(int, exitCode);
        QFETCH(bool, installedAfter);
        QFETCH(QString, out);
        QFETCH(QString, err);
        RecordingServiceManager manager;
        manager.setInstalled(true);
        manager.setRunning(true);
        manager.setStopSucceeds(stops);
        ScriptedService service({ "ky", "-u" }, manager);
        QCOMPARE(service.run(), exitCode);
        QCOMPARE(manager.sentControls(), QList<quint32>{ ServiceControlCode::Stop });
        QCOMPARE(manager.isInstalled(QString()), installedAfter);
        QVERIFY(!manager.removedWhileRunning());
        QCOMPARE(service.out, out);
        QCOMPARE(service.err, err);
    }

    void commandCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<quint32>>("sent");
        QTest::newRow("5") << "5" << QList<quint32>{ 133 };
        QTest::newRow("127") << "127" << QList<quint32>{ 255 };
        QTest::newRow("128") << "128" << QList<quint32>{};
        QTest::newRow("not a number") << "x" << QList<quint32>{ 128 };
    }

    void commandCodes()
    {
        QFETCH(QString, code);
        QFETCH(QList<quint32>, sent);
        RecordingServiceManager manager;
        manager.setRunning(true);
        ScriptedService service({ "ky", "-c", code }, manager);
        QCOMPARE(service.run(), 0);
        QCOMPARE(manager.sentControls(), sent);
    }

    void statusSequence_data()
    {
        QTest::addColumn<QList<quint64>>("progress");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QList<ServiceStatusReport>>("stopReports");
        const auto pending = [](quint32 checkpoint) {
            return status(ServiceState::StopPending, 0, checkpoint, 5000);
        };
        QTest::newRow("completes at once") << QList<quint64>{} << true << 0
                                           << QList<ServiceStatusReport>{ pending(1), pending(1) };
        QTest::newRow("progress 5 5 3 9") << QList<quint64>{ 5, 5, 3, 9 } << true << 0
                                          << QList<ServiceStatusReport>{ pending(1), pending(2), pending(3), pending(3) };
        QTest::newRow("completes later") << QList<quint64>{ 1 } << false << 3
                                         << QList<ServiceStatusReport>{ pending(1), pending(2), pending(2) };
    }

    void statusSequence()
    {
        QFETCH(QList<quint64>, progress);
        QFETCH(bool, completes);
        QFETCH(int, exitCode);
        QFETCH(QList<ServiceStatusReport>, stopReports);
        RecordingServiceManager manager;
        manager.postControl(1);
        ScriptedService service({ "ky" }, manager);
        service.progressOnStop = progress;
        service.stopCompletes = completes;
        service.exitCodeLater = exitCode;
        // The process ends with the service's exit code, which is what systemd reads.
        QCOMPARE(service.run(), exitCode);
        QCOMPARE(service.starts, 1);

        QList<ServiceStatusReport> expected{ status(ServiceState::StartPending, 1, 0, 0),
                                             status(ServiceState::Running, 1, 0, 0),
                                             status(ServiceState::Running, 1, 0, 0) };
        expected += stopReports;
        expected.append(status(ServiceState::Stopped, 0, 0, 0, exitCode));
        const QList<ServiceStatusReport> reports = manager.statusReports();
        // The repeat after the stop control may come before or after the final report.
        QList<ServiceStatusReport> withoutRepeat = reports;
        QCOMPARE(withoutRepeat.last(), expected.last());
        QCOMPARE(withoutRepeat.mid(0, expected.size() - 2), expected.mid(0, expected.size() - 2));
    }

    void consoleFallback_data()
    {
        // The dispatcher's answer: no manager started the process (a console
        // run), or the errno the dispatcher failed with.
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("starts");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("console, installed") << 0 << true << 0 << 1 << QStringList{};
        QTest::newRow("console, not installed") << 0 << false << -4 << 1 << QStringList{};
        QTest::newRow("other error") << EIO << true << -4 << 0
                                     << QStringList{ "The Service failed to start [sd_notify failed with EIO: Input/output error]" };
    }

    void consoleFallback()
    {
        QFETCH(int, error);
        QFETCH(bool, installed);
        QFETCH(int, exitCode);
        QFETCH(int, starts);
        QFETCH(QStringList, events);
        RecordingServiceManager manager;
        manager.setDispatcherAnswer(error == 0 ? platform::Result<bool>(false)
                                               : platform::Result<bool>(platform::Failure::system("sd_notify", error)));
        manager.setInstalled(installed);
        ScriptedService service({ "ky", }, manager);
        QCOMPARE(service.run(), exitCode);
        QCOMPARE(manager.startCalls(), starts);
        QCOMPARE(manager.errorEvents(), events);
        QCOMPARE(service.starts, 0);
        // A start the manager refused says why.
        if (exitCode == -4)
            QCOMPARE(service.err, QStringLiteral("The service KestrelYard-service could not start\n")
                                      + (starts == 1 ? QStringLiteral("start refused: %1\n")
                                                           .arg(RecordingServiceManager::kRefusal)
                                                     : QString()));
    }

    void consoleRunReportsNothing()
    {
        RecordingServiceManager manager;
        ScriptedService service({ "ky", "-e" }, manager);
        service.systemRun = false;
        QCOMPARE(service.run(), 0);
        QCOMPARE(service.starts, 1);
        QVERIFY(!manager.touched());
    }

    void logoffDoesNotEndTheService_data()
    {
        QTest::addColumn<quint32>("message");
        QTest::addColumn<quintptr>("lParam");
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("log-off") << quint32(0x16) << quintptr(0x80000000) << true;
        QTest::newRow("shutdown") << quint32(0x16) << quintptr(0) << false;
        QTest::newRow("other message") << quint32(0x10) << quintptr(0x80000000) << false;
    }

    void logoffDoesNotEndTheService()
    {
        QFETCH(quint32, message);
        QFETCH(quintptr, lParam);
        QFETCH(bool, swallowed);
        QCOMPARE(ServiceAppEventFilter::swallows({ message, lParam }), swallowed);
    }
};

QTEST_GUILESS_MAIN(TestServiceBase)
#include "tst_servicebase.moc"
