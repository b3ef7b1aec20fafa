#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>

#include <sys/stat.h>

#include <csignal>

#include <functional>

#include "productinstallation.h"
#include "tests/client/connection/openvpn/support/openvpnendtoendrig.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sandbox/systemdcontainer.h"

// The installed service as systemd runs it. systemd boots as the first
// process of a container of the run's own (SystemdContainer: a fresh root
// with the machine's /usr, its own /tmp, /var and /run, a cgroup of its own)
// in the client namespace of an OpenVPN rig; the product installed into the
// run's program folder is bound into it read-only. Every control form runs
// there against the real systemctl, and the checks read what systemd itself
// reports: systemctl show, and its journal, which at debug level records each
// state change of the unit and each notification the service sent. The
// client driver in the client program's place connects through the service
// that systemd started. The functions follow the service's life in order.

using productinstallation::kProgramFolder;
using productinstallation::kRuntimeFolder;

namespace {

constexpr int kConnectWaitMs = 60000;
constexpr int kDisconnectWaitMs = 30000;
const QString kUnit = QStringLiteral("KestrelYard-service.service");
const QString kServiceName = QStringLiteral("KestrelYard-service");
const QString kUnitFile = QStringLiteral("/etc/systemd/system/KestrelYard-service.service");
// Each step of a stop gives it 5 s more from then on, as systemd logs it.
const QString kStopStep = QStringLiteral("EXTEND_TIMEOUT_USEC=5000000, STATUS=Stopping: ");
// The run's files that the container shares, outside /tmp and /var/tmp,
// which its boot empties.
const QString kShared = QStringLiteral("/var/lib/ky-unit-test");
// A program folder whose path systemd reads only when quoted and escaped:
// the product's, bound there inside the container.
const QString kSpacedFolder = QStringLiteral("/opt/Kestrel Yard 100%");

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// The lines a control form printed; its log lines share its output.
QStringList lines(const QByteArray &output)
{
    return text(output).split(u'\n', Qt::SkipEmptyParts);
}

// What -i prints when it wrote the unit ("installed") or replaced an
// outdated one ("updated") for the program at this path.
QString installLine(const char *done, const QString &program)
{
    return QStringLiteral("The service KestrelYard-service has been %1 under: %2").arg(QLatin1String(done), program);
}

// The index of the first line at or after `from` that holds the text; -1 when none does.
qsizetype lineWith(const QStringList &lines, const QString &text, qsizetype from = 0)
{
    for (qsizetype i = qMax<qsizetype>(0, from); i < lines.size(); ++i) {
        if (lines.at(i).contains(text))
            return i;
    }
    return -1;
}

// The notifications systemd took from the service, in order: their fields
// as systemd logged them ("READY=1, STATUS=Running").
QStringList notificationsIn(const QStringList &journal)
{
    static const QRegularExpression notification(QStringLiteral("Got notification message from PID \\d+ \\((.*)\\)$"));
    QStringList fields;
    for (const QString &line : journal) {
        const QRegularExpressionMatch match = notification.match(line);
        if (match.hasMatch())
            fields << match.captured(1);
    }
    return fields;
}

} // namespace

class TestInstalledServiceUnit : public QObject
{
    Q_OBJECT

public:
    explicit TestInstalledServiceUnit(QString unavailable) : unavailable(std::move(unavailable)) { }

private:
    QString unavailable;
    std::unique_ptr<OpenVpnEndToEndRig> rig;
    std::unique_ptr<SystemdContainer> container;
    ServiceInstallation installation;
    // A file in the machine's own temporary folder, which the container's
    // boot must not reach.
    QTemporaryFile machineMarker { QStringLiteral("/tmp/ky-unit-test-marker-XXXXXX") };

    QString clientNamespace() const { return rig->network.clientNamespace(); }
    QString caFile() const { return kShared + QStringLiteral("/web-ca.pem"); }
    QString installedProgram() const { return kProgramFolder + QStringLiteral("/KestrelYard-service"); }
    // The unit file in systemd's folder, and the one the product ships.
    QString unitFile() const { return text(container->run({ "cat", kUnitFile }).output); }
    static QString shippedUnit()
    {
        QFile shipped(kProgramFolder + QStringLiteral("/share/KestrelYard-service.service"));
        return shipped.open(QIODevice::ReadOnly) ? text(shipped.readAll()) : QStringLiteral("(not shipped)");
    }
    QString recordsFolder() const { return kShared + QStringLiteral("/records"); }

