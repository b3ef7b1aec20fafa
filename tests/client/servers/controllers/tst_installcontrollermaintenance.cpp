/*
 * Runs an InstallController against a lab server and judges each operation by its returned error
 * code, by the record left in the settings repository and, for many of them, by the SSH commands
 * the lab logged. A case makes its own Rig with separate settings and seeds a record from
 * m_configs, the class's picture of what the lab runs. initTestCase() fills that map, successful
 * updates write their result back and removals take entries out, so the slots depend on running in
 * declared order. The two controllers reach each other through signals connected in Rig.
 */
#include <QDir>
#include <QFutureWatcherBase>
#include <QMetaEnum>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/userscontroller.h"
#include "client/servers/installers/mtproxyinstaller.h"
#include "common/core/containerprops.h"
#include "settingsfixture.h"
#include "support/containersetuplab.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using namespace containersetuplab;

namespace {

const auto kOpenVpn = DockerContainer::OpenVpn;
const auto kXray = DockerContainer::Xray;
const auto kMtProxy = DockerContainer::MtProxy;
const auto kTelemt = DockerContainer::Telemt;
const auto kTProxy = DockerContainer::TProxy;
const auto kSocks5 = DockerContainer::Socks5Proxy;

// 32 hexadecimal digits in mixed case. secret() expects them back with the case unchanged, and
// derives its bad inputs from them: left(31) is one digit short, and an added "0" makes 33.
const QString kSecret = QStringLiteral("0123456789abcdef0123456789ABCDEF");
// Looked for as a substring of a logged command, so a match shows that a command naming this file
// was sent, not what was written to it.
const QString kSnapshot = QStringLiteral("corvel-mtproxy-client.json");

using Change = std::function<void(ContainerConfig &)>;

QString name(DockerContainer container)
{
    return nameOf(container);
}

// A value without an enumerator gives an empty name, because valueToKey() returns null for it. The
// text is used in failure messages only.
QString codeName(ErrorCode error)
{
    return QString::fromLatin1(QMetaEnum::fromType<ErrorCode>().valueToKey(int(error)));
}

// Gives an empty result if the program does not finish in time. The exit status is not looked at,
// so a failing program yields whatever it printed to standard output, and callers have to judge
// the text itself.
QByteArray runProgram(const QString &program, const QStringList &arguments)
{
    ky::test::TestProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) ? process.readAllStandardOutput() : QByteArray();
}

// The install controller over the real repositories, wired to the real
// users controller as the application wires them.
struct Rig
{
    // Declared first because the controllers below keep working on its repositories through
    // pointers. Members are destroyed in reverse order, so the spies and controllers are gone
    // before the repositories are.
    SettingsFixture settings;
    InstallController installer{&settings.servers, &settings.settings};
    UsersController users{&settings.servers};
    // The spies are connected during member initialisation, before the constructor body connects
    // the users controller. Qt calls slots in connection order, so a request is already recorded
    // when its handler starts.
    QSignalSpy revocations{&installer, &InstallController::clientRevocationRequested};
    QSignalSpy appends{&installer, &InstallController::clientAppendRequested};
    QSignalSpy adminRevoked{&users, &UsersController::adminConfigRevoked};

    Rig()
    {
        installer.setPackageManagerWait(std::chrono::milliseconds(1), 30);
        // The direct connection runs revokeClient() inside the emit. adminClientIssuedAndRevoked()
        // relies on this: it reads the revocation list as soon as clearCachedProfile() returns.
        QObject::connect(
            &installer, &InstallController::clientRevocationRequested, &users,
            [this](const QString &id, const ContainerConfig &config, DockerContainer container) {
                users.revokeClient(id, config, container);
            },
            Qt::DirectConnection);
        // The error code of appendClient() is dropped here, so the appends spy shows that a
        // request was made, not that it succeeded. issueAdminClient() calls appendClient() itself
        // where the answer matters.
        QObject::connect(
            &installer, &InstallController::clientAppendRequested, &users,
            [this](const QString &id, const QString &clientId, const QString &clientName, DockerContainer container) {
                users.appendClient(id, clientId, clientName, container);
            },
            Qt::DirectConnection);
        // This closes a loop: clearCachedProfile() asks for a revocation, the users controller
        // reports it done, and clearCachedProfile() runs again. The second run must not ask once
        // more, or the two would keep calling each other. No connection type is given, so Qt
        // delivers directly in the installer's thread and queues the call from any other.
        QObject::connect(&users, &UsersController::adminConfigRevoked, &installer,
                         &InstallController::clearCachedProfile);
    }

