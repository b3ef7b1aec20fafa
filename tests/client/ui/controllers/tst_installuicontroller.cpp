#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QTranslator>
#include <QTest>

#include <functional>
#include <optional>

#include "client/connection/connectioncontroller.h"
#include "client/connection/vpnconnection.h"
#include "client/remotehost/ssh/client.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/installuicontroller.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "serverrecords.h"
#include "settingsfixture.h"
#include "sshserverfixture.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// What some server images answer every command of root with.
const QString kWrongUserAnswer =
    QStringLiteral(R"(Please login as the user "admin" rather than the user "root".)");

// Turns every text of one context into another, as a translation would.
class ReplacingTranslator : public QTranslator
{
public:
    explicit ReplacingTranslator(const char *context) : m_context(context) {}
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return m_context == context ? QStringLiteral("<%1>").arg(QString::fromUtf8(sourceText)) : QString();
    }

private:
    QByteArray m_context;
};

QJsonObject selfHostedWith(const QList<DockerContainer> &containers)
{
    QJsonArray list;
    for (const DockerContainer container : containers)
        list.append(QJsonObject{{"container", ContainerProps::containerToString(container)}});
    QJsonObject record = records::selfHosted();
    record.insert("containers", list);
    if (!containers.isEmpty())
        record.insert("defaultContainer", ContainerProps::containerToString(containers.first()));
    return record;
}

// The install controller with its server work scripted: each installation
// or scan runs the test's call, which changes the stored list as the
// server's answer would; a stored server found again is scripted too.
class ScriptedInstaller : public InstallController
{
public:
    using InstallController::InstallController;

    std::function<ErrorCode(bool &wasContainerInstalled)> install;
    std::optional<int> existingServer;
    ErrorCode maintenanceAnswer = ErrorCode::InternalError;

    ErrorCode installServer(const ServerCredentials &, DockerContainer, int, TransportProto,
                            bool &wasContainerInstalled) override
    {
        return scripted(wasContainerInstalled);
    }
    ErrorCode installContainer(const QString &, DockerContainer, int, TransportProto,
                               bool &wasContainerInstalled) override
    {
        return scripted(wasContainerInstalled);
    }
    ErrorCode scanServerForInstalledContainers(const QString &) override
    {
        bool unused = false;
        return scripted(unused);
    }
    ErrorCode rebootServer(const QString &) override { return maintenanceAnswer; }
    ErrorCode removeAllContainers(const QString &) override { return maintenanceAnswer; }
    bool isServerAlreadyExists(const ServerCredentials &, int &serverIndex) override
    {
        serverIndex = existingServer.value_or(-1);
        return existingServer.has_value();
    }

private:
    ErrorCode scripted(bool &wasContainerInstalled)
    {
        wasContainerInstalled = false;
        return install ? install(wasContainerInstalled) : ErrorCode::InternalError;
    }
};

} // namespace

// The window's server set-up front: the credentials it keeps, the SSH login
// check against a real sshd (password, key, encrypted key with the
// passphrase drawer, the wrong-user answer, bad input), and how the install
// controller's answers become messages and a moved default.
class TestInstallUiController : public QObject
{
    Q_OBJECT

    SshServerFixture m_server;
    QString m_serverError;

    struct Rig
    {
        SettingsFixture fixture;
        VpnConnection vpn{&fixture.servers, &fixture.settings};
        ScriptedInstaller installer{&fixture.servers, &fixture.settings};
        ServersController servers{&fixture.servers, &fixture.settings};
        ConnectionController connection{&fixture.servers, &fixture.settings, &vpn};
        InstallUiController ui{&installer, &servers, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &connection};
        QSignalSpy errors{&ui, &InstallUiController::installationErrorOccurred};

        int lastError() const { return errors.isEmpty() ? 0 : int(errors.last().first().value<ErrorCode>()); }
        // The drawer answers from the event loop, as the window would.
        void answerPassphrasesWith(const QString &passphrase)
        {
            QObject::connect(&ui, &InstallUiController::passphraseRequestStarted, &ui, [this, passphrase] {
                QTimer::singleShot(0, &ui, [this, passphrase] { ui.setEncryptedPassphrase(passphrase); });
            });
        }
    };

private slots:
    void initTestCase()
    {
        SshServerFixture::Options options;
        options.keyUsers = QStringList{"root"};
        options.keyUserCommands.insert("root", "echo '" + kWrongUserAnswer + "'");
        m_server.setOptions(options);
        m_serverError = m_server.start();
        if (!m_serverError.isEmpty())
            return;
        libssh::ClientSettings settings;
        settings.knownHostsFile = m_server.writeKnownHostsFile();
        QVERIFY(!settings.knownHostsFile.isEmpty());
        settings.globalKnownHostsFile = m_server.path("no_global_known_hosts");
        settings.connectTimeout = std::chrono::seconds(10);
        settings.inactivityLimit = std::chrono::seconds(20);
        libssh::Client::setSettings(settings);
    }