    SystemdContainer::Result service(const QStringList &arguments) const
    {
        // Found on the PATH, as an administrator types it, from another folder.
        return container->run(QStringList { QStringLiteral("/usr/bin/env"),
                                            QStringLiteral("PATH=") + kProgramFolder + QStringLiteral(":/usr/sbin:/usr/bin"),
                                            kServiceName }
                              + arguments);
    }
    SystemdContainer::Result systemctl(const QStringList &arguments) const
    {
        return container->run(QStringList { QStringLiteral("systemctl"), QStringLiteral("--no-pager") } + arguments);
    }
    QString property(const QString &name) const
    {
        return text(systemctl({ QStringLiteral("show"), QStringLiteral("--value"), QStringLiteral("--property=") + name,
                                kUnit })
                        .output)
            .trimmed();
    }
    // Opens the driver inside with the rig's server stored and connects it.
    void connectDriver(EndToEndRun &run) const
    {
        QVERIFY(installation.openDriver(run.driver));
        QCOMPARE(run.send(OpenVpnEndToEndRig::driverCommands(
                     OpenVpnEndToEndRig::driverOptions(0, caFile(), recordsFolder()),
                     OpenVpnEndToEndRig::storedServer(rig->server.clientProfile(OpenVpnEndToEndRig::kResolver)))),
                 QStringList());
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("ok").toBool(), qPrintable(compactJson(connected)));
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
    }
    // The notifications systemd took from the service during its last stop:
    // from the stop signal until the unit was deactivated (or failed).
    QStringList lastStopNotifications(const QString &end = QStringLiteral("Deactivated successfully.")) const
    {
        const QStringList journal = container->journal(kUnit);
        const qsizetype stopping = journal.lastIndexOf(QRegularExpression(QStringLiteral(".*Changed running -> stop-sigterm$")));
        const qsizetype deactivated = lineWith(journal, end, stopping);
        if (stopping < 0 || deactivated < 0)
            return { QStringLiteral("no stop in the journal:"), journal.join(u'\n') };
        return notificationsIn(journal.mid(stopping, deactivated - stopping));
    }
    // What a stop must give back: the client namespace's links, addresses
    // and routes (the owned adapter's and the IPv6 block's among them), and
    // its nftables tables.
    QStringList machineState() const
    {
        QStringList state = rig->network.clientSnapshot();
        const SystemdContainer::Result tables = container->run({ "nft", "list", "tables" });
        state << (tables.ok() ? QStringLiteral("nft ") : QStringLiteral("nft failed ")) + text(tables.text());
        return state;
    }
    // What systemd says of the unit, for a failing check to show.
    QByteArray unitReport() const
    {
        return systemctl({ "status", kUnit }).output + "\n" + container->journal(kUnit).join(u'\n').toUtf8();
    }
    // The service's child running this program, by its pid inside.
    QString serviceChild(const QString &program) const
    {
        return text(container->run({ "pgrep", "--exact", "--parent", property("MainPID"), program }).output).trimmed();
    }
    // The same, waited for: on a loaded machine the client can report its
    // connection while the service's child is being started again.
    QString waitForServiceChild(const QString &program) const
    {
        QString child;
        (void)QTest::qWaitFor([&] { return (child = serviceChild(program)).toLongLong() > 0; }, SystemdContainer::kWaitMs);
        return child;
    }
    // The state -v prints after the name and path.
    QString versionState() const
    {
        const QStringList printed = lines(service({ QStringLiteral("-v") }).output);
        const qsizetype name = printed.indexOf(QStringLiteral("\t") + kServiceName);
        return name >= 0 && printed.value(name - 1) == QLatin1String("The service") ? printed.value(name + 2) : QString();
    }
    // The driver's "connect": the client's layer reaches the service through
    // its socket and the peer check.
    bool driverReachesTheService() const
    {
        const QList<QJsonObject> replies = installation.drive(installation.driverPath(), { QStringLiteral("connect") });
        return replies.size() == 1 && replies.first().value(QStringLiteral("ok")).toBool();
    }

    // Starts the unit, notes the machine's state, connects the client
    // through the service and holds the client still, so that its own
    // teardown (which ends OpenVPN and gives the adapter back) does not undo
    // the tunnel before the service's stop does. endClient ends the client;
    // its launcher, stopped with it, goes on once the client is gone. The
    // caller checks QTest::currentTestFailed().
    void startConnectedWithTheClientHeld(EndToEndRun &run, QStringList &before, std::function<void()> &endClient)
    {
        const SystemdContainer::Result start = systemctl({ "start", kUnit });
        QVERIFY2(start.ok(), (start.text() + unitReport()).constData());
        before = machineState();
        connectDriver(run);
        if (QTest::currentTestFailed())
            return;
        const qint64 launcher = run.driver.processId();
        const qint64 client = SystemdContainer::programOf(launcher);
        QVERIFY(client > 0);
        QCOMPARE(::kill(pid_t(client), SIGSTOP), 0);
        endClient = [client, launcher] {
            ::kill(pid_t(client), SIGKILL);
            ::kill(pid_t(launcher), SIGCONT);
        };
    }
    // A test that failed while connected must not leave its tunnel or its
    // block to the next: the unit is stopped and the block released.
    void leaveNothingConnected()
    {
        container->run({ "umount", "/etc/resolv.conf" });
        systemctl({ "stop", kUnit });
        systemctl({ "reset-failed", kUnit });
        systemctl({ "start", kUnit });
        installation.drive(installation.driverPath(), { QStringLiteral("connect"), QStringLiteral("releaseKillSwitch") });
    }

    // A stop while connected leaves the machine as it was before the
    // connection but for the kill switch's block, which holds until the
    // user's disconnect: through the service started again, that lifts it.
    void verifyTheBlockHeldThenRelease(const QStringList &before)
    {
        QStringList held = machineState();
        QCOMPARE(held.takeLast(), QStringLiteral("nft table inet kestrelyard\n"));
        QCOMPARE(held, before.mid(0, before.size() - 1));
        systemctl({ "reset-failed", kUnit });
        const SystemdContainer::Result start = systemctl({ "start", kUnit });
        QVERIFY2(start.ok(), (start.text() + unitReport()).constData());
        const QList<QJsonObject> released = installation.drive(installation.driverPath(),
                                                               { QStringLiteral("connect"), QStringLiteral("releaseKillSwitch") });
        QVERIFY(released.size() == 2 && released.last().value(QStringLiteral("result")).toBool());
        QVERIFY2(service({ QStringLiteral("-t") }).ok(), unitReport().constData());
        QCOMPARE(machineState(), before);
    }

    QString startFixture()
    {
        if (QString error = productinstallation::layOutVar(); !error.isEmpty())
            return error;
        if (QString error = productinstallation::installProduct(); !error.isEmpty())
            return error;
        rig = std::make_unique<OpenVpnEndToEndRig>();
        if (QString error = rig->start(); !error.isEmpty())
            return error;
        for (const QString &folder : { QStringLiteral("home"), QStringLiteral("user-runtime"), QStringLiteral("records"),
                                       QStringLiteral("resolver-state") }) {
            if (!QDir().mkpath(kShared + u'/' + folder))
                return QStringLiteral("cannot make the run's folders");
        }
        if (::chmod(QFile::encodeName(kShared + QStringLiteral("/user-runtime")).constData(), 0700) != 0)
            return QStringLiteral("cannot make the run's runtime folder private");
        if (QString error = rig->writeCaFile(caFile()); !error.isEmpty())
            return error;

        if (!machineMarker.open())
            return QStringLiteral("cannot make a marker in /tmp");
        SystemdContainer::Options options;
        options.networkNamespace = QStringLiteral("/run/netns/") + clientNamespace();
        // The test build's service filters only the network namespace a test
        // names: it finds it under /run/netns.
        options.readOnlyPaths = { kProgramFolder, options.networkNamespace };
        options.writablePaths = { kShared, QFileInfo(rig->resolverFile()).path() };
        container = std::make_unique<SystemdContainer>(options);
        if (QString error = container->boot(); !error.isEmpty())
            return error;

        // The namespace's resolver file is the container's: the service
        // changes it while connected, the programs inside read it.
        if (const auto link = container->run({ "ln", "-sfn", rig->resolverFile(), "/etc/resolv.conf" }); !link.ok())
            return QStringLiteral("cannot link the resolver file: ") + text(link.text());
        // What the test build reads from its environment, given to every
        // unit through the container's manager, as the rig gives it to a
        // service of a test installation.
        const QStringList hooks { QStringLiteral("KY_PHYSICAL_LINKS=") + rig->network.uplink(),
                                  QStringLiteral("KY_RESOLVER_STATE_DIR=") + kShared + QStringLiteral("/resolver-state"),
                                  QStringLiteral("KY_RESOLVER_TEST_FILE=") + rig->resolverFile(),
                                  QStringLiteral("KY_FIREWALL_NETNS=") + clientNamespace() };
        if (const auto set = systemctl(QStringList { QStringLiteral("set-environment") } + hooks); !set.ok())
            return QStringLiteral("systemctl set-environment failed: ") + text(set.text());

        // The client driver in the client's place, started inside.
        if (!installation.useInstalled(kProgramFolder))
            return QStringLiteral("no folder for the run's files");
        installation.launcher = container->launcher(QStringList { QStringLiteral("HOME=") + kShared + QStringLiteral("/home"),
                                                                  QStringLiteral("XDG_RUNTIME_DIR=") + kShared
                                                                      + QStringLiteral("/user-runtime") }
                                                    + hooks);
        return {};
    }

