/*
 * Runs the whole set-up for a container kind and judges it by the error code, by the commands that
 * reached the server and their order, and by the files and containers left behind. A test usually
 * notes the length of the command log, tells the lab what a program should answer, calls setUp()
 * and maps the new commands to steps. A build answered with kPullLimit serves as a stopping point:
 * DockerPullRateLimit then means that the steps before the build passed. The lab lasts for the
 * whole run, while the controller is new for each test and data row.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/servers/controllers/installcontroller.h"
#include "common/core/containers.h"
#include "support/containersetuplab.h"

using namespace corvel;
using namespace containersetuplab;

// The container set-up run for real in the server lab, step by step: each
// kind through the whole set-up, and the server's words at each step turned
// into the user's message. Faults and the host's conditions are in
// tst_containersetupfaults.
class TestContainerSetup : public ContainerSetupLabTest
{
    Q_OBJECT

private slots:
    // A lab that fails to start is recorded in m_labError and does not fail here, so each test has
    // to check that text before it uses the lab. Qt Test calls init() and cleanup() around every
    // data row, not just once for a test.
    void initTestCase() { startLab(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void pipelinePerKind_data()
    {
        // The WireGuard family is missing because the set-up refuses it, which
        // wireGuardFamilySendsNothing() covers.
        QTest::addColumn<DockerContainer>("container");
        for (DockerContainer container :
             {DockerContainer::OpenVpn, DockerContainer::Ipsec, DockerContainer::Xray, DockerContainer::TorWebSite,
              DockerContainer::Dns, DockerContainer::Sftp, DockerContainer::Socks5Proxy, DockerContainer::MtProxy,
              DockerContainer::Telemt, DockerContainer::TProxy})
            QTest::newRow(qPrintable(nameOf(container))) << container;
    }

    void pipelinePerKind()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        const QString name = nameOf(container);
        ContainerConfig config = configOf(container, userSettings(container));
        // The lab's logs go on growing from row to row. The lengths noted here let the checks
        // below look at this run alone.
        const qsizetype before = m_lab.sshCommands().size();
        const qsizetype callsBefore = m_lab.calls().size();
        QCOMPARE(setUp(container, config), ErrorCode::NoError);

        const QStringList commands = commandsSince(before);
        const QMap<QString, int> at = stepPositions(container, commands);
        // These three kinds alone get the conntrack step and have a data volume to remove.
        const bool messenger = container == DockerContainer::MtProxy || container == DockerContainer::Telemt
            || container == DockerContainer::TProxy;
        // Whether a kind has these steps is read from its scripts: an empty script means that no
        // command is expected. Giving a kind such a script changes the expectation without an edit
        // here.
        const bool configures = !scriptData(ContainerScriptKind::ConfigureContainer, container).isEmpty();
        const bool starts = !scriptData(ContainerScriptKind::ContainerStartup, container).isEmpty();
        // Comparing two truth values checks both sides: the step must be there for the kinds that
        // need it and absent for the rest.
        QCOMPARE(at.value("conntrack") >= 0, messenger);
        QCOMPARE(at.value("data volume removal") >= 0, messenger);
        // The DNS resolver publishes no port, nor has the Tor site one.
        QCOMPARE(at.value("port check") >= 0,
                 container != DockerContainer::Dns && container != DockerContainer::TorWebSite);
        QCOMPARE(at.value("configure") >= 0, configures);
        QCOMPARE(at.value("Xray server configuration") >= 0, container == DockerContainer::Xray);
        QCOMPARE(at.value("start") >= 0, starts);
        QVERIFY(at.value("Dockerfile upload") >= 0);
        // The steps that ran came in their order.
        int last = -1;
        // Absent steps are skipped and do not reset `last`. Positions 0, 1, -1, 4 pass; 0, 3, 2
        // fail at the third. Equal positions fail too, so two steps may not be found in the same
        // command.
        for (const Step &step : stepsOf(container)) {
            const int position = at.value(step.name);
            if (position < 0)
                continue;
            QVERIFY2(position > last, qPrintable(step.name + " out of order"));
            last = position;
        }
        // Without a start step the firewall has to be the last one found. This also proves that it
        // ran, since the upload has already put `last` at 0 or above.
        if (!starts)
            QCOMPARE(last, at.value("firewall"));

        // The uploaded file must equal the script byte for byte.
        QCOMPARE(readFile("/opt/corvel/" + name + "/Dockerfile"),
                 scriptData(ContainerScriptKind::Dockerfile, container).toUtf8());
        QVERIFY(m_lab.containers().contains(name));
        const QString root = m_lab.containerRoot(name);
        if (container == DockerContainer::Xray) {
            // A missing file, broken JSON and an empty list all end as an empty array here, so one
            // check covers the three.
            const QJsonObject server = QJsonDocument::fromJson(readFile(root + "/opt/corvel/xray/server.json")).object();
            QVERIFY2(!server.value("inbounds").toArray().isEmpty(), "no server.json");
        }
        if (starts) {
            QCOMPARE(readFile(root + "/opt/corvel/start.sh").isEmpty(), false);
            // Looks at the calls that docker itself received, and so shows that the start command
            // got through the SSH shell in one piece.
            QVERIFY(m_lab.calls().mid(callsBefore).contains(
                "docker exec -d " + name + " sh -c chmod a+x /opt/corvel/start.sh && /opt/corvel/start.sh"));
        }
        // What the configure script printed is in the configuration.
        if (container == DockerContainer::TorWebSite)
            QCOMPARE(config.getTorProtocolConfig()->site, kOnion);
        // The secret is made on the server, so its form is checked and not its value: 32 lowercase
        // hexadecimal digits.
        if (container == DockerContainer::MtProxy)
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(config.getMtProxyProtocolConfig()->secret).hasMatch());
        QCOMPARE(hostUploadCopies(), QStringList());
    }

    // A rebuild after a change: no port check (the old copy holds the
    // port), and the messenger proxy's data stays.
    void rebuildKeepsTheVolume()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const DockerContainer mtProxy = DockerContainer::MtProxy;
        // The same object goes through both runs, so the rebuild works with what the first
        // installation wrote into it.
        ContainerConfig config = configOf(mtProxy, userSettings(mtProxy));
        QCOMPARE(setUp(mtProxy, config), ErrorCode::NoError);
        // Without this check the last one would say little, since it asks whether the volume is
        // still there.
        QVERIFY(m_lab.volumes().contains("corvel-mtproxy-data"));

        // Taken after the first run, whose own port check and volume removal would otherwise be
        // found below.
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(mtProxy, config, true), ErrorCode::NoError);
        const QMap<QString, int> at = stepPositions(mtProxy, commandsSince(before));
        QCOMPARE(at.value("port check"), -1);
        QCOMPARE(at.value("data volume removal"), -1);
        // The old container still goes and the new one is started; it is the volume alone that is
        // spared.
        QVERIFY(at.value("removal") >= 0);
        QVERIFY(at.value("start") >= 0);
        QVERIFY(m_lab.volumes().contains("corvel-mtproxy-data"));
    }

    void wireGuardFamilySendsNothing_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("Cwg") << DockerContainer::Cwg;
        QTest::newRow("Cwg2") << DockerContainer::Cwg2;
        QTest::newRow("WireGuard") << DockerContainer::WireGuard;
    }

    void wireGuardFamilySendsNothing()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        ContainerConfig config = configOf(container);
        const qsizetype before = m_lab.sshCommands().size();
        // Called directly and not through setUp(), which would first prepare a container that is
        // not going to exist.
        QCOMPARE(m_controller->runContainerSetup(m_lab.credentials(), container, config, false),
                 ErrorCode::NotSupportedOnThisPlatform);
        // The refusal has to come before the first command, so not even the sudo check is sent.
        QCOMPARE(m_lab.sshCommands().size(), before);
    }

    void sudoCheck_data()
    {
        // The rows vary the login with sudo installed. The last one takes the admin login, which
        // passes above, and hides sudo from it, so the different result comes from the missing
        // program.
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("sudoInstalled");
        QTest::addColumn<ErrorCode>("expected");
        // Past the check the set-up goes on to the build, which answers
        // with the pull limit here.
        QTest::newRow("root") << ServerLab::kRoot << true << ErrorCode::DockerPullRateLimit;
        QTest::newRow("NOPASSWD rule") << ServerLab::kAdmin << true << ErrorCode::DockerPullRateLimit;
        QTest::newRow("password required") << ServerLab::kAskPass << true << ErrorCode::ServerUserPasswordRequired;
        QTest::newRow("in group sudo, no rule") << ServerLab::kNoRule << true
                                                << ErrorCode::ServerUserNotAllowedInSudoers;
        QTest::newRow("outside sudo and wheel") << ServerLab::kPlain << true << ErrorCode::ServerUserNotInSudo;
        QTest::newRow("home missing") << ServerLab::kNoHome << true << ErrorCode::ServerUserDirectoryNotAccessible;
        QTest::newRow("sudo hidden from the login") << ServerLab::kAdmin << false
                                                    << ErrorCode::ServerSudoPackageIsNotPreinstalled;
    }

    void sudoCheck()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, user);
        QFETCH(bool, sudoInstalled);
        QFETCH(ErrorCode, expected);
        m_lab.answer("docker", "build", kPullLimit, 1);
        QVERIFY(m_lab.setInstalled("sudo", sudoInstalled));
        // QCOMPARE returns from the method when it fails, so the guard is what brings sudo back on
        // every way out. Without it the rows and tests that follow would run without sudo.
        const auto restore = qScopeGuard([this] { m_lab.setInstalled("sudo", true); });
        ContainerConfig config = configOf(DockerContainer::Sftp);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(DockerContainer::Sftp, config, false, user), expected);
        // A refused login must end the set-up at once: the next step may not have been sent.
        if (expected != ErrorCode::DockerPullRateLimit)
            QCOMPARE(stepPositions(DockerContainer::Sftp, commandsSince(before)).value("package-manager wait"), -1);
    }

    void dockerInstallation_data()
    {
        // `program` and `call` pick the command that the lab answers; `output`, `status` and
        // `manner` say how.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<ServerLab::AnswerManner>("manner");
        QTest::addColumn<ErrorCode>("expected");
        using M = ServerLab::AnswerManner;
        const QString install = "install --install-recommends docker.io";
        // This row and the next give two wordings of a held lock, which have to lead to the same
        // message for the user.
        QTest::newRow("apt's lock") << "apt-get" << install
                                    << QByteArray("E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by "
                                                  "process 4242 (apt-get)\n")
                                    << 100 << M::OnStandardError << ErrorCode::ServerPacketManagerError;
        QTest::newRow("dpkg's front-end lock")
            << "apt-get" << install
            << QByteArray("E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another "
                          "process using it?\n")
            << 100 << M::OnStandardError << ErrorCode::ServerPacketManagerError;
        // "block" and "clock" both contain "lock", so a search for that bare word would take this
        // successful installation for a held lock.
        QTest::newRow("block and clock in a success")
            << "apt-get" << install
            << QByteArray("Setting up docker.io: block device mapper ok\nSynchronising the clock... done\n") << 0
            << M::ThenAct << ErrorCode::DockerPullRateLimit;
        // With -s apt-get just simulates. The answer names podman-docker as the package that would
        // come, and the set-up has to stop there.
        QTest::newRow("podman") << "apt-get" << "-s install docker.io"
                                << QByteArray("Inst podman-docker (4.3.1+ds1-8 Debian:12)\n") << 0 << M::Instead
                                << ErrorCode::ServerContainerRuntimeNotSupported;
        // The installation reports success but does nothing, so the set-up must look for docker
        // itself and not rely on the exit status.
        QTest::newRow("docker not found") << "apt-get" << install << QByteArray() << 0 << M::Instead
                                          << ErrorCode::ServerDockerFailedError;
        // An empty answer with status 0 must not pass for a running service.
        QTest::newRow("service not running") << "systemctl" << "docker" << QByteArray() << 0 << M::Instead
                                             << ErrorCode::ContainerRuntimeServiceNotRunning;
        // The prompt does not end with a line break, so it has to be recognised from an unfinished
        // line and answered while the program waits.
        QTest::newRow("restart prompt answered")
            << "apt-get" << install << QByteArray("Automatically restart Docker daemon? [yes/no] ") << 0
            << M::ThenReadReply << ErrorCode::DockerPullRateLimit;
    }

    void dockerInstallation()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, program);
        QFETCH(QString, call);
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(ServerLab::AnswerManner, manner);
        QFETCH(ErrorCode, expected);
        m_lab.reset(); // a host without Docker
        m_lab.answer(program, call, output, status, manner);
        // Ends the rows that get past the installation; the others fail before the build and do
        // not reach this answer.
        m_lab.answer("docker", "build", kPullLimit, 1);
        ContainerConfig config = configOf(DockerContainer::Sftp);
        QCOMPARE(setUp(DockerContainer::Sftp, config), expected);
        // The right error code alone would not show that the prompt was answered, so the reply the
        // program read is compared too.
        if (manner == ServerLab::AnswerManner::ThenReadReply)
            QCOMPARE(m_lab.replies(), QStringList{"apt-get: yes"});
    }

    void imageBuild_data()
    {
        // All rows fail with the same status and on the same stream, so the text alone decides
        // between the error codes.
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<ErrorCode>("expected");
        QTest::newRow("cgroups v2") << QByteArray("Error: this image doesn't work on cgroups v2\n")
                                    << ErrorCode::ServerDockerOnCgroupsV2;
        QTest::newRow("cgroup mountpoint")
            << QByteArray("docker: Error response from daemon: cgroups: cgroup mountpoint does not exist: unknown.\n")
            << ErrorCode::ServerCgroupMountpoint;
        QTest::newRow("pull rate limit") << kPullLimit << ErrorCode::DockerPullRateLimit;
        // The classic builder and BuildKit word a failed build differently; this row and the next
        // expect the general Docker error for both.
        QTest::newRow("failed step")
            << QByteArray("The command '/bin/sh -c apk add --no-cache 3proxy' returned a non-zero code: 1\n")
            << ErrorCode::ServerDockerFailedError;
        QTest::newRow("failed to solve") << QByteArray("ERROR: failed to solve: alpine:3.19: not found\n")
                                         << ErrorCode::ServerDockerFailedError;
    }

    void imageBuild()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QByteArray, output);
        QFETCH(ErrorCode, expected);
        // The text comes on standard error, which this step has to read. The run step differs, as
        // the last row of containerRun_data() shows.
        m_lab.answer("docker", "build", output, 1, ServerLab::AnswerManner::OnStandardError);
        ContainerConfig config = configOf(DockerContainer::Socks5Proxy);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(DockerContainer::Socks5Proxy, config), expected);
        // A failed build must not be followed by a run.
        QCOMPARE(stepPositions(DockerContainer::Socks5Proxy, commandsSince(before)).value("run"), -1);
    }

    void containerRun_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<ServerLab::AnswerManner>("manner");
        QTest::addColumn<ErrorCode>("expected");
        using M = ServerLab::AnswerManner;
        // Used in two rows that differ in the stream alone, and so lead to different errors.
        const QByteArray inUse = "docker: Error response from daemon: driver failed programming external "
                                 "connectivity: Error starting userland proxy: listen tcp4 0.0.0.0:1080: bind: "
                                 "address already in use.\n";
        QTest::newRow("address in use") << inUse << M::Instead << ErrorCode::ServerPortAlreadyAllocatedError;
        // A taken container name gives the same code as a taken port. Both texts contain "already
        // in use".
        QTest::newRow("name in use")
            << QByteArray("docker: Error response from daemon: Conflict. The container name \"/corvel-socks5proxy\" "
                          "is already in use by container \"3f2a\".\n")
            << M::Instead << ErrorCode::ServerPortAlreadyAllocatedError;
        QTest::newRow("invalid publish") << QByteArray("docker: invalid publish opts format (should be "
                                                       "name=value but got '1080:1080/tcpx').\n")
                                         << M::Instead << ErrorCode::ServerDockerFailedError;
        QTest::newRow("no such image") << QByteArray("Unable to find image 'corvel-socks5proxy:latest' locally\n")
                                       << M::Instead << ErrorCode::ServerDockerFailedError;
        // Standard error is not read: the run seems fine, and the next step
        // finds no container.
        QTest::newRow("standard error ignored") << inUse << M::OnStandardError
                                                << ErrorCode::ServerContainerMissingError;
    }

    void containerRun()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QByteArray, output);
        QFETCH(ServerLab::AnswerManner, manner);
        QFETCH(ErrorCode, expected);
        const DockerContainer socks = DockerContainer::Socks5Proxy;
        // The status is 125 in each row while the expected codes differ, so the result follows
        // from the text that was read.
        m_lab.answer("docker", "run -d", output, 125, manner);
        ContainerConfig config = configOf(socks);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(socks, config), expected);
        // Holds for every row, also where the fault is noticed one step later, at the configure
        // step.
        QCOMPARE(stepPositions(socks, commandsSince(before)).value("start"), -1);
    }

    void configure_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<ErrorCode>("expected");
        // Unlike the other messages here, this one does not name the container by its name, so the
        // name cannot be compared.
        const QByteArray stopped = "Error response from daemon: Container 3f2a9c is not running\n";
        const QByteArray name = nameOf(DockerContainer::Socks5Proxy).toUtf8();
        QTest::newRow("no such container") << "Error response from daemon: No such container: " + name + "\n"
                                           << ErrorCode::ServerContainerMissingError;
        // Both the message and the name are in another case than the set-up would write them, and
        // they still have to match.
        QTest::newRow("any case") << "ERROR RESPONSE FROM DAEMON: no such container: " + name.toUpper() + "\n"
                                  << ErrorCode::ServerContainerMissingError;
        // The message is about a container other than the one being set up, so it is no failure of
        // this one.
        QTest::newRow("another container") << QByteArray("Error response from daemon: No such container: corvel-dns\n")
                                           << ErrorCode::NoError;
        // A stopped container is recognised in a short output only. The message has 60 bytes; 638
        // of filler make 698 here and 639 make 699 in the next row, each one less than the row's
        // name says, and the result changes between them.
        QTest::newRow("stopped, 699 characters")
            << stopped + QByteArray(699 - 1 - stopped.size(), 'x') << ErrorCode::ServerContainerMissingError;
        QTest::newRow("stopped, 700 characters") << stopped + QByteArray(700 - 1 - stopped.size(), 'x')
                                                 << ErrorCode::NoError;
    }

    void configure()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QByteArray, output);
        QFETCH(ErrorCode, expected);
        const DockerContainer socks = DockerContainer::Socks5Proxy;
        // Matches the configure script's call by its beginning, so the name of the script does not
        // matter. The status is 1 in each row, yet two rows expect NoError: the exit status alone
        // does not fail this step.
        m_lab.answer("docker", "exec -i " + nameOf(socks) + " sh /opt/corvel/", output, 1);
        ContainerConfig config = configOf(socks);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(socks, config), expected);
        // Checked both ways: the start command is sent if the step passed and is not sent if it
        // failed.
        QCOMPARE(stepPositions(socks, commandsSince(before)).value("start") >= 0, expected == ErrorCode::NoError);
    }
};

// Gives the tests a QCoreApplication, so processes and timers work without a display. The moc file
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestContainerSetup)
#include "tst_containersetup.moc"