    void cleanupTestCase() { m_server.stop(); }

    void credentials_data()
    {
        QTest::addColumn<QString>("hostText");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("taken");
        // Each row starts from a stored port of 2200.
        QTest::newRow("host and port") << "203.0.113.5:2222" << "203.0.113.5" << 2222 << true;
        QTest::newRow("host alone keeps the port") << "203.0.113.5" << "203.0.113.5" << 2200 << true;
        QTest::newRow("bare colon") << "203.0.113.5:" << "203.0.113.5" << 2200 << false;
        QTest::newRow("not a number") << ":abc" << "" << 2200 << false;
        QTest::newRow("port 0") << ":0" << "" << 2200 << false;
        QTest::newRow("port past 65535") << ":70000" << "" << 2200 << false;
        QTest::newRow("highest port") << "h:65535" << "h" << 65535 << true;
        QTest::newRow("text after a second colon") << "h:2022:x" << "h" << 2022 << true;
    }

    void credentials()
    {
        QFETCH(QString, hostText);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, taken);
        Rig rig;
        QCOMPARE(rig.ui.processedServerCredentials(), ServerCredentials());
        QVERIFY(rig.ui.setProcessedServerCredentials("198.51.100.1:2200", "old", "old secret"));
        QCOMPARE(rig.ui.setProcessedServerCredentials(hostText, "root", "secret"), taken);
        QCOMPARE(rig.ui.processedServerCredentials(), (ServerCredentials{host, "root", "secret", port}));