private slots:
    void initTestCase()
    {
        if (unavailable.isEmpty())
            unavailable = OpenVpnEndToEndRig::unavailableReason();
        if (unavailable.isEmpty())
            unavailable = SystemdContainer::unavailableReason();
        if (unavailable.isEmpty())
            unavailable = startFixture();
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    void cleanupTestCase()
    {
        container.reset();
        rig.reset();
    }

    // systemd's boot emptied the container's /tmp, not the machine's.
    void bootLeftTheMachinesTemporaryFolder()
    {
        QVERIFY(QFile::exists(machineMarker.fileName()));
        QCOMPARE(container->run({ "test", "-e", machineMarker.fileName() }).exitCode, 1);
        QCOMPARE(text(container->run({ "findmnt", "--noheadings", "--output=FSTYPE", "/tmp" }).output).trimmed(),
                 QStringLiteral("tmpfs"));
        const QString state = text(container->run({ "systemctl", "is-system-running" }).output).trimmed();
        QVERIFY2(state == QLatin1String("running"),
                 qPrintable(state + text(container->run({ "systemctl", "--failed", "--no-pager" }).output)));
    }

    // -i writes the unit for the program where it lies, whichever way it was
    // started, and enables it; a second -i changes nothing.
    void installEnablesTheUnit()
    {
        QCOMPARE(versionState(), QStringLiteral("is not installed and not running"));

        const SystemdContainer::Result install = service({ QStringLiteral("-i") });
        QVERIFY2(install.ok(), install.text().constData());
        QVERIFY2(lines(install.output).contains(installLine("installed", installedProgram())), install.text().constData());
        QCOMPARE(unitFile(), shippedUnit());
        QCOMPARE(text(systemctl({ "is-enabled", kUnit }).output).trimmed(), QStringLiteral("enabled"));
        QCOMPARE(property("LoadState"), QStringLiteral("loaded"));
        QCOMPARE(property("Type"), QStringLiteral("notify"));
        QCOMPARE(property("Restart"), QStringLiteral("on-failure"));
        QCOMPARE(property("ActiveState"), QStringLiteral("inactive"));

        const SystemdContainer::Result again = service({ QStringLiteral("-i") });
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(text(again.errors), QStringLiteral("The service KestrelYard-service is already installed\n"));
        QCOMPARE(versionState(), QStringLiteral("is installed and not running"));
    }

    // -i over the unit of an earlier version writes this version's, which
    // systemd reads at once.
    void installReplacesAnOutdatedUnit()
    {
        // An earlier version's unit, as far as systemd can tell: another stop time-out.
        QVERIFY(container->run({ "sed", "-i", "s/^TimeoutStopSec=.*$/TimeoutStopSec=7/", kUnitFile }).ok());
        QVERIFY(systemctl({ "daemon-reload" }).ok());
        QCOMPARE(property("TimeoutStopUSec"), QStringLiteral("7s"));

        const SystemdContainer::Result install = service({ QStringLiteral("-i") });
        QVERIFY2(install.ok(), install.text().constData());
        QVERIFY2(lines(install.output).contains(installLine("updated", installedProgram())), install.text().constData());
        QCOMPARE(unitFile(), shippedUnit());
        QVERIFY(property("TimeoutStopUSec") != QLatin1String("7s"));
        QCOMPARE(text(systemctl({ "is-enabled", kUnit }).output).trimmed(), QStringLiteral("enabled"));
    }

    // systemctl start returns once the service told systemd it serves; until
    // then systemd held the unit in its start state.
    void startIsActiveOnceTheServiceServes()
    {
        const SystemdContainer::Result start = systemctl({ "start", kUnit });
        QVERIFY2(start.ok(), (start.text() + unitReport()).constData());
        QCOMPARE(property("ActiveState"), QStringLiteral("active"));
        QCOMPARE(property("SubState"), QStringLiteral("running"));
        QCOMPARE(property("StatusText"), QStringLiteral("Running"));
        // A system service, in no user's session: a user's log-off, which
        // ends that session's processes, never reaches it.
        QCOMPARE(property("Slice"), QStringLiteral("system.slice"));
        QVERIFY(driverReachesTheService());
        QCOMPARE(versionState(), QStringLiteral("is installed and running"));

        const QStringList journal = container->journal(kUnit);
        const qsizetype starting = lineWith(journal, QStringLiteral("Changed dead -> start"));
        const qsizetype ready = lineWith(journal, QStringLiteral("(READY=1, STATUS=Running)"), starting);
        const qsizetype running = lineWith(journal, QStringLiteral("Changed start -> running"), starting);
        QVERIFY2(starting >= 0 && ready > starting && running > ready, qPrintable(journal.join(u'\n')));
        QCOMPARE(notificationsIn(journal.mid(starting, running - starting)),
                 QStringList({ QStringLiteral("STATUS=Starting"), QStringLiteral("READY=1, STATUS=Running") }));

        const QString status = text(systemctl({ "status", kUnit }).output);
        QVERIFY2(status.contains(QStringLiteral("Active: active (running)")), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("Status: \"Running\"")), qPrintable(status));
    }

    // The client's connection path, through the service systemd started, over
    // OpenVPN to Debian's server behind the rig's network.
    void clientConnectsThroughTheService()
    {
        EndToEndRun run;
        connectDriver(run);
        if (QTest::currentTestFailed())
            return;
        // A failure below must not leave the connection, and its kill
        // switch's block, to the tests after this one.
        auto disconnectOnFailure = qScopeGuard([&run] { run.disconnect(kDisconnectWaitMs); });
        const QString log = rig->web->accessLog();
        QVERIFY2(log.contains(ManagementSessionLab::firstTunnelClient() + " \"KestrelYard/Windows-System-Tunnel\""),
                 qPrintable(log));
        // OpenVPN runs as a child of the service, inside the unit, without
        // the service's notification socket: systemd hears the service alone.
        // The child read is the one running then: one that ended between
        // its lookup and the read (the connection's OpenVPN can be started
        // again) is looked up anew.
        QString openvpn;
        QByteArray environment;
        (void)QTest::qWaitFor(
            [&] {
                openvpn = waitForServiceChild(QStringLiteral("openvpn"));
                environment = container->run({ "cat", QStringLiteral("/proc/%1/environ").arg(openvpn) }).output;
                return !environment.isEmpty();
            },
            SystemdContainer::kWaitMs);
        QVERIFY2(!environment.isEmpty(), qPrintable(openvpn + u'\n' + container->run({ "ps", "-ef", "--forest" }).text()
                                                    + unitReport()));
        QVERIFY2(!environment.contains("NOTIFY_SOCKET="), environment.constData());
        const QStringList journal = container->journal(kUnit);
        QCOMPARE(lineWith(journal, QStringLiteral("reception only permitted for main PID")), -1);

        disconnectOnFailure.dismiss();
        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QVERIFY2(disconnected.value("ok").toBool(), qPrintable(compactJson(disconnected)));
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        run.endDriver();
    }

    // A service that dies without its stop is started again by systemd.
    void killedServiceIsRestarted()
    {
        const QString killed = property("MainPID");
        QVERIFY(killed.toLongLong() > 0);
        QVERIFY(container->run({ "kill", "-KILL", killed }).ok());

        QVERIFY(QTest::qWaitFor(
            [this, &killed] {
                return property("NRestarts") == QLatin1String("1") && property("ActiveState") == QLatin1String("active")
                    && property("MainPID") != killed;
            },
            SystemdContainer::kWaitMs));
        const QStringList journal = container->journal(kUnit);
        QVERIFY2(lineWith(journal, QStringLiteral("Main process exited, code=killed, status=9/KILL")) >= 0,
                 qPrintable(journal.join(u'\n')));
        QVERIFY2(lineWith(journal, QStringLiteral("Scheduled restart job")) >= 0, qPrintable(journal.join(u'\n')));
        QVERIFY(driverReachesTheService());
    }

    // -t while connected: the service's stop undoes the tunnel's changes,
    // OpenVPN's routes included (it is asked to end, so it takes them back),
    // but the kill switch's block holds past it until the user disconnects.
    void terminateWhileConnectedUndoesTheTunnel()
    {
        const QStringList before = machineState();
        EndToEndRun run;
        connectDriver(run);
        if (QTest::currentTestFailed())
            return;
        const SystemdContainer::Result terminate = service({ QStringLiteral("-t") });
        QVERIFY2(terminate.ok(), (terminate.text() + unitReport()).constData());
        QCOMPARE(property("ActiveState"), QStringLiteral("inactive"));
        QVERIFY2(property("Result") == QLatin1String("success"), unitReport().constData());
        run.endDriver();
        QCOMPARE(text(container->run({ "readlink", "/etc/resolv.conf" }).output).trimmed(), rig->resolverFile());
        verifyTheBlockHeldThenRelease(before);
    }

    // A stop while connected undoes the tunnel's changes step by step. A
    // step that cannot succeed yet (the resolver file cannot be put back
    // while something is mounted over it) holds the stop; systemctl status
    // shows that step, and the stop carries on once it can (at its next try,
    // or at an event such as OpenVPN's end).
    void stopWhileConnectedShowsTheStepItWaitsFor()
    {
        EndToEndRun run;
        QStringList before;
        std::function<void()> endClient;
        startConnectedWithTheClientHeld(run, before, endClient);
        if (QTest::currentTestFailed())
            return;
        auto endClientOnFailure = qScopeGuard([&] {
            endClient();
            leaveNothingConnected();
        });
        const QString openvpn = waitForServiceChild(QStringLiteral("openvpn"));
        QVERIFY2(openvpn.toLongLong() > 0, qPrintable(openvpn + u'\n' + unitReport()));
        QVERIFY(container->run({ "mount", "--bind", "/etc/machine-id", "/etc/resolv.conf" }).ok());

        QVERIFY(systemctl({ "stop", "--no-block", kUnit }).ok());
        const QString waiting = QStringLiteral("Stopping: restoring resolvers");
        QVERIFY2(QTest::qWaitFor([this, &waiting] { return property("StatusText") == waiting; }, SystemdContainer::kWaitMs),
                 unitReport().constData());
        const QString status = text(systemctl({ "status", kUnit }).output);
        QVERIFY2(status.contains(QStringLiteral("Active: deactivating (stop-sigterm)")), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("Status: \"%1\"").arg(waiting)), qPrintable(status));

        QVERIFY(container->run({ "umount", "/etc/resolv.conf" }).ok());
        // OpenVPN's end (asked, as the service asks it) nudges the stop; on a
        // loaded machine the stop's next try may have come first and ended
        // OpenVPN itself.
        const SystemdContainer::Result ended = container->run({ "kill", "-TERM", openvpn });
        QVERIFY2(ended.ok() || ended.text().contains("No such process"), ended.text().constData());
        QVERIFY2(QTest::qWaitFor([this] { return property("ActiveState") == QLatin1String("inactive"); },
                                 SystemdContainer::kWaitMs),
                 unitReport().constData());
        QVERIFY2(property("Result") == QLatin1String("success"), unitReport().constData());
        const QStringList steps = lastStopNotifications();
        QCOMPARE(steps.first(), QStringLiteral("STOPPING=1, STATUS=Stopping"));
        QVERIFY2(steps.contains(kStopStep + QStringLiteral("restoring resolvers")), qPrintable(steps.join(u'\n')));
        QCOMPARE(steps.mid(steps.size() - 2),
                 QStringList({ kStopStep + QStringLiteral("done"), QStringLiteral("STATUS=Stopped with exit code 0") }));
        // The client held still has served.
        endClientOnFailure.dismiss();
        endClient();
        QVERIFY(run.driver.waitForFinished(SystemdContainer::kWaitMs));
        // Nothing of the tunnel is left in the client namespace, the owned
        // adapter the client never gave back included, but the kill switch's
        // block; the resolver file is the rig's again.
        QCOMPARE(text(container->run({ "readlink", "/etc/resolv.conf" }).output).trimmed(), rig->resolverFile());
        verifyTheBlockHeldThenRelease(before);
    }

    // A step that keeps failing holds the stop only for the stop's budget
    // (shortened in this test build): then the stop gives it up and still
    // runs every later step, so the tunnel's routes, the IPv6 block and the
    // owned adapter go (the kill switch's block holds), long before systemd's
    // stop time-out would kill the service with them in place. The unit
    // fails with the exit code that says the stop is incomplete.
    void stopGivesUpAStepThatKeepsFailing()
    {
        QVERIFY(systemctl({ "set-environment", "KY_SERVICE_STOP_BUDGET_MS=1000" }).ok());
        const auto keepTheBudget = qScopeGuard([this] { systemctl({ "unset-environment", "KY_SERVICE_STOP_BUDGET_MS" }); });
        EndToEndRun run;
        QStringList before;
        std::function<void()> endClient;
        startConnectedWithTheClientHeld(run, before, endClient);
        if (QTest::currentTestFailed())
            return;
        auto endClientOnFailure = qScopeGuard([&] {
            endClient();
            leaveNothingConnected();
        });
        // The resolver file cannot be put back for as long as the stop lasts.
        QVERIFY(container->run({ "mount", "--bind", "/etc/machine-id", "/etc/resolv.conf" }).ok());
        auto unmount = qScopeGuard([this] { container->run({ "umount", "/etc/resolv.conf" }); });

        systemctl({ "stop", kUnit });
        QVERIFY2(property("ActiveState") == QLatin1String("failed"), unitReport().constData());
        QVERIFY2(property("Result") == QLatin1String("exit-code") && property("ExecMainStatus") == QLatin1String("2"),
                 unitReport().constData());
        const QStringList steps = lastStopNotifications(QStringLiteral("Failed with result 'exit-code'."));
        QVERIFY2(steps.contains(kStopStep + QStringLiteral("restoring resolvers")), qPrintable(steps.join(u'\n')));
        QVERIFY2(steps.contains(kStopStep + QStringLiteral("done, gave up restoring resolvers")),
                 qPrintable(steps.join(u'\n')));
        QCOMPARE(steps.last(), QStringLiteral("STATUS=Stopped with exit code 2"));
        endClientOnFailure.dismiss();
        endClient();
        QVERIFY(run.driver.waitForFinished(SystemdContainer::kWaitMs));
        unmount.dismiss();
        QVERIFY(container->run({ "umount", "/etc/resolv.conf" }).ok());
        verifyTheBlockHeldThenRelease(before);
        QVERIFY(systemctl({ "reset-failed", kUnit }).ok());
    }

    // Started from a console without an argument, the program asks systemd to
    // start the installed unit instead of running there.
    void bareFormStartsTheInstalledUnit()
    {
        const SystemdContainer::Result start = service({});
        QVERIFY2(start.ok(), (start.text() + unitReport()).constData());
        QCOMPARE(property("ActiveState"), QStringLiteral("active"));
        QVERIFY(driverReachesTheService());
    }

    // -u while the service runs stops it first, its stop undoing its
    // changes, then removes the unit: nothing runs on unknown to systemd.
    void uninstallStopsTheRunningService()
    {
        QCOMPARE(property("ActiveState"), QStringLiteral("active"));
        const SystemdContainer::Result uninstall = service({ QStringLiteral("-u") });
        QVERIFY2(uninstall.ok(), uninstall.text().constData());
        QVERIFY2(lines(uninstall.output).contains(QStringLiteral("The service KestrelYard-service has been uninstalled.")),
                 uninstall.text().constData());
        QCOMPARE(property("LoadState"), QStringLiteral("not-found"));
        QCOMPARE(property("ActiveState"), QStringLiteral("inactive"));
        QCOMPARE(versionState(), QStringLiteral("is not installed and not running"));
        QCOMPARE(lastStopNotifications(),
                 QStringList({ QStringLiteral("STOPPING=1, STATUS=Stopping"), kStopStep + QStringLiteral("done"),
                               QStringLiteral("STATUS=Stopped with exit code 0") }));
    }

    // Installed in a folder whose path holds a space and a "%", the service
    // runs from there: the unit quotes its path and escapes the "%".
    void installFromAFolderWithASpace()
    {
        QVERIFY(container->run({ "mkdir", "-p", kSpacedFolder }).ok());
        QVERIFY(container->run({ "mount", "--bind", kProgramFolder, kSpacedFolder }).ok());
        const QString program = kSpacedFolder + QStringLiteral("/KestrelYard-service");
        const SystemdContainer::Result install = container->run({ program, QStringLiteral("-i") });
        QVERIFY2(install.ok(), install.text().constData());
        QVERIFY2(lines(install.output).contains(installLine("installed", program)), install.text().constData());
        const QString execStart = property(QStringLiteral("ExecStart"));
        QVERIFY2(execStart.contains(QStringLiteral("path=%1 ;").arg(program)), qPrintable(execStart));
        QVERIFY2(execStart.contains(QStringLiteral("argv[]=%1 ;").arg(program)), qPrintable(execStart));

        const SystemdContainer::Result start = systemctl({ "start", kUnit });
        QVERIFY2(start.ok(), (start.text() + unitReport()).constData());
        QCOMPARE(property("ActiveState"), QStringLiteral("active"));
        QCOMPARE(text(container->run({ "readlink", QStringLiteral("/proc/%1/exe").arg(property("MainPID")) }).output).trimmed(),
                 program);
    }

    // -t stops the service through systemd and waits for its end; an idle
    // service's stop completes at the first step it tries.
    void terminateStopsTheService()
    {
        const SystemdContainer::Result terminate = service({ QStringLiteral("-t") });
        QCOMPARE(terminate.exitCode, 0);
        QCOMPARE(text(terminate.errors), QString());
        QCOMPARE(property("ActiveState"), QStringLiteral("inactive"));
        QVERIFY2(property("Result") == QLatin1String("success"), unitReport().constData());
        QCOMPARE(property("ExecMainStatus"), QStringLiteral("0"));
        QCOMPARE(versionState(), QStringLiteral("is installed and not running"));
        QCOMPARE(lastStopNotifications(),
                 QStringList({ QStringLiteral("STOPPING=1, STATUS=Stopping"), kStopStep + QStringLiteral("done"),
                               QStringLiteral("STATUS=Stopped with exit code 0") }));
        // systemd removed the run-time folder with the service's socket.
        QCOMPARE(container->run({ "test", "-e", kRuntimeFolder }).exitCode, 1);
    }

    // -u disables and removes the unit; systemd no longer knows it.
    void uninstallRemovesTheUnit()
    {
        const SystemdContainer::Result uninstall = service({ QStringLiteral("-u") });
        QVERIFY2(uninstall.ok(), uninstall.text().constData());
        QVERIFY2(lines(uninstall.output).contains(QStringLiteral("The service KestrelYard-service has been uninstalled.")),
                 uninstall.text().constData());
        QCOMPARE(container->run({ "test", "-e", kUnitFile }).exitCode, 1);
        QCOMPARE(property("LoadState"), QStringLiteral("not-found"));
        QVERIFY(!systemctl({ "is-enabled", kUnit }).ok());
        QCOMPARE(versionState(), QStringLiteral("is not installed and not running"));

        const SystemdContainer::Result again = service({ QStringLiteral("-u") });
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(text(again.errors), QStringLiteral("The service KestrelYard-service is not installed\n"));
    }
};

int main(int argc, char **argv)
{
    return productinstallation::runInProductRoot<TestInstalledServiceUnit>("ky-unit", argc, argv);
}

#include "tst_installedserviceunit.moc"