    // Returns the id under which the rest of a case addresses the server. The record is handed
    // over as JSON, so cases take their "before" copy from record(id) instead of this struct; both
    // sides of a comparison have then been through the same conversion.
    QString add(const ServerCredentials &credentials, const ContainerConfigs &containers, DockerContainer defaultOne)
    {
        SelfHostedServerConfig record;
        record.description = QStringLiteral("Lab");
        record.hostName = credentials.hostName;
        record.userName = credentials.userName;
        record.password = credentials.secretData;
        record.port = credentials.port;
        record.containers = containers;
        record.defaultContainer = defaultOne;
        return settings.servers.addServer(QString(), record.toJson(), ServerConfigType::SelfHosted);
    }
    // The id must name a stored self-hosted server, as the optional is dereferenced without a
    // check. The result is a copy, so a record taken before an operation keeps its old contents
    // for the later comparison.
    SelfHostedServerConfig record(const QString &id) const { return *settings.servers.selfHostedServer(id); }
    // The stored bytes as they are, which also reveals a save that changed nothing a parsed record
    // would show.
    QByteArray storedList() { return settings.store.value(SecureServersRepository::kServersListKey).toByteArray(); }
};

} // namespace

// Lets QTest::addColumn() and QFETCH carry the function in a QVariant. The macro has to stand at
// global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Change)

// The install controller's settings updates, validation and maintenance
// against the server lab: the real set-up, configurators and users
// controller, the lab's command log as the witness of what reached the
// server. The containers come up once; the cases build on what the one
// before left, and the removals come last.
class TestInstallControllerMaintenance : public ContainerSetupLabTest
{
    Q_OBJECT

    ContainerConfigs m_configs; // what runs in the lab, as a record would hold it

    // Takes the log size read just before the call under test, so commands from preparing the case
    // stay out of the result.
    QStringList since(qsizetype before) const { return commandsSince(before); }
    static bool anyContains(const QStringList &commands, const QString &text)
    {
        return std::any_of(commands.cbegin(), commands.cend(), [&](const QString &c) { return c.contains(text); });
    }
    // Looks at the processes of the whole machine, not just the lab's: a state beginning with T
    // means stopped by a signal. The match is case-sensitive, so a lower-case t, a process stopped
    // by a tracer, does not count. If ps gives no output the answer is false, and a polling caller
    // simply tries again.
    static bool connectionStopped()
    {
        const QStringList states = QString::fromLatin1(runProgram("ps", {"-e", "-o", "stat="})).split('\n');
        return std::any_of(states.cbegin(), states.cend(), [](const QString &state) { return state.startsWith('T'); });
    }

    void bringUp(DockerContainer container, const QJsonObject &fields = {})
    {
        QJsonObject settings = userSettings(container);
        // insert() replaces a key that is already there, so {{"port", "993"}} overrides the lab's
        // usual port and leaves the other settings alone.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            settings.insert(it.key(), it.value());
        ContainerConfig config = configOf(container, settings);
        // On failure QCOMPARE leaves this helper only, not its caller. The map is filled after it,
        // so m_configs never gains a container whose set-up failed here.
        QCOMPARE(setUp(container, config), ErrorCode::NoError);
        m_configs.insert(container, config);
    }

    // A record of the lab holding the running containers; the user's own
    // clients of the VPN ones issued and listed, as an installation leaves them.
    QString addLabServer(Rig &rig, DockerContainer defaultOne = kOpenVpn)
    {
        // The record reflects m_configs at the moment of the call. A case therefore sees an
        // earlier case's change only if that one wrote it back to the map.
        return rig.add(m_lab.credentials(), m_configs, defaultOne);
    }

    // Uses a Rig of its own whose settings are thrown away; what lasts is the client on the server
    // and the config put into m_configs, which later records are built from.
    void issueAdminClient(DockerContainer container)
    {
        Rig rig;
        const QString id = addLabServer(rig, container);
        ContainerConfig config = m_configs.value(container);
        // An Xray config that already holds a client is expected to come back from
        // createAdminClientConfig() unchanged, so the old client has to go first for a new one to
        // be issued.
        config.protocolConfig.clearClientConfig();
        SshSession session;
        QCOMPARE(rig.installer.createAdminClientConfig(container, m_lab.credentials(), config, session),
                 ErrorCode::NoError);
        QCOMPARE(rig.users.appendClient(id, config.protocolConfig.clientId(), InstallController::adminClientName(),
                                        container),
                 ErrorCode::NoError);
        m_configs.insert(container, config);
    }

private slots:
    void initTestCase()
    {
        startLab();
        if (!m_labError.isEmpty())
            return;
        // The containers are built on an emptied lab, so leftovers cannot affect the set-ups or
        // the later checks of what remains.
        m_lab.reset();
        // Qt Test does not run init() and cleanup() around initTestCase(), so the set-ups here
        // need their own startCase() and endCase().
        startCase();
        bringUp(kMtProxy, {{"port", "993"}});
        bringUp(kSocks5);
        bringUp(kXray);
        bringUp(kOpenVpn);
        // Only Xray gets a client. The update rows need it: one writes through clientConfig,
        // another expects the old client to be revoked. OpenVPN stays without one because
        // adminClientIssuedAndRevoked() starts from that state.
        issueAdminClient(kXray);
        endCase();
    }
    void init() { startCase(); }
    void cleanup()
    {
        // Lets a frozen connection continue when a case ended before its own resume(), as
        // renameDuringUpdateSurvives() does if a check fails while the update is held.
        if (m_labError.isEmpty())
            m_lab.sshd().resume();
        endCase();
    }

