/*
 * Drives the container set-up of InstallController against a server lab, with one thing on the
 * host or on the connection made to go wrong, and checks the returned code, the serverIsBusy
 * signals and the commands that reached the host. A case prepares the host, notes the length of
 * the SSH command log, calls setUp and then looks only at what was logged since. Many cases answer
 * docker build with the pull limit text, so DockerPullRateLimit means the run got past the stage
 * under test and stopped at a known place. Scope guards undo changes that later cases would feel,
 * because a failed QTest check returns at once.
 */
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

#include "client/remotehost/ssh/client.h"
#include "client/servers/controllers/installcontroller.h"
#include "common/core/containers.h"
#include "support/containersetuplab.h"

using namespace corvel;
using namespace containersetuplab;

// The container set-up in the server lab against what the host holds and
// what goes wrong on the way: a busy package manager, taken ports, stored
// values that must not reach a command, and a connection that drops or
// freezes.
class TestContainerSetupFaults : public ContainerSetupLabTest
{
    Q_OBJECT

private slots:
    // The lab is started once for all cases, while init and cleanup run around each data row. A
    // lab that could not start leaves its reason in m_labError, which the cases hand to
    // KY_REQUIRE_SERVER_LAB before they touch the host.
    void initTestCase() { startLab(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    // The lock stays held for the whole run, so the set-up uses up its checks and gives in with
    // ServerPacketManagerError.
    void packageManagerHeld()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const std::unique_ptr<QProcess> lock = holdPackageLock();
        QVERIFY(lock);
        QSignalSpy busy(m_controller.get(), &InstallController::serverIsBusy);
        ContainerConfig config = configOf(DockerContainer::Sftp);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(DockerContainer::Sftp, config), ErrorCode::ServerPacketManagerError);
        // 30 checks that find the lock held give 30 signals with true, and one with false closes
        // the wait: 31 in all. Without the last one a listener would go on showing the server as
        // busy.
        QCOMPARE(busy.size(), 31);
        for (int i = 0; i < 30; ++i)
            QCOMPARE(busy.at(i).at(0).toBool(), true);
        QCOMPARE(busy.last().at(0).toBool(), false);
        const QStringList commands = commandsSince(before);
        QCOMPARE(commands.filter("TOOL='fuser'").size(), 30);
        // A position of -1 means the step's command is not in the log, so Docker must not be
        // installed while another process holds the lock.
        QCOMPARE(stepPositions(DockerContainer::Sftp, commands).value("Docker installation"), -1);
    }