        rig.ui.clearProcessedServerCredentials();
        QCOMPARE(rig.ui.processedServerCredentials(), ServerCredentials());
        QVERIFY(rig.ui.setProcessedServerCredentials("203.0.113.5", "root", "secret"));
        QCOMPARE(rig.ui.processedServerCredentials().port, 22);
    }

    void sshLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<std::optional<QString>>("passphrase"); // the drawer's answer, when asked
        QTest::addColumn<bool>("passes");
        QTest::addColumn<int>("error"); // -1: any error code
        QTest::addColumn<bool>("wrongUser");

        const std::optional<QString> none;
        QTest::newRow("password") << "password" << none << true << 0 << false;
        QTest::newRow("key") << "key" << none << true << 0 << false;
        QTest::newRow("encrypted key, right passphrase")
            << "encrypted key" << std::optional<QString>(SshServerFixture::kKeyPassphrase) << true << 0 << false;
        QTest::newRow("encrypted key, empty passphrase")
            << "encrypted key" << std::optional<QString>("") << false << int(ErrorCode::SshPrivateKeyError) << false;
        QTest::newRow("encrypted key, wrong passphrase") << "encrypted key" << std::optional<QString>("wrong")
                                                         << false << int(ErrorCode::SshPrivateKeyError) << false;
        QTest::newRow("encrypted key, 64 KiB passphrase")
            << "encrypted key" << std::optional<QString>(QString(64 * 1024, 'p')) << false
            << int(ErrorCode::SshPrivateKeyError) << false;
        QTest::newRow("wrong password") << "wrong password" << none << false << int(ErrorCode::SshRequestDeniedError)
                                        << false;
        QTest::newRow("empty secret") << "empty secret" << none << false << -1 << false;
        QTest::newRow("key text that is no key")
            << "broken key" << std::optional<QString>("any") << false << int(ErrorCode::SshPrivateKeyError) << false;
        QTest::newRow("root refused by the image") << "root" << none << false << 0 << true;
    }

    void sshLogin()
    {
        QFETCH(QString, login);
        QFETCH(std::optional<QString>, passphrase);
        QFETCH(bool, passes);
        QFETCH(int, error);
        QFETCH(bool, wrongUser);
        if (!m_serverError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_serverError);
        ServerCredentials credentials = m_server.passwordCredentials();
        if (login == "key")
            credentials = m_server.keyCredentials(false);
        else if (login == "encrypted key")
            credentials = m_server.keyCredentials(true);
        else if (login == "wrong password")
            credentials.secretData = "not-the-password";
        else if (login == "empty secret")
            credentials.secretData.clear();
        else if (login == "broken key")
            credentials.secretData = "-----BEGIN OPENSSH PRIVATE KEY-----\nbm90IGEga2V5\n-----END OPENSSH PRIVATE KEY-----\n";
        else if (login == "root")
            credentials = m_server.keyCredentialsFor("root");

        Rig rig;
        // The refusal is recognised under any translation.
        ReplacingTranslator translator("InstallUiController");
        QCoreApplication::installTranslator(&translator);
        QSignalSpy asked(&rig.ui, &InstallUiController::passphraseRequestStarted);
        QSignalSpy delivered(&rig.ui, &InstallUiController::passphraseRequestFinished);
        QSignalSpy refused(&rig.ui, &InstallUiController::wrongInstallationUser);
        if (passphrase)
            rig.answerPassphrasesWith(*passphrase);
        rig.ui.setProcessedServerCredentials(QStringLiteral("%1:%2").arg(credentials.hostName).arg(credentials.port),
                                             credentials.userName, credentials.secretData);

        const bool result = rig.ui.checkSshConnection();
        QCoreApplication::removeTranslator(&translator);

        QCOMPARE(result, passes);
        if (error == -1)
            QVERIFY(rig.lastError() != 0);
        else
            QCOMPARE(rig.lastError(), error);
        QCOMPARE(refused.count(), wrongUser ? 1 : 0);
        if (wrongUser)
            QCOMPARE(refused.first().first().toString(), kWrongUserAnswer);
        QCOMPARE(asked.count(), delivered.count());
        QVERIFY(asked.count() <= 1);
        if (login == "encrypted key")
            QCOMPARE(asked.count(), 1);
        if (login == "encrypted key" && passes) {
            // The decrypted key stays: the next check asks nothing.
            QVERIFY(rig.ui.processedServerCredentials().secretData != credentials.secretData);
            QVERIFY(rig.ui.checkSshConnection());
            QCOMPARE(asked.count(), 1);
        } else if (error != 0) {
            // A failed check keeps what the user typed.
            QCOMPARE(rig.ui.processedServerCredentials().secretData, credentials.secretData);
        }
    }

    // The drawer may answer inside the request itself.
    void passphraseAnsweredAtOnce()
    {
        if (!m_serverError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_serverError);
        Rig rig;
        connect(&rig.ui, &InstallUiController::passphraseRequestStarted, &rig.ui,
                [&rig] { rig.ui.setEncryptedPassphrase(SshServerFixture::kKeyPassphrase); });
        const ServerCredentials key = m_server.keyCredentials(true);
        rig.ui.setProcessedServerCredentials(QStringLiteral("127.0.0.1:%1").arg(key.port), key.userName,
                                             key.secretData);
        QVERIFY(rig.ui.checkSshConnection());
    }

    // A host that accepts the connection and never speaks: the SSH layer's
    // time-out, not a hang.
    void silentHostTimesOut()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const libssh::ClientSettings before = libssh::Client::settings();
        libssh::ClientSettings settings = before;
        settings.connectTimeout = std::chrono::milliseconds(1500);
        libssh::Client::setSettings(settings);
        Rig rig;
        rig.ui.setProcessedServerCredentials(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), "root", "pw");
        const bool result = rig.ui.checkSshConnection();
        libssh::Client::setSettings(before);
        QVERIFY(!result);
        QCOMPARE(rig.lastError(), int(ErrorCode::SshTimeoutError));
    }

    void validateWithoutDefaultServer()
    {
        Rig rig;
        QSignalSpy validated(&rig.ui, &InstallUiController::configValidated);
        rig.ui.validateConfig();
        QCOMPARE(validated.count(), 1);
        QCOMPARE(validated.first().first().toBool(), false);
    }

    void validateForwardsTheInstaller()
    {
        Rig rig;
        // Its default container holds a client: valid without asking the server.
        rig.fixture.add(records::selfHosted(records::openVpnContainer()));
        QSignalSpy validated(&rig.ui, &InstallUiController::configValidated);
        rig.ui.validateConfig();
        QVERIFY(validated.wait());
        QCOMPARE(validated.first().first().toBool(), true);
        emit rig.installer.validationErrorOccurred(ErrorCode::SshTimeoutError);
        QCOMPARE(rig.lastError(), int(ErrorCode::SshTimeoutError));
    }

    void installNewServer_data()
    {
        QTest::addColumn<int>("containersFound");
        QTest::addColumn<bool>("newlyInstalled");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        const QString name = ContainerProps::containerHumanNames().value(DockerContainer::OpenVpn);
        QTest::newRow("installed") << 1 << true << false << name + " installed successfully. ";
        QTest::newRow("already there") << 1 << false << false << name + " is already installed on the server. ";
        QTest::newRow("others found")
            << 2 << true << false
            << name + " installed successfully. \nAdded containers that were already installed on the server";
        QTest::newRow("while connected") << 1 << true << true << name + " installed successfully. ";
    }

    void installNewServer()
    {
        QFETCH(int, containersFound);
        QFETCH(bool, newlyInstalled);
        QFETCH(bool, connected);
        QFETCH(QString, message);
        Rig rig;
        const QString first = rig.fixture.add(records::native(records::xrayContainer("tls")));
        rig.servers.setDefaultServer(first);
        if (connected)
            rig.vpn.setConnectionState(Vpn::Connected);
        QString added;
        rig.installer.install = [&](bool &installed) {
            installed = newlyInstalled;
            QList<DockerContainer> containers{DockerContainer::OpenVpn, DockerContainer::Xray};
            added = rig.fixture.add(selfHostedWith(containers.mid(0, containersFound)));
            return ErrorCode::NoError;
        };
        QSignalSpy finished(&rig.ui, &InstallUiController::installServerFinished);
        rig.ui.setProcessedServerCredentials("203.0.113.5:22", "root", "pw");
        rig.ui.install(DockerContainer::OpenVpn, 1194, TransportProto::Udp, QString());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toString(), message);
        QCOMPARE(rig.servers.getDefaultServerId(), connected ? first : added);
        QCOMPARE(rig.errors.count(), 0);
    }

    void installNewServerRefusals()
    {
        Rig rig;
        QSignalSpy exists(&rig.ui, &InstallUiController::serverAlreadyExists);
        QSignalSpy finished(&rig.ui, &InstallUiController::installServerFinished);
        rig.installer.existingServer = 3;
        rig.ui.install(DockerContainer::OpenVpn, 1194, TransportProto::Udp, QString());
        QCOMPARE(exists.count(), 1);
        QCOMPARE(exists.first().first().toInt(), 3);

        rig.installer.existingServer = std::nullopt;
        rig.installer.install = [](bool &) { return ErrorCode::SshTimeoutError; };
        rig.ui.install(DockerContainer::OpenVpn, 1194, TransportProto::Udp, QString());
        QCOMPARE(rig.lastError(), int(ErrorCode::SshTimeoutError));

        // Answered success but stored nothing the controller can read.
        rig.installer.install = [](bool &) { return ErrorCode::NoError; };
        rig.ui.install(DockerContainer::OpenVpn, 1194, TransportProto::Udp, QString());
        QCOMPARE(rig.lastError(), int(ErrorCode::InternalError));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(rig.servers.getServersCount(), 0);
    }

    void installOnStoredServer_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<int>("foundBesides"); // containers the install found beside the requested one
        QTest::addColumn<bool>("newlyInstalled");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("appended");
        QTest::addColumn<bool>("serviceInstall");
        QTest::addColumn<bool>("defaultMoves");
        const int xray = int(DockerContainer::Xray);
        const int sftp = int(DockerContainer::Sftp);
        QTest::newRow("installed alone") << xray << 0 << true << false << false << false << true;
        QTest::newRow("installed, another found") << xray << 1 << true << false << true << false << true;
        // The requested one ran already: the record gains it all the same.
        QTest::newRow("already there") << xray << 0 << false << false << true << false << true;
        QTest::newRow("while connected") << xray << 0 << true << true << false << false << false;
        QTest::newRow("service container") << sftp << 0 << true << false << false << true << false;
    }

    void installOnStoredServer()
    {
        QFETCH(int, container);
        QFETCH(int, foundBesides);
        QFETCH(bool, newlyInstalled);
        QFETCH(bool, connected);
        QFETCH(bool, appended);
        QFETCH(bool, serviceInstall);
        QFETCH(bool, defaultMoves);
        Rig rig;
        const QString id = rig.fixture.add(selfHostedWith({DockerContainer::OpenVpn}));
        if (connected)
            rig.vpn.setConnectionState(Vpn::Connected);
        rig.installer.install = [&](bool &installed) {
            installed = newlyInstalled;
            QList<DockerContainer> containers{DockerContainer::OpenVpn, DockerContainer(container)};
            if (foundBesides)
                containers << DockerContainer::Socks5Proxy;
            const QJsonObject record = selfHostedWith(containers);
            rig.fixture.servers.editServer(id, record, getConfigType(record));
            return ErrorCode::NoError;
        };
        QSignalSpy finished(&rig.ui, &InstallUiController::installContainerFinished);
        rig.ui.setProcessedServerCredentials("203.0.113.9:2200", "typed", "typed");
        rig.ui.install(DockerContainer(container), 443, TransportProto::Tcp, id);

        QCOMPARE(rig.errors.count(), 0);
        QCOMPARE(finished.count(), 1);
        const QString message = finished.first().at(0).toString();
        QCOMPARE(message.contains("\nAlready installed containers were found on the server."), appended);
        QVERIFY(message.startsWith(ContainerProps::containerHumanNames().value(DockerContainer(container))));
        QCOMPARE(finished.first().at(1).toBool(), serviceInstall);
        QCOMPARE(rig.servers.getDefaultContainer(id),
                 defaultMoves ? DockerContainer(container) : DockerContainer::OpenVpn);
        // The stored server's own credentials are used, the typed ones go.
        QCOMPARE(rig.ui.processedServerCredentials(), ServerCredentials());
    }

    void storedServerOperations()
    {
        Rig rig;
        QJsonObject record = selfHostedWith({DockerContainer::OpenVpn});
        record.insert("description", "Home box");
        const QString id = rig.fixture.add(record);
        QSignalSpy rebooted(&rig.ui, &InstallUiController::rebootServerFinished);
        QSignalSpy emptied(&rig.ui, &InstallUiController::removeAllContainersFinished);
        QSignalSpy scanned(&rig.ui, &InstallUiController::scanServerFinished);
        QSignalSpy removed(&rig.ui, &InstallUiController::removeServerFinished);

        // Each refusal is reported, nothing finishes.
        rig.ui.rebootServer(id);
        rig.ui.removeAllContainers(id);
        rig.ui.scanServerForInstalledContainers(id);
        QCOMPARE(rig.errors.count(), 3);
        QCOMPARE(rebooted.count() + emptied.count() + scanned.count(), 0);
        // This build mounts no drive, and says so.
        rig.ui.mountSftpDrive(id, "22", "pw", "user");
        QCOMPARE(rig.errors.count(), 4);
        QCOMPARE(rig.lastError(), int(ErrorCode::NotSupportedOnThisPlatform));

        rig.installer.maintenanceAnswer = ErrorCode::NoError;
        rig.ui.rebootServer(id);
        rig.ui.removeAllContainers(id);
        QCOMPARE(rebooted.first().first().toString(), "Server 'Home box' was rebooted");
        QCOMPARE(emptied.first().first().toString(), "All containers from server 'Home box' have been removed");

        rig.installer.install = [&](bool &) {
            QJsonObject more = selfHostedWith({DockerContainer::OpenVpn, DockerContainer::Xray});
            more.insert("description", "Home box");
            rig.fixture.servers.editServer(id, more, getConfigType(more));
            return ErrorCode::NoError;
        };
        rig.ui.scanServerForInstalledContainers(id);
        rig.ui.scanServerForInstalledContainers(id);
        QCOMPARE(scanned.count(), 2);
        QCOMPARE(scanned.at(0).first().toBool(), true);
        QCOMPARE(scanned.at(1).first().toBool(), false);
        rig.ui.scanServerForInstalledContainers("unknown");
        QCOMPARE(rig.lastError(), int(ErrorCode::InternalError));

        rig.ui.removeServer(QString());
        QCOMPARE(removed.count(), 0);
        QCOMPARE(rig.servers.getServersCount(), 1);
        rig.ui.removeServer(id);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().first().toString(), "Server 'Home box' was removed");
        QCOMPARE(rig.servers.getServersCount(), 0);
    }

    void addEmptyServerFinishes()
    {
        Rig rig;
        QSignalSpy finished(&rig.ui, &InstallUiController::installServerFinished);
        rig.ui.addEmptyServer();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toString(), "Server added successfully");
    }

    void protocolDefaults()
    {
        Rig rig;
        const int openVpn = int(Proto::OpenVpn);
        QCOMPARE(rig.ui.defaultPort(openVpn), ProtocolProps::defaultPort(Proto::OpenVpn));
        QCOMPARE(rig.ui.defaultTransportProto(openVpn), int(ProtocolProps::defaultTransportProto(Proto::OpenVpn)));
        QCOMPARE(rig.ui.defaultPortChangeable(openVpn), ProtocolProps::defaultPortChangeable(Proto::OpenVpn));
        QCOMPARE(rig.ui.defaultTransportProtoChangeable(openVpn),
                 ProtocolProps::defaultTransportProtoChangeable(Proto::OpenVpn));
        QVERIFY(rig.ui.getPortForInstall(openVpn) > 0);
        QVERIFY(rig.ui.ipAddressRegExp().match("203.0.113.5").hasMatch());
    }
};

QTEST_MAIN(TestInstallUiController)
#include "tst_installuicontroller.moc"
