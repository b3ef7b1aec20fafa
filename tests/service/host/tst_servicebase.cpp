/*
 * Runs ServiceBase in the test process, without installing anything or talking to a real systemd,
 * and checks what it prints, answers and notifies. ScriptedService supplies the overridable steps
 * and borrows the QCoreApplication of the test's main. Requests to systemd go to a
 * RecordingServiceUnits, whose fields are set before run() and read after it. Notifications go
 * through a SystemdNotifier to a socket the test owns, which messages() empties. The notifier also
 * steers the run: without an argument, the service runs when it has the test's socket and asks for
 * the unit's start when given SystemdNotifier::none().
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/service/systemdnotifier.h"
#include "service/host/servicebase.h"
#include "tests/doubles/platform/service/recordingserviceunits.h"
#include "tests/support/process/notifysocket.h"

using namespace corvel;

namespace {

// The command line, kept alive for the service built over it.
struct CommandLine
{
    // Two passes: the first fills bytes, and the second takes writable pointers into the arrays'
    // own buffers. Changing bytes afterwards could leave argv pointing at freed memory.
    explicit CommandLine(const QStringList &arguments)
    {
        for (const QString &argument : arguments)
            bytes.append(argument.toLocal8Bit());
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        // C's argv ends with a null pointer, which argc does not count: { "ky", "-i" } gives three
        // entries here, while ScriptedService passes the argument count, 2.
        argv.push_back(nullptr);
    }
    QList<QByteArray> bytes;
    std::vector<char *> argv;
};

// A service over the test's own application object: asked to stop as soon
// as it runs, as systemd asks (its termination signal); its stop reports
// the progress it is given, each with its step in words.
class ScriptedService : private CommandLine, public ServiceBase
{
public:
    // Bases are built in the order they are declared, so CommandLine has filled argv before
    // ServiceBase receives argv.data(), and it is destroyed after ServiceBase. Swapping the two
    // bases would hand over a vector that is not yet constructed.
    ScriptedService(const QStringList &arguments, ServiceUnits &units, const SystemdNotifier &notifier)
        : CommandLine(arguments)
        , ServiceBase(int(arguments.size()), argv.data(), QStringLiteral("KestrelYard-service"), units, notifier)
    {
        setServiceDescription(QStringLiteral("Kestrel Yard connection service"));
        // Both sinks append, so out and err hold everything printed during the run, and one
        // instance serves one run.
        setOutput([this](const QString &t) { out += t; }, [this](const QString &t) { err += t; });
    }

    // Reported in this order by stop(). Values may repeat or fall, which is how the tests show
    // that a progress no larger than an earlier one sends nothing.
    QList<quint64> progressOnStop;
    // Decides who ends the event loop. When true, nothing in this class calls exit(), so
    // ServiceBase has to end the run. When false, stop() posts an exit with exitCodeLater, which
    // then becomes the result of run().
    bool stopCompletes = true;
    // How often start() asks for the stop. With 2, the second request comes while the first stop
    // may still be under way.
    int stopRequests = 1;
    int exitCodeLater = 0;
    // Separates forms that run the service (1) from those that only print or call the units (0).
    int starts = 0;
    QString out;
    QString err;

    int run() { return exec(); }

protected:
    void start() override
    {
        ++starts;
        // A zero timer fires from the event loop, so the stop is requested after start() has
        // returned and the loop is running. All the requests are made in one callback, before the
        // timer posted by stop() can have its turn.
        QTimer::singleShot(0, [this] {
            for (int i = 0; i < stopRequests; ++i)
                requestStop();
        });
    }
    void stop() override
    {
        for (quint64 progress : std::as_const(progressOnStop))
            reportStopProgress(progress, QStringLiteral("step %1").arg(progress));
        if (!stopCompletes) {
            // The code is copied into a local so that the lambda captures a plain int and does not
            // reach into the service when the timer fires.
            const int code = exitCodeLater;
            // Posted, not called directly: stop() returns first with the stop incomplete, and the
            // loop ends in a later turn. This plays a service that needs time to shut down.
            QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
        }
    }
    bool isStopComplete() override { return stopCompletes; }
    // A process can have one QCoreApplication, and the test's main has already made it. Creating
    // and deleting therefore just flip a flag, and the object survives for the next row.
    // applicationObject() returns null outside that span, as it would for a service that owns its
    // application.
    void createApplication(int &, char **) override { created = true; }
    int executeApplication() override { return QCoreApplication::exec(); }
    QCoreApplication *applicationObject() const override { return created ? QCoreApplication::instance() : nullptr; }
    void deleteApplication() override { created = false; }

private:
    bool created = false;
};

const QString kProgram = QStringLiteral("ky");
// The trailing newline separates two assignments of one datagram, so a STATUS= line can be
// appended directly. The value is in microseconds: 5000000 is 5 s.
const QByteArray kExtend = QByteArrayLiteral("EXTEND_TIMEOUT_USEC=5000000\n");

} // namespace

class TestServiceBase : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // Declared after folder, so it is destroyed first, before the directory holding its path is
    // removed. It is a pointer because it is made in initTestCase(), once the folder is known to
    // be valid.
    std::unique_ptr<ky::test::NotifySocket> socket;

    // A notifier as systemd gives the service, on the test's socket.
    SystemdNotifier notifier() const
    {
        // The variable stays set for the rest of the process. Tests of a run outside systemd pass
        // SystemdNotifier::none() and so do not depend on whether an earlier test set it.
        qputenv("NOTIFY_SOCKET", QFile::encodeName(socket->path()));
        return SystemdNotifier::fromEnvironment();
    }
    // The messages the service sent so far, each as systemd reads it.
    QByteArrayList messages() const
    {
        QByteArrayList all;
        // Reading takes the messages off the socket, and an empty one ends the loop. A second call
        // therefore returns just what arrived since the first.
        for (QByteArray message = socket->next(0); !message.isEmpty(); message = socket->next(0))
            all << message;
        return all;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        socket = std::make_unique<ky::test::NotifySocket>(folder.filePath(QStringLiteral("notify")));
        QVERIFY(socket->isBound());
    }
    // Runs after each data row. It is the check that forms() and consoleRunReportsNothing() sent
    // nothing, and that nothing followed the messages stopNotifications() had already read. It
    // also keeps one row's leftovers out of the next.
    void cleanup() { QCOMPARE(messages(), QByteArrayList()); }

    void forms_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString p = kProgram;
        // The expected text stops where the program's path begins, because forms() compares out as
        // a prefix. installRegistersTheRunningProgram() checks the whole line.
        QTest::newRow("install") << QStringList{ p, "-i" } << false << true << 0
                                 << "The service KestrelYard-service has been installed under: " << "";
        QTest::newRow("install fails") << QStringList{ p, "-install" } << false << false << -1 << ""
                                       << "The service KestrelYard-service could not be installed\n"
                                          "install refused: the recording units are told to refuse\n";
        // Nothing to do is not a failure: this row and "not installed" answer 0, yet their text
        // goes to err. Only a refused change answers -1.
        QTest::newRow("already installed") << QStringList{ p, "-i" } << true << true << 0 << ""
                                           << "The service KestrelYard-service is already installed\n";
        QTest::newRow("uninstall") << QStringList{ p, "-u" } << true << true << 0
                                   << "The service KestrelYard-service has been uninstalled.\n" << "";
        QTest::newRow("uninstall fails") << QStringList{ p, "-uninstall" } << true << false << -1 << ""
                                         << "The service KestrelYard-service could not be uninstalled\n"
                                            "remove refused: the recording units are told to refuse\n";
        QTest::newRow("not installed") << QStringList{ p, "-u" } << false << true << 0 << ""
                                       << "The service KestrelYard-service is not installed\n";
        QTest::newRow("version") << QStringList{ p, "-v" } << true << true << 0
                                 << "The service\n\tKestrelYard-service\n\tky\n\nis installed and not running\n\n" << "";
        QTest::newRow("help") << QStringList{ p, "-h" } << false << true << 0 << "\nky -[i|u|e|t|p|r|c|v|h]\n" << "";
    }

    // The control forms print and answer; none reports to systemd, even
    // in a process systemd started.
    void forms()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, installed);
        QFETCH(bool, succeed);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        RecordingServiceUnits units;
        units.installed = installed;
        units.changesSucceed = succeed;
        const SystemdNotifier systemd = notifier();
        ScriptedService service(arguments, units, systemd);
        QCOMPARE(service.run(), exitCode);
        // startsWith() accepts an empty prefix for whatever was printed, so a row that expects no
        // output needs its own test for emptiness.
        QVERIFY2(out.isEmpty() ? service.out.isEmpty() : service.out.startsWith(out), qPrintable(service.out));
        QCOMPARE(service.err, err);
        QCOMPARE(service.starts, 0);
    }

    // systemd gets the running program's own file, not the command line's
    // name for it ("ky" names no file here).
    void installRegistersTheRunningProgram()
    {
        RecordingServiceUnits units;
        const SystemdNotifier none = SystemdNotifier::none();
        ScriptedService service({ kProgram, "-i" }, units, none);
        QCOMPARE(service.run(), 0);
        QCOMPARE(units.installedUnits.size(), 1);
        // QCOMPARE leaves the function on a mismatch, so first() is not reached with an empty
        // list.
        const ServiceUnit unit = units.installedUnits.first();
        // /proc/self/exe is a link to the running binary, and canonicalFilePath() resolves it to
        // the real path that the unit must name.
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        QCOMPARE(unit.name, QStringLiteral("KestrelYard-service"));
        QCOMPARE(unit.executablePath, program);
        QCOMPARE(unit.description, QStringLiteral("Kestrel Yard connection service"));
        QCOMPARE(service.out, QStringLiteral("The service KestrelYard-service has been installed under: %1\n").arg(program));
    }

    // -i over the unit of an earlier version (or of another folder) writes
    // this program's; only a unit that is already this one is "already
    // installed".
    void installReplacesAnOutdatedRegistration_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("succeed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString updated = QStringLiteral("The service KestrelYard-service has been updated under: %1\n").arg(program);
        QTest::newRow("stopped") << false << true << 0 << updated << "";
        // A running service does not make the rewrite fail: the answer is still 0, and a second
        // line says that the old registration applies until a restart.
        QTest::newRow("running") << true << true << 0
                                 << updated + "It runs on as registered before until it is restarted.\n" << "";
        QTest::newRow("rewrite fails") << false << false << -1 << ""
                                       << "The service KestrelYard-service could not be installed\n"
                                          "install refused: the recording units are told to refuse\n";
    }

    void installReplacesAnOutdatedRegistration()
    {
        QFETCH(bool, active);
        QFETCH(bool, succeed);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        RecordingServiceUnits units;
        units.installed = true;
        units.outdated = true;
        units.active = active;
        units.changesSucceed = succeed;
        const SystemdNotifier none = SystemdNotifier::none();
        ScriptedService service({ kProgram, "-i" }, units, none);
        QCOMPARE(service.run(), exitCode);
        // One entry is expected in the failing row too, so the list counts attempts, not
        // successes. That is why an empty list in installRefusedWithTheReason() shows that nothing
        // was tried.
        QCOMPARE(units.installedUnits.size(), 1);
        QCOMPARE(service.out, out);
        QCOMPARE(service.err, err);
    }

    // What systemd cannot run, or an account (the service runs as root), is
    // refused with the reason, untried.
    void installRefusedWithTheReason_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("path systemd refuses") << QStringList{ kProgram, "-i" } << "not from this folder"
                                              << "not from this folder";
        // Here the service gives the reason itself, from the extra arguments after -i. In the row
        // above, the reason is the text set in units.refusal.
        QTest::newRow("account") << QStringList{ kProgram, "-i", "alice", "secret" } << ""
                                 << "The service runs as root under systemd: it takes no account.";
    }

    void installRefusedWithTheReason()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, refusal);
        QFETCH(QString, reason);
        RecordingServiceUnits units;
        units.refusal = refusal;
        const SystemdNotifier none = SystemdNotifier::none();
        ScriptedService service(arguments, units, none);
        QCOMPARE(service.run(), -1);
        QVERIFY(units.installedUnits.isEmpty());
        QCOMPARE(service.err, QStringLiteral("The service KestrelYard-service could not be installed\n%1\n").arg(reason));
    }

    // -u stops a running service before removing its unit: removed while
    // running, it would run on unknown to systemd.
    void uninstallStopsARunningService_data()
    {
        QTest::addColumn<bool>("stops");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("installedAfter");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("stops") << true << 0 << false << "The service KestrelYard-service has been uninstalled.\n" << "";
        // A failed stop must end the uninstall: the unit stays installed, the answer is -1, and
        // err carries the general line, the cause and the units' own refusal.
        QTest::newRow("does not stop") << false << -1 << true << ""
                                       << "The service KestrelYard-service could not be uninstalled\n"
                                          "It runs and did not stop.\n"
                                          "stop refused: the recording units are told to refuse\n";
    }

    void uninstallStopsARunningService()
    {
        QFETCH(bool, stops);
        QFETCH(int, exitCode);
        QFETCH(bool, installedAfter);
        QFETCH(QString, out);
        QFETCH(QString, err);
        RecordingServiceUnits units;
        units.installed = true;
        units.active = true;
        units.stopSucceeds = stops;
        const SystemdNotifier none = SystemdNotifier::none();
        ScriptedService service({ kProgram, "-u" }, units, none);
        QCOMPARE(service.run(), exitCode);
        QCOMPARE(units.calls.count(QStringLiteral("stop")), 1);
        QCOMPARE(units.installed, installedAfter);
        // The final state alone would not show the order of the calls. This flag catches a removal
        // that came before the stop.
        QVERIFY(!units.removedWhileActive);
        QCOMPARE(service.out, out);
        QCOMPARE(service.err, err);
    }

    // systemd has no pause, continue or user controls: these forms send
    // nothing, say why, and answer 0.
    void controlsSystemdDoesNotHave_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        const QString noPause = "The service KestrelYard-service cannot be paused or resumed: systemd does not pause a service.\n";
        const QString noCommand = "The service KestrelYard-service takes no command: systemd sends a service no commands.\n";
        QTest::newRow("pause") << QStringList{ kProgram, "-p" } << noPause;
        QTest::newRow("resume") << QStringList{ kProgram, "-resume" } << noPause;
        QTest::newRow("command 5") << QStringList{ kProgram, "-c", "5" } << noCommand;
        QTest::newRow("command 127") << QStringList{ kProgram, "-c", "127" } << noCommand;
        QTest::newRow("command 128") << QStringList{ kProgram, "-command", "128" } << noCommand;
        // The argument of -c is not judged: 5, 127, 128 and text that is no number get the same
        // answer.
        QTest::newRow("not a number") << QStringList{ kProgram, "-c", "x" } << noCommand;
    }

    void controlsSystemdDoesNotHave()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        RecordingServiceUnits units;
        units.installed = true;
        // The unit is installed and running, so the empty call list below cannot be explained by
        // there being nothing to control.
        units.active = true;
        const SystemdNotifier none = SystemdNotifier::none();
        ScriptedService service(arguments, units, none);
        QCOMPARE(service.run(), 0);
        QCOMPARE(units.calls, QStringList());
        QCOMPARE(service.out, QString());
        QCOMPARE(service.err, err);
    }

    // The run under systemd, as systemd reads it: ready once started; the
    // stop's beginning; each larger progress of the stop gives it more time
    // and shows its step; then how the run ended, which is also the
    // process's exit status.
    void stopNotifications_data()
    {
        QTest::addColumn<QList<quint64>>("progress");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<int>("stopRequests");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArrayList>("stopMessages");
        const QByteArray stopping = "STOPPING=1\nSTATUS=Stopping";
        QTest::newRow("completes at once") << QList<quint64>{} << true << 1 << 0
                                           << QByteArrayList{ stopping, "STATUS=Stopped with exit code 0" };
        // Of 5, 5, 3, 9 two are reported: 5 is the first, the second 5 and the 3 are not larger
        // than it, and 9 is. Each reported step carries its own extension of the time limit.
        QTest::newRow("progress 5 5 3 9") << QList<quint64>{ 5, 5, 3, 9 } << true << 1 << 0
                                          << QByteArrayList{ stopping, kExtend + "STATUS=step 5", kExtend + "STATUS=step 9",
                                                             "STATUS=Stopped with exit code 0" };
        QTest::newRow("completes later") << QList<quint64>{ 1 } << false << 1 << 3
                                         << QByteArrayList{ stopping, kExtend + "STATUS=step 1",
                                                            "STATUS=Stopped with exit code 3" };
        // The same messages as for one request: a second request neither announces the stop again
        // nor repeats its step.
        QTest::newRow("asked twice") << QList<quint64>{ 1 } << false << 2 << 3
                                     << QByteArrayList{ stopping, kExtend + "STATUS=step 1",
                                                        "STATUS=Stopped with exit code 3" };
    }

    void stopNotifications()
    {
        QFETCH(QList<quint64>, progress);
        QFETCH(bool, completes);
        QFETCH(int, stopRequests);
        QFETCH(int, exitCode);
        QFETCH(QByteArrayList, stopMessages);
        RecordingServiceUnits units;
        const SystemdNotifier systemd = notifier();
        // The same bare command line as in bareFormStartsTheUnit(). The notifier on a real socket
        // is what makes this one run the service.
        ScriptedService service({ kProgram }, units, systemd);
        service.progressOnStop = progress;
        service.stopCompletes = completes;
        service.stopRequests = stopRequests;
        service.exitCodeLater = exitCode;
        QCOMPARE(service.run(), exitCode);
        QCOMPARE(service.starts, 1);
        QCOMPARE(messages(), QByteArrayList({ "STATUS=Starting", "READY=1\nSTATUS=Running" }) + stopMessages);
        // A service that systemd started asks nothing of systemd's units, neither at its start nor
        // at its stop.
        QCOMPARE(units.calls, QStringList());
    }

    // Started from a console without an argument, the program asks systemd
    // to start the installed unit instead of running there.
    void bareFormStartsTheUnit_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("installed") << true << 0 << "";
        // A failed start has its own answer, -4, unlike the -1 of a failed install or uninstall.
        QTest::newRow("not installed") << false << -4
                                       << QStringLiteral("The service KestrelYard-service could not start\n"
                                                         "start refused: %1\n").arg(RecordingServiceUnits::kRefusal);
    }

    void bareFormStartsTheUnit()
    {
        QFETCH(bool, installed);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        RecordingServiceUnits units;
        units.installed = installed;
        const SystemdNotifier none = SystemdNotifier::none();
        ScriptedService service({ kProgram }, units, none);
        QCOMPARE(service.run(), exitCode);
        // The whole list is compared, so the start has to be the one recorded call, with no
        // separate query recorded before it.
        QCOMPARE(units.calls, QStringList{ "start" });
        QCOMPARE(service.starts, 0);
        QCOMPARE(service.err, err);
    }

    // -e runs in the console even in a process systemd started: its stop
    // and progress reports reach nobody.
    void consoleRunReportsNothing()
    {
        RecordingServiceUnits units;
        const SystemdNotifier systemd = notifier();
        ScriptedService service({ kProgram, "-e" }, units, systemd);
        // Both values would be reported in a run under systemd, so the silence that cleanup()
        // checks comes from -e and not from a lack of progress.
        service.progressOnStop = { 5, 9 };
        QCOMPARE(service.run(), 0);
        QCOMPARE(service.starts, 1);
        QCOMPARE(units.calls, QStringList());
    }
};

// This main makes the QCoreApplication that ScriptedService borrows. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestServiceBase)
#include "tst_servicebase.moc"