    void packageManagerWait_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addColumn<ErrorCode>("expected");
        QTest::addColumn<int>("checks");
        QTest::addColumn<int>("intervalMs");
        // The first check finds the lock held, the slot kills the holder, and the second check one
        // millisecond later finds it free. That makes 2 checks, and the run goes on to the canned
        // build answer.
        QTest::newRow("lock released meanwhile") << "release" << ErrorCode::DockerPullRateLimit << 2 << 1;
        // Checks ten minutes apart: the cancel must not wait for the next.
        QTest::newRow("cancelled") << "cancel" << ErrorCode::ServerCancelInstallation << 1 << 600000;
    }

    // Something happens when the first check found the lock held.
    void packageManagerWait()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, during);
        QFETCH(ErrorCode, expected);
        QFETCH(int, checks);
        QFETCH(int, intervalMs);
        m_lab.answer("docker", "build", kPullLimit, 1);
        std::unique_ptr<QProcess> lock = holdPackageLock();
        QVERIFY(lock);
        // The pid is read here because the slot runs in the waiting thread, and a QProcess must
        // not be used from a thread other than its own.
        const qint64 holder = lock->processId();
        m_controller->setPackageManagerWait(std::chrono::milliseconds(intervalMs), 30);
        QSignalSpy busy(m_controller.get(), &InstallController::serverIsBusy);
        InstallController *controller = m_controller.get();
        // The direct connection runs the slot inside the emit, before the wait for the next check
        // begins. A queued one would depend on an event loop and could come too late for the
        // expected number of checks. The closing signal with false is ignored, so the action
        // happens only on busy.
        connect(controller, &InstallController::serverIsBusy, controller, [&, controller](bool isBusy) {
            if (!isBusy)
                return;
            if (during == "release")
                ::kill(pid_t(holder), SIGKILL); // by its pid, from the waiting thread
            else
                controller->requestCancel();
        }, Qt::DirectConnection);

        ContainerConfig config = configOf(DockerContainer::Sftp);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(DockerContainer::Sftp, config), expected);
        QCOMPARE(commandsSince(before).filter("TOOL='fuser'").size(), checks);
        QCOMPARE(busy.size(), 2);
        QCOMPARE(busy.at(0).at(0).toBool(), true);
        QCOMPARE(busy.at(1).at(0).toBool(), false);
        // In the release row the process was killed by pid, without QProcess taking part. Waiting
        // lets QProcess notice the exit before it is destroyed.
        lock->waitForFinished(30000);
    }

    // The lock is held here too, but without fuser the check can't see the holder. The set-up must
    // then go on to the build instead of waiting, and sends only the closing false.
    void packageManagerWithoutFuser()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const std::unique_ptr<QProcess> lock = holdPackageLock();
        QVERIFY(lock);
        QVERIFY(m_lab.setInstalled("fuser", false));
        // QVERIFY and QCOMPARE return from the function when they fail, so only a guard puts fuser
        // back in every case. Otherwise the lock cases after it would find no holder.
        const auto restore = qScopeGuard([this] { m_lab.setInstalled("fuser", true); });
        m_lab.answer("docker", "build", kPullLimit, 1);
        QSignalSpy busy(m_controller.get(), &InstallController::serverIsBusy);
        ContainerConfig config = configOf(DockerContainer::Sftp);
        QCOMPARE(setUp(DockerContainer::Sftp, config), ErrorCode::DockerPullRateLimit);
        QCOMPARE(busy.size(), 1);
        QCOMPARE(busy.at(0).at(0).toBool(), false);
    }

    // A check that was cut off gives no output, and empty output would read as a free package
    // manager. The SSH error has to win, so the installation must not start, and listeners still
    // get the closing false.
    void packageManagerCheckDropped()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QSignalSpy busy(m_controller.get(), &InstallController::serverIsBusy);
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, "TOOL='fuser'");
        ContainerConfig config = configOf(DockerContainer::Sftp);
        const qsizetype before = m_lab.sshCommands().size();
        const ErrorCode error = setUp(DockerContainer::Sftp, config);
        QVERIFY2(isSshError(error), qPrintable(QString::number(int(error))));
        QCOMPARE(stepPositions(DockerContainer::Sftp, commandsSince(before)).value("Docker installation"), -1);
        QCOMPARE(busy.size(), 1);
        QCOMPARE(busy.at(0).at(0).toBool(), false);
    }

    void portCheck_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("listenPort");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<ErrorCode>("expected");
        const ErrorCode free = ErrorCode::DockerPullRateLimit; // went on to the build
        const ErrorCode taken = ErrorCode::ServerPortAlreadyAllocatedError;
        QTest::newRow("TCP listener on the port") << "listen" << 443 << "tcp" << taken;
        // 4430 begins with 443, so this row fails if the port is matched as a mere prefix.
        QTest::newRow("TCP listener on 4430") << "listen" << 4430 << "tcp" << free;
        // A live connection with local port 443 shows up in lsof as well, but only a listener
        // takes the port for TCP.
        QTest::newRow("TCP connection, no listener") << "connection" << 443 << "tcp" << free;
        QTest::newRow("UDP only, tcp") << "udp" << 443 << "tcp" << free;
        QTest::newRow("UDP only, tcpandudp") << "udp" << 443 << "tcpandudp" << taken;
        QTest::newRow("TCP listener, tcpandudp") << "listen" << 443 << "tcpandudp" << taken;
        QTest::newRow("UDP only, udp") << "udp" << 443 << "udp" << taken;
        QTest::newRow("TCP listener, udp") << "listen" << 443 << "udp" << free;
    }

    void portCheck()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, listener);
        QFETCH(int, listenPort);
        QFETCH(QString, transport);
        QFETCH(ErrorCode, expected);
        // The test's own sockets, in the lab's network.
        QTcpServer server;
        QTcpSocket client;
        // The accepted socket is a child of the server. Being declared after it, this pointer is
        // destroyed first and takes the socket off the server's list of children, so it isn't
        // deleted twice.
        std::unique_ptr<QTcpSocket> accepted;
        QUdpSocket udp;
        if (listener == "udp") {
            QVERIFY(udp.bind(QHostAddress::Any, quint16(listenPort)));
        } else {
            QVERIFY(server.listen(QHostAddress::Any, quint16(listenPort)));
            if (listener == "connection") {
                client.connectToHost(QHostAddress::LocalHost, quint16(listenPort));
                QVERIFY(client.waitForConnected(10000));
                QVERIFY(server.waitForNewConnection(10000));
                accepted.reset(server.nextPendingConnection());
                // Closing the server ends only the listening. Both ends of the connection stay
                // open in client and accepted, which leaves port 443 in use with no LISTEN entry.
                server.close();
            }
        }
        m_lab.answer("docker", "build", kPullLimit, 1);
        ContainerConfig config = configOf(DockerContainer::Xray, {{"port", "443"}, {"transport_proto", transport}});
        QCOMPARE(setUp(DockerContainer::Xray, config), expected);
    }

    void portsCheckedOnce_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QStringList>("ports");
        // No port is given here: 500 and 4500 are checked for Ipsec whatever the settings hold.
        QTest::newRow("Ipsec") << DockerContainer::Ipsec << QJsonObject{} << QStringList{"500", "4500"};
        QTest::newRow("TProxy") << DockerContainer::TProxy << QJsonObject{{"port", "443"}, {"tproxy_http_port", "8080"}}
                                << QStringList{"443", "8080"};
        QTest::newRow("TProxy, HTTP port as the port")
            << DockerContainer::TProxy << QJsonObject{{"port", "8080"}, {"tproxy_http_port", "8080"}}
            << QStringList{"8080"};
    }

    void portsCheckedOnce()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QJsonObject, fields);
        QFETCH(QStringList, ports);
        m_lab.answer("docker", "build", kPullLimit, 1);
        QJsonObject settings = userSettings(container);
        // The row's fields go over the user's settings, and insert replaces a key that is already
        // there.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            settings.insert(it.key(), it.value());
        ContainerConfig config = configOf(container, settings);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(container, config), ErrorCode::DockerPullRateLimit);
        const QStringList checks = commandsSince(before).filter("sudo lsof -i -P -n");
        QVERIFY(!checks.isEmpty());
        // Picks the port numbers out of the grep pattern that was really sent. From
        // ':500([^0-9]|$)|:4500([^0-9]|$)' it captures 500 and 4500, in that order, so a port
        // listed twice or in another order fails the comparison.
        static const QRegularExpression checked(QStringLiteral(":([0-9]+)\\(\\[\\^0-9\\]\\|\\$\\)"));
        QStringList found;
        for (auto it = checked.globalMatch(checks.first()); it.hasNext();)
            found.append(it.next().captured(1));
        QCOMPARE(found, ports);
    }

    void badStoredValues_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::newRow("pattern in the port") << QJsonObject{{"port", "443|.*"}};
        QTest::newRow("port 0") << QJsonObject{{"port", "0"}};
        QTest::newRow("command in the transport") << QJsonObject{{"port", "443"}, {"transport_proto", "udp; id"}};
    }

    void badStoredValues()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QJsonObject, fields);
        ContainerConfig config = configOf(DockerContainer::Xray, fields);
        const ContainerConfig before = config;
        const qsizetype sent = m_lab.sshCommands().size();
        // Both a first set-up and an update must refuse the values. The log length and the config
        // are compared after the two calls, so neither may send a command or change the stored
        // settings.
        for (bool isUpdate : {false, true})
            QCOMPARE(m_controller->runContainerSetup(m_lab.credentials(), DockerContainer::Xray, config, isUpdate),
                     ErrorCode::ServerCheckFailed);
        QCOMPARE(m_lab.sshCommands().size(), sent);
        QCOMPARE(config, before);
    }

    void droppedConnection_data()
    {
        QTest::addColumn<QString>("step");
        for (const Step &step : stepsOf(DockerContainer::Xray)) {
            if (step.name == "conntrack" || step.name == "data volume removal")
                continue; // not a step of Xray
            QTest::newRow(qPrintable(step.name)) << step.name;
        }
    }

    // The server goes away in each step in turn: that step's SSH code, no
    // later step, no upload copy left; the next try goes through.
    void droppedConnection()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, step);
        const DockerContainer xray = DockerContainer::Xray;
        const QList<Step> steps = stepsOf(xray);
        const auto it = std::find_if(steps.begin(), steps.end(), [&](const Step &s) { return s.name == step; });
        QVERIFY(it != steps.end());
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, it->marker);
        ContainerConfig config = configOf(xray);
        const qsizetype before = m_lab.sshCommands().size();
        const ErrorCode error = setUp(xray, config);
        QVERIFY2(isSshError(error), qPrintable(QString::number(int(error))));
        // stepPositions has to hold an entry for each step, negative for one that did not run:
        // QMap::value gives 0 for a missing name, which would pass here as a step that ran.
        const QMap<QString, int> at = stepPositions(xray, commandsSince(before));
        QVERIFY2(at.value(step) >= 0, "the step never ran");
        for (auto later = it + 1; later != steps.end(); ++later)
            QVERIFY2(at.value(later->name) < 0, qPrintable(later->name + " ran after the drop"));
        QCOMPARE(hostUploadCopies(), QStringList());

        m_lab.clearConnectionCut();
        // The retry starts from a fresh config, so nothing the broken run wrote into the old one
        // can help or hinder it.
        config = configOf(xray);
        QCOMPARE(setUp(xray, config), ErrorCode::NoError);
    }

    void frozenBuild()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        // The SSH settings are shared by the whole process. The old ones are kept to be put back,
        // since a limit of 3 seconds could break slower steps in later cases.
        const libssh::ClientSettings usual = libssh::Client::settings();
        libssh::ClientSettings quick = usual;
        quick.inactivityLimit = std::chrono::milliseconds(3000);
        libssh::Client::setSettings(quick);
        const auto restore = qScopeGuard([&] {
            libssh::Client::setSettings(usual);
            m_lab.sshd().resume();
        });
        // A frozen connection stays open but brings no more data, so no drop is reported and only
        // the inactivity limit can end the build.
        m_lab.cutConnectionAt(ServerLab::Cut::Freeze, "sudo docker build");
        ContainerConfig config = configOf(DockerContainer::Socks5Proxy);
        QCOMPARE(setUp(DockerContainer::Socks5Proxy, config), ErrorCode::SshTimeoutError);
    }
};

// Runs without a GUI. The moc output is included below because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestContainerSetupFaults)
#include "tst_containersetupfaults.moc"