    // The rows form a sequence. A successful row writes its result to m_configs, so the MTProxy
    // port row starts from the secret stored by the first row. Rows that drop the connection write
    // nothing back, and the next row for that container starts from the last good settings.
    void updateServerConfig_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("cutAt");         // drops the connection there
        QTest::addColumn<QStringList>("sent");      // in this order
        QTest::addColumn<QStringList>("notSent");
        QTest::addColumn<bool>("revokes");
        // Ends at the directory, so it matches whichever script from there is run in the
        // container.
        const QString configure = "sudo docker exec -i " + name(kMtProxy) + " sh /opt/corvel/";
        const QString start = "sudo docker exec -d " + name(kMtProxy) + " sh -c";
        const QString restart = "sudo docker restart " + name(kMtProxy);
        const QString build = "sudo docker build";
        const QString portCheck = "sudo lsof -i -P -n";
        const QString volume = "volume rm";
        const Change newSecret = [](ContainerConfig &c) { c.getMtProxyProtocolConfig()->secret = kSecret.toLower(); };

        QTest::newRow("MTProxy secret: reconfigured, started, restarted")
            << kMtProxy << newSecret << QString() << QStringList{configure, start, restart, kSnapshot}
            << QStringList{build} << false;
        // The link is not a setting the container runs with, so changing it must neither run the
        // configuration script nor restart anything; the client snapshot on the server still has
        // to follow.
        QTest::newRow("MTProxy links only: the snapshot")
            << kMtProxy << Change([](ContainerConfig &c) { c.getMtProxyProtocolConfig()->tgLink = "tg://proxy?x"; })
            << QString() << QStringList{kSnapshot} << QStringList{configure, restart, build} << false;
        // Moves the port from 993 to 994. An update replaces a container that already exists, so
        // the lsof check must not be sent, and the data volume has to survive the rebuild.
        QTest::newRow("MTProxy port: rebuilt as an update")
            << kMtProxy << Change([](ContainerConfig &c) { c.getMtProxyProtocolConfig()->port = "994"; })
            << QString() << QStringList{build, start, kSnapshot} << QStringList{portCheck, volume} << false;
        QTest::newRow("SOCKS5, any change: rebuilt")
            << kSocks5 << Change([](ContainerConfig &c) { c.getSocks5ProxyProtocolConfig()->userName = "other"; })
            << QString() << QStringList{build} << QStringList{portCheck} << false;
        // localPort belongs to the client part, so the server parts of both configs are equal. The
        // empty text in the notSent column is a marker: it demands that no command at all was
        // sent.
        QTest::newRow("Xray, equal server settings: stored, nothing sent")
            << kXray << Change([](ContainerConfig &c) { c.getXrayProtocolConfig()->clientConfig->localPort = "10809"; })
            << QString() << QStringList{} << QStringList{""} << false;
        // The site is part of serverConfig, so the container is rebuilt and the client issued for
        // the old server no longer fits. This is the one row that expects a revocation.
        QTest::newRow("Xray, server changed: rebuilt, old client revoked")
            << kXray << Change([](ContainerConfig &c) { c.getXrayProtocolConfig()->serverConfig.site = "www.example.org"; })
            << QString() << QStringList{build} << QStringList{portCheck} << true;
        // By the order in the first row, the configuration script has already run when the restart
        // is cut off. The new secret must still not reach the record, which changes only after the
        // whole update succeeded.
        QTest::newRow("connection dropped at the restart")
            << kMtProxy << Change([](ContainerConfig &c) { c.getMtProxyProtocolConfig()->secret = QString(32, 'e'); }) << restart << QStringList{configure} << QStringList{kSnapshot} << false;
        QTest::newRow("connection dropped in the rebuild")
            << kSocks5 << Change([](ContainerConfig &c) { c.getSocks5ProxyProtocolConfig()->userName = "third"; })
            << build << QStringList{} << QStringList{} << false;
    }

    void updateServerConfig()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(Change, change);
        QFETCH(QString, cutAt);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, notSent);
        QFETCH(bool, revokes);
        prepareContainer(container);
        Rig rig;
        const QString id = addLabServer(rig);
        const SelfHostedServerConfig before = rig.record(id);
        // Read from the record and not from m_configs, so it has the stored form and can later be
        // compared directly with the config carried by the revocation signal.
        const ContainerConfig oldConfig = before.containerConfig(container);
        ContainerConfig newConfig = oldConfig;
        change(newConfig);
        if (!cutAt.isEmpty())
            m_lab.cutConnectionAt(ServerLab::Cut::Drop, cutAt);

        const qsizetype mark = m_lab.sshCommands().size();
        const ErrorCode error = rig.installer.updateServerConfig(id, container, oldConfig, newConfig);
        const QStringList commands = since(mark);
        // A failed update has to leave the complete record as it was and must not revoke the
        // client, which the stored settings still refer to. Returning here also keeps the failed
        // change out of m_configs.
        if (!cutAt.isEmpty()) {
            QVERIFY2(isSshError(error), qPrintable(codeName(error)));
            QCOMPARE(rig.record(id), before);
            QCOMPARE(rig.revocations.count(), 0);
            return;
        }
        QCOMPARE(error, ErrorCode::NoError);
        // Searches for the expected texts as an ordered subsequence; other commands may lie
        // between them. With the commands {check, build, start, snapshot} and the texts {build,
        // start, snapshot}, the position stops at 1, 2 and 3 and ends at 4. Stepping past a match
        // keeps one command from serving two texts.
        qsizetype at = 0;
        for (const QString &text : sent) {
            while (at < commands.size() && !commands.at(at).contains(text))
                ++at;
            QVERIFY2(at < commands.size(), qPrintable(text + " not sent in order:\n" + commands.join('\n')));
            ++at;
        }
        for (const QString &text : notSent) {
            // The empty text needs its own branch for a useful message: QCOMPARE prints the
            // unexpected commands, while a substring search would match any command and report an
            // empty text.
            if (text.isEmpty())
                QCOMPARE(commands, QStringList());
            else
                QVERIFY2(!anyContains(commands, text), qPrintable(text));
        }

        const SelfHostedServerConfig after = rig.record(id);
        QCOMPARE(after.description, before.description);
        QCOMPARE(after.defaultContainer, before.defaultContainer);
        if (revokes) {
            // The old client, as stored before, and only once.
            QCOMPARE(rig.revocations.count(), 1);
            // Argument 1 is the config. It has to be the old one, because the new record no longer
            // holds the client and the users controller could not tell which one to revoke.
            QCOMPARE(rig.revocations.first().at(1).value<ContainerConfig>(), oldConfig);
            QVERIFY(!after.containerConfig(container).protocolConfig.hasClientConfig());
            // newConfig was copied from oldConfig and still carries the old client. The
            // expectation goes through JSON like the stored config and then loses the client, so
            // everything except the client must have been saved as requested.
            ContainerConfig expected = ContainerConfig::fromJson(newConfig.toJson());
            expected.protocolConfig.clearClientConfig();
            QCOMPARE(after.containerConfig(container).toJson(), expected.toJson());
        } else {
            QCOMPARE(rig.revocations.count(), 0);
            QCOMPARE(after.containerConfig(container).toJson(), newConfig.toJson());
        }
        // Keeps the map in step with what the lab now runs; otherwise the next row would pass
        // outdated settings as oldConfig. After the revoking row, Xray has no client in m_configs
        // either.
        m_configs.insert(container, after.containerConfig(container));
    }

    // A rename made in the window while an update runs on the pool survives
    // the update's save.
    void renameDuringUpdateSurvives()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        prepareContainer(kMtProxy);
        Rig rig;
        const QString id = addLabServer(rig);
        const ContainerConfig oldConfig = m_configs.value(kMtProxy);
        ContainerConfig newConfig = oldConfig;
        newConfig.getMtProxyProtocolConfig()->secret = QStringLiteral("fedcba9876543210fedcba9876543210");
        const QString configure = "sudo docker exec -i " + name(kMtProxy) + " sh /opt/corvel/";
        // Freeze holds the connection open without an error, so the update stays unfinished in the
        // middle of its work until resume(). That gives the rename below a fixed place between the
        // update's start and its save.
        m_lab.cutConnectionAt(ServerLab::Cut::Freeze, configure);
        const qsizetype mark = m_lab.sshCommands().size();

        QFuture<ErrorCode> update = QtConcurrent::run(
            [&rig, id, oldConfig, newConfig]() mutable {
                return rig.installer.updateServerConfig(id, kMtProxy, oldConfig, newConfig);
            });
        // Held once the connection's processes stopped, not merely when the
        // command arrived.
        QVERIFY(QTest::qWaitFor([&] { return anyContains(since(mark), configure) && connectionStopped(); }, 60000));
        // This writes back the whole record, including the MTProxy config with the old secret. The
        // update must therefore put its container into the record as it stands at save time.
        // Saving a copy read at its start would bring back the description "Lab".
        SelfHostedServerConfig renamed = rig.record(id);
        renamed.description = QStringLiteral("Renamed meanwhile");
        QVERIFY(rig.settings.servers.editServer(id, renamed.toJson(), ServerConfigType::SelfHosted));
        m_lab.sshd().resume();
        update.waitForFinished();

        QCOMPARE(update.result(), ErrorCode::NoError);
        const SelfHostedServerConfig after = rig.record(id);
        QCOMPARE(after.description, "Renamed meanwhile");
        const ContainerConfig stored = after.containerConfig(kMtProxy);
        // The other half of the check: the rename stored the old secret again, and the update's
        // save, coming later, must still win for its own container.
        QCOMPARE(stored.getMtProxyProtocolConfig()->secret,
                 "fedcba9876543210fedcba9876543210");
        m_configs.insert(kMtProxy, after.containerConfig(kMtProxy));
    }

    // The validation issues the user's own OpenVPN client where the record
    // has none; clearing it revokes that client on the server, and the
    // users controller's answer comes back to the controller once.
    void adminClientIssuedAndRevoked()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        prepareContainer(kOpenVpn);
        Rig rig;
        const QString id = addLabServer(rig, kOpenVpn);
        QVERIFY(!rig.record(id).containerConfig(kOpenVpn).protocolConfig.hasClientConfig());
        QSignalSpy validated(&rig.installer, &InstallController::configValidated);
        QSignalSpy failed(&rig.installer, &InstallController::validationErrorOccurred);
        // Returns before the answer is known, so the spies have to exist already and the result is
        // awaited through configValidated.
        rig.installer.validateConfig(id);
        QVERIFY(validated.wait(120000));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(validated.first().first().toBool(), true);
        // The signal can arrive while a future watcher is still a child of the installer. Waiting
        // until none is left means the background work has been wound up before the record is read
        // and the second validation starts.
        QTRY_VERIFY(rig.installer.findChildren<QFutureWatcherBase *>().isEmpty());
        const ContainerConfig issued = rig.record(id).containerConfig(kOpenVpn);
        const QString clientId = issued.protocolConfig.clientId();
        QVERIFY(!clientId.isEmpty());
        QCOMPARE(rig.appends.count(), 1);
        QCOMPARE(rig.appends.first().at(1).toString(), clientId);
        // Reads the container's files straight from the lab's directory, so these checks add no
        // SSH commands to the log.
        const QString root = m_lab.containerRoot(name(kOpenVpn)) + "/opt/corvel/openvpn/";
        // openssl prints a line such as "serial=0A1B"; section('=', 1) keeps what follows the
        // first equals sign, here "0A1B".
        const QString serial =
            QString::fromLatin1(runProgram("openssl", {"x509", "-in", root + "pki/issued/" + clientId + ".crt",
                                                       "-noout", "-serial"}))
                .trimmed()
                .section('=', 1);
        QVERIFY(!serial.isEmpty());

        // Valid now without asking the server.
        const qsizetype mark = m_lab.sshCommands().size();
        // The record now holds a client, so this validation must be answered from the stored data
        // alone. The spy keeps the earlier answer too, which is why the result is taken from
        // last().
        rig.installer.validateConfig(id);
        QVERIFY(validated.wait(30000));
        QCOMPARE(validated.last().first().toBool(), true);
        QCOMPARE(since(mark), QStringList());

        // By the time this returns, the client is out of the record, the revocation has been
        // requested and the users controller has carried it out, all through nested direct calls.
        rig.installer.clearCachedProfile(id, kOpenVpn);
        QVERIFY(!rig.record(id).containerConfig(kOpenVpn).protocolConfig.hasClientConfig());
        QCOMPARE(rig.revocations.count(), 1);
        QCOMPARE(rig.revocations.first().at(1).value<ContainerConfig>(), issued);
        QCOMPARE(rig.adminRevoked.count(), 1);
        const QString crl = QString::fromLatin1(
            runProgram("openssl", {"crl", "-in", root + "crl.pem", "-noout", "-text"}));
        QVERIFY2(crl.contains("Serial Number: " + serial), qPrintable(crl));
        // Delivers anything still queued and then counts again, so a second round of revocation
        // that arrives late would be noticed as well.
        QCoreApplication::processEvents();
        QCOMPARE(rig.revocations.count(), 1);
        QCOMPARE(rig.adminRevoked.count(), 1);
    }

    // The answer is 0 for an absent container, 1 for running, 2 for exited, created or paused, and
    // 3 for restarting or a failed query. A 3 is therefore ambiguous on its own; the returned
    // error code tells the two apart.
    void containerStatus_data()
    {
        QTest::addColumn<QString>("state"); // empty: absent
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("status");
        QTest::newRow("running") << "running" << false << 1;
        QTest::newRow("exited") << "exited" << false << 2;
        QTest::newRow("created") << "created" << false << 2;
        QTest::newRow("paused") << "paused" << false << 2;
        QTest::newRow("restarting") << "restarting" << false << 3;
        QTest::newRow("absent") << "" << false << 0;
        QTest::newRow("connection dropped") << "running" << true << 3;
    }

    void containerStatus()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, state);
        QFETCH(bool, drop);
        QFETCH(int, status);
        Rig rig;
        const QString id = addLabServer(rig);
        // Telemt is not in m_configs, so the record does not list it. The query has to work from
        // the server's credentials and the container's name alone.
        if (!state.isEmpty())
            m_lab.addContainer(name(kTelemt), name(kTelemt), state);
        if (drop)
            m_lab.cutConnectionAt(ServerLab::Cut::Drop, "docker inspect");
        const QByteArray before = rig.storedList();
        // Lies outside the range 0 to 3, so an answer that was never written fails the comparison.
        int answer = -1;
        const ErrorCode error = rig.installer.queryDockerContainerStatus(id, kTelemt, answer);
        QCOMPARE(answer, status);
        if (drop)
            QVERIFY2(isSshError(error), qPrintable(codeName(error)));
        else
            QCOMPARE(error, ErrorCode::NoError);
        QVERIFY(anyContains(m_lab.sshCommands(), "sudo docker inspect --format '{{.State.Status}}' corvel-telemt"));
        QCOMPARE(rig.storedList(), before);
        // Removes the container after a row, so the next one can create it in another state and
        // the "absent" row really finds nothing.
        m_lab.run("docker", {"rm", "-f", name(kTelemt)});
    }

    // A secret counts only as exactly 32 hexadecimal digits once the newline is trimmed. Wrong
    // length, wrong characters, a lost connection and an unsuited container all give the same
    // empty string, with no error code to tell them apart.
    void secret_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QByteArray>("file"); // what the server prints
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("secret");
        QTest::newRow("trailing newline") << kTProxy << (kSecret + "\n").toUtf8() << false << kSecret;
        QTest::newRow("31 digits") << kMtProxy << kSecret.left(31).toUtf8() << false << QString();
        QTest::newRow("33 digits") << kMtProxy << (kSecret + "0").toUtf8() << false << QString();
        QTest::newRow("not hexadecimal") << kTelemt << QByteArray(32, 'g') << false << QString();
        QTest::newRow("connection dropped") << kMtProxy << (kSecret + "\n").toUtf8() << true << QString();
        QTest::newRow("another kind: nothing sent") << kSocks5 << (kSecret + "\n").toUtf8() << false << QString();
    }

    void secret()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QByteArray, file);
        QFETCH(bool, drop);
        QFETCH(QString, secret);
        Rig rig;
        const QString id = addLabServer(rig);
        // The lab prints these bytes for the matching command, so the containers need not run or
        // hold a real secret; TProxy and Telemt are not even in the record.
        m_lab.answer("docker", "cat /data/secret", file);
        if (drop)
            m_lab.cutConnectionAt(ServerLab::Cut::Drop, "cat /data/secret");
        const qsizetype mark = m_lab.sshCommands().size();
        QCOMPARE(rig.installer.fetchDockerContainerSecret(id, container), secret);
        const QStringList commands = since(mark);
        // The full list is compared, so a successful read and a dropped one both consist of one
        // command without a retry.
        if (container == kSocks5)
            QCOMPARE(commands, QStringList());
        else
            QCOMPARE(commands, QStringList{"sudo docker exec " + name(container) + " cat /data/secret"});
    }

    // Starting and stopping is offered for the proxy kinds. OpenVPN stands for the others: the
    // request is refused with InternalError before anything is sent, and the record stays as it
    // is.
    void startStop_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<ErrorCode>("expected");
        QTest::newRow("stop MTProxy") << kMtProxy << false << false << ErrorCode::NoError;
        QTest::newRow("start MTProxy") << kMtProxy << true << false << ErrorCode::NoError;
        QTest::newRow("stop Telemt") << kTelemt << false << false << ErrorCode::NoError;
        QTest::newRow("start TProxy") << kTProxy << true << false << ErrorCode::NoError;
        QTest::newRow("stop OpenVPN") << kOpenVpn << false << false << ErrorCode::InternalError;
        QTest::newRow("connection dropped") << kMtProxy << false << true << ErrorCode::NoError;
    }

    void startStop()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(bool, enabled);
        QFETCH(bool, drop);
        QFETCH(ErrorCode, expected);
        Rig rig;
        ContainerConfigs containers = m_configs;
        // initTestCase() does not set these two up, so plain lab containers take their place and
        // their configs come from the lab's user settings. They stay in the lab between rows and
        // are added only when missing.
        for (const DockerContainer proxy : {kTelemt, kTProxy}) {
            ContainerConfig config = configOf(proxy, userSettings(proxy));
            containers.insert(proxy, config);
            if (!m_lab.containers().contains(name(proxy)))
                m_lab.addContainer(name(proxy), name(proxy), "running");
        }
        // Stored the other way round, so the change shows.
        for (auto it = containers.begin(); it != containers.end(); ++it) {
            // All proxies in the record get the opposite state, not just the one under test, so
            // switching the flag of the wrong container would also show in the final comparison.
            if (MtProxyProtocolConfig *m = it->getMtProxyProtocolConfig())
                m->isEnabled = !enabled;
            if (TelemtProtocolConfig *t = it->getTelemtProtocolConfig())
                t->isEnabled = !enabled;
            if (TProxyProtocolConfig *t = it->getTProxyProtocolConfig())
                t->isEnabled = !enabled;
        }
        const QString id = rig.add(m_lab.credentials(), containers, kOpenVpn);
        const SelfHostedServerConfig before = rig.record(id);
        if (drop)
            m_lab.cutConnectionAt(ServerLab::Cut::Drop, "sudo docker");
        const qsizetype mark = m_lab.sshCommands().size();
        const ErrorCode error = rig.installer.setContainerEnabled(id, container, enabled);
        const QStringList commands = since(mark);
        // The flag describes what the server was told to do, so it must not change when the
        // command did not get through.
        if (drop) {
            QVERIFY2(isSshError(error), qPrintable(codeName(error)));
            QCOMPARE(rig.record(id), before);
            return;
        }
        QCOMPARE(error, expected);
        if (expected != ErrorCode::NoError) {
            QCOMPARE(commands, QStringList());
            QCOMPARE(rig.record(id), before);
            return;
        }
        QCOMPARE(commands, QStringList{QStringLiteral("sudo docker %1 %2").arg(enabled ? "start" : "stop", name(container))});
        // Builds the expected record from the old one with a single flag changed and compares it
        // as a whole. For "start MTProxy", MTProxy becomes enabled while Telemt and TProxy must
        // still be disabled.
        SelfHostedServerConfig expectedRecord = before;
        ContainerConfig changed = expectedRecord.containerConfig(container);
        if (MtProxyProtocolConfig *m = changed.getMtProxyProtocolConfig())
            m->isEnabled = enabled;
        if (TelemtProtocolConfig *t = changed.getTelemtProtocolConfig())
            t->isEnabled = enabled;
        if (TProxyProtocolConfig *t = changed.getTProxyProtocolConfig())
            t->isEnabled = enabled;
        expectedRecord.setContainerConfig(container, changed);
        QCOMPARE(rig.record(id), expectedRecord);
    }

    // The diagnostics are the installer's own answer.
    void diagnostics()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        Rig rig;
        const QString id = addLabServer(rig);
        const ContainerConfig proxy = m_configs.value(kMtProxy);
        const int port = proxy.getMtProxyProtocolConfig()->port.toInt();
        // Starts with values that are already filled in, so a field the controller leaves
        // untouched differs from the direct answer below unless the server happens to report the
        // same.
        MtProxyContainerDiagnostics viaController{true, true, 9, "x", "y"};
        const ErrorCode error = rig.installer.queryContainerDiagnostics(id, kMtProxy, port, viaController);
        SshSession session;
        MtProxyContainerDiagnostics direct;
        // The same query without the controller. Only agreement is checked, error code included,
        // so the case does not depend on what the lab reports for the proxy.
        QCOMPARE(error, MtProxyInstaller::queryDiagnostics(&session, m_lab.credentials(), kMtProxy, port, direct));
        QCOMPARE(viaController.portReachable, direct.portReachable);
        QCOMPARE(viaController.upstreamReachable, direct.upstreamReachable);
        QCOMPARE(viaController.clientsConnected, direct.clientsConnected);
        QCOMPARE(viaController.statsEndpoint, direct.statsEndpoint);

        m_lab.cutConnectionAt(ServerLab::Cut::Drop, QString());
        MtProxyContainerDiagnostics dropped{true, true, 9, "x", "y"};
        QVERIFY(isSshError(rig.installer.queryContainerDiagnostics(id, kMtProxy, port, dropped)));
        // A failed query has to overwrite the 9 with -1, which keeps an unknown count distinct
        // from a real count of zero clients.
        QCOMPARE(dropped.clientsConnected, -1);
    }

    void reboot()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        Rig rig;
        const QString id = addLabServer(rig);
        // Uses the lab's call log instead of the SSH log: the pattern needs an entry that begins
        // with "reboot", while the SSH text is "sudo reboot". This shows that the program was
        // really called, and called once.
        const qsizetype calls = m_lab.calls().size();
        QCOMPARE(rig.installer.rebootServer(id), ErrorCode::NoError);
        QVERIFY(m_lab.calls().mid(calls).filter(QRegularExpression("^reboot")).size() == 1);
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, "sudo reboot");
        QVERIFY(isSshError(rig.installer.rebootServer(id)));
    }

    // Removing the default passes it on to the lowest remaining container, here from OpenVPN to
    // Xray, and to None when nothing is left. Removing another one leaves the default alone. The
    // rows share one lab, so a container removed by an earlier row is already gone when a later
    // row names it again.
    void removeContainer_data()
    {
        QTest::addColumn<QList<DockerContainer>>("held");
        QTest::addColumn<DockerContainer>("defaultOne");
        QTest::addColumn<DockerContainer>("removed");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<DockerContainer>("newDefault");
        const QList<DockerContainer> three{kOpenVpn, kXray, kMtProxy};
        QTest::newRow("the default: the lowest remaining follows")
            << three << kOpenVpn << kOpenVpn << false << kXray;
        QTest::newRow("MTProxy with its volume") << three << kXray << kMtProxy << false << kXray;
        QTest::newRow("the last one: none") << QList<DockerContainer>{kSocks5} << kSocks5 << kSocks5 << false
                                            << DockerContainer::None;
        QTest::newRow("connection dropped") << three << kOpenVpn << kOpenVpn << true << kOpenVpn;
    }

    void removeContainer()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QList<DockerContainer>, held);
        QFETCH(DockerContainer, defaultOne);
        QFETCH(DockerContainer, removed);
        QFETCH(bool, drop);
        QFETCH(DockerContainer, newDefault);
        Rig rig;
        ContainerConfigs containers;
        for (const DockerContainer container : held) {
            // A container that an earlier row removed is no longer in m_configs. It then gets a
            // fresh config from the lab's settings, and the lines below put a plain container of
            // that name back.
            containers.insert(container, m_configs.value(container, configOf(container, userSettings(container))));
            if (!m_lab.containers().contains(name(container)))
                m_lab.addContainer(name(container), name(container));
        }
        // Present in every row, so the rows can show both sides: the volume disappears together
        // with MTProxy and stays when another container is removed.
        m_lab.addVolume(name(kMtProxy) + "-data");
        const QString id = rig.add(m_lab.credentials(), containers, defaultOne);
        const SelfHostedServerConfig before = rig.record(id);
        if (drop)
            m_lab.cutConnectionAt(ServerLab::Cut::Drop, "docker stop");
        const qsizetype mark = m_lab.sshCommands().size();
        const ErrorCode error = rig.installer.removeContainer(id, removed);
        const SelfHostedServerConfig after = rig.record(id);
        // The record must go on listing the container and keep its default, because the server may
        // still be running it.
        if (drop) {
            QVERIFY2(isSshError(error), qPrintable(codeName(error)));
            QCOMPARE(after, before);
            return;
        }
        QCOMPARE(error, ErrorCode::NoError);
        QVERIFY(!m_lab.containers().contains(name(removed)));
        QVERIFY(!after.hasContainer(removed));
        QCOMPARE(after.containers.size(), before.containers.size() - 1);
        QCOMPARE(after.defaultContainer, newDefault);
        const bool volumeGoes = removed == kMtProxy;
        QCOMPARE(anyContains(since(mark), "volume rm"), volumeGoes);
        QCOMPARE(m_lab.volumes().contains(name(kMtProxy) + "-data"), !volumeGoes);
        // Keeps m_configs equal to what is left, so the records that later cases build from it do
        // not list a removed container.
        m_configs.remove(removed);
    }

    // Everything of the product goes, the user's own things stay.
    void removeAllContainers()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        Rig rig;
        const QString id = addLabServer(rig);
        // The name contains "corvel" but does not begin with it. A removal that matched the word
        // anywhere in the name would take this container too.
        m_lab.addContainer("mycorvelblog", "nginx");
        m_lab.addImage("nginx");
        m_lab.addImage("corvelvpn/base");
        m_lab.addVolume("corvel-mtproxy-data");
        m_lab.addVolume("photos");
        m_lab.addNetwork("corvel-dns-net");
        m_lab.addNetwork("home");
        // These are real directories on the machine running the test, and the checks below look at
        // the same paths. The test needs write access to /opt, and the removal deletes /opt/corvel
        // there with its contents.
        QDir().mkpath("/opt/corvel/extra");
        QDir().mkpath("/opt/mine");

        m_lab.cutConnectionAt(ServerLab::Cut::Drop, "docker");
        const SelfHostedServerConfig before = rig.record(id);
        // The same call is made twice: first with the connection cut at a docker command, where
        // the record must stay complete, then over the restored connection, where it has to finish
        // the job.
        QVERIFY(isSshError(rig.installer.removeAllContainers(id)));
        QCOMPARE(rig.record(id), before);
        m_lab.clearConnectionCut();

        QCOMPARE(rig.installer.removeAllContainers(id), ErrorCode::NoError);
        const SelfHostedServerConfig after = rig.record(id);
        QVERIFY(after.containers.isEmpty());
        QCOMPARE(after.defaultContainer, DockerContainer::None);
        // The server entry itself survives with its name; just its containers and its default are
        // cleared.
        QCOMPARE(after.description, before.description);
        const auto product = QRegularExpression("^corvel");
        QCOMPARE(m_lab.containers(), QStringList{"mycorvelblog"});
        QVERIFY2(m_lab.images().filter(product).isEmpty(), qPrintable(m_lab.images().join(' ')));
        QVERIFY(m_lab.images().contains("nginx"));
        QCOMPARE(m_lab.volumes(), QStringList{"photos"});
        QVERIFY(!m_lab.networks().contains("corvel-dns-net"));
        QVERIFY(m_lab.networks().contains("home"));
        QVERIFY(!QDir("/opt/corvel").exists());
        QVERIFY(QDir("/opt/mine").exists());
    }

    // Unknown ids, other kinds: refused with nothing sent.
    void refusedWithoutSending()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        Rig rig;
        // A stored server of another type. Unlike "nope", its id is found, so it covers the check
        // of the kind and not merely the lookup.
        QJsonObject native{{"hostName", m_lab.credentials().hostName}, {"description", "Native"}};
        const QString nativeId = rig.settings.servers.addServer(QString(), native, ServerConfigType::Native);
        const qsizetype mark = m_lab.sshCommands().size();
        for (const QString &id : {QStringLiteral("nope"), nativeId}) {
            // Starts at 1, which means running. The refusal has to overwrite it with 3, so a
            // caller that ignores the error code does not take the container for a running one.
            int status = 1;
            QCOMPARE(rig.installer.removeContainer(id, kMtProxy), ErrorCode::InternalError);
            QCOMPARE(rig.installer.removeAllContainers(id), ErrorCode::InternalError);
            QCOMPARE(rig.installer.rebootServer(id), ErrorCode::InternalError);
            QCOMPARE(rig.installer.setContainerEnabled(id, kMtProxy, true), ErrorCode::InternalError);
            QCOMPARE(rig.installer.queryDockerContainerStatus(id, kMtProxy, status), ErrorCode::InternalError);
            QCOMPARE(status, 3);
            QCOMPARE(rig.installer.fetchDockerContainerSecret(id, kMtProxy), QString());
        }
        QCOMPARE(since(mark), QStringList());
    }
};

// Provides a QCoreApplication without a display; the spies' wait(), the queued signals and
// processEvents() need its event loop.
QTEST_GUILESS_MAIN(TestInstallControllerMaintenance)
#include "tst_installcontrollermaintenance.moc"
