#include <QTest>

#include <functional>

#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/userscontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "serverrecords.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;

namespace {
// One operation of the installer; answers its error code.
using Operation = std::function<ErrorCode(InstallController &)>;
} // namespace

Q_DECLARE_METATYPE(Operation)

// The installer's maintenance of installed containers and the client
// management answer as a client without them: nothing that would change a
// server or the list succeeds or is stored, and the validation before
// connecting answers from the stored record.
class TestServersStandIns : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;
    QString m_selfId;
    QString m_emptyId;

    QByteArray storedList() const
    {
        return m_settings->store()->value(SecureServersRepository::kServersListKey).toByteArray();
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        m_servers = std::make_unique<SecureServersRepository>(m_settings->store());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
        const QJsonObject self = records::selfHosted(records::openVpnContainer());
        m_selfId = m_servers->addServer("self", self, getConfigType(self));
        const QJsonObject empty = records::selfHosted();
        m_emptyId = m_servers->addServer("empty", empty, getConfigType(empty));
    }

    void cleanup()
    {
        m_appSettings.reset();
        m_servers.reset();
        m_settings.reset();
    }

    void installerRefusesEveryChange_data()
    {
        QTest::addColumn<Operation>("operation");
        const ServerCredentials credentials{"203.0.113.5", "root", "pw", 22};
        auto row = [](const char *tag, Operation operation) { QTest::newRow(tag) << operation; };
        row("mount drive", [=](InstallController &c) { return c.mountSftpDrive(credentials, "22", "pw", "root"); });
        row("diagnostics", [](InstallController &c) {
            MtProxyContainerDiagnostics diagnostics;
            return c.queryContainerDiagnostics("self", DockerContainer::MtProxy, 443, diagnostics);
        });
        row("status", [](InstallController &c) {
            int status = 1;
            const ErrorCode code = c.queryDockerContainerStatus("self", DockerContainer::OpenVpn, status);
            return status == 3 ? code : ErrorCode::NoError;
        });
        row("reboot", [](InstallController &c) { return c.rebootServer("self"); });
        row("remove all", [](InstallController &c) { return c.removeAllContainers("self"); });
        row("remove one", [](InstallController &c) { return c.removeContainer("self", DockerContainer::OpenVpn); });
        row("enable", [](InstallController &c) { return c.setContainerEnabled("self", DockerContainer::OpenVpn, true); });
        row("client configuration", [](InstallController &c) {
            return c.updateClientConfig("self", DockerContainer::OpenVpn, ContainerConfig());
        });
        row("server configuration", [](InstallController &c) {
            return c.updateServerConfig("self", DockerContainer::OpenVpn, ContainerConfig(), ContainerConfig());
        });
    }

    void installerRefusesEveryChange()
    {
        QFETCH(Operation, operation);
        const QByteArray before = storedList();
        InstallController installer(m_servers.get(), m_appSettings.get());
        QSignalSpy appended(&installer, &InstallController::clientAppendRequested);
        QSignalSpy revoked(&installer, &InstallController::clientRevocationRequested);

        QCOMPARE(operation(installer), ErrorCode::InternalError);
        installer.setStandInError(ErrorCode::ServerCheckFailed);
        QCOMPARE(operation(installer), ErrorCode::ServerCheckFailed);

        QCOMPARE(storedList(), before);
        QCOMPARE(appended.count() + revoked.count(), 0);
    }

    void installerStoresNothingAndFindsNoSecret()
    {
        const QByteArray before = storedList();
        InstallController installer(m_servers.get(), m_appSettings.get());
        installer.clearCachedProfile("self", DockerContainer::OpenVpn);
        QVERIFY(installer.fetchDockerContainerSecret("self", DockerContainer::MtProxy).isEmpty());
        QCOMPARE(storedList(), before);
        QCOMPARE(m_servers->serversCount(), 2);
    }

    void cancelIsRecorded()
    {
        InstallController installer(m_servers.get(), m_appSettings.get());
        QVERIFY(!installer.isCancelRequested());
        installer.requestCancel();
        QVERIFY(installer.isCancelRequested());
    }

    void validationAnswersLater_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<int>("scripted"); // -1: not scripted
        QTest::addColumn<bool>("valid");
        QTest::newRow("with a container") << "self" << -1 << true;
        QTest::newRow("without containers") << "empty" << -1 << false;
        QTest::newRow("unknown id") << "nope" << -1 << false;
        QTest::newRow("scripted false") << "self" << 0 << false;
        QTest::newRow("scripted true") << "nope" << 1 << true;
    }

    void validationAnswersLater()
    {
        QFETCH(QString, serverId);
        QFETCH(int, scripted);
        QFETCH(bool, valid);
        InstallController installer(m_servers.get(), m_appSettings.get());
        if (scripted >= 0)
            installer.setStandInValidation(scripted == 1);
        QSignalSpy validated(&installer, &InstallController::configValidated);

        installer.validateConfig(serverId);
        QCOMPARE(validated.count(), 0); // queued: the caller finishes first
        QVERIFY(validated.wait());
        QCOMPARE(validated.count(), 1);
        QCOMPARE(validated.first().first().toBool(), valid);
    }

    // What the users controller refuses before it opens a connection: a
    // row its table (empty until a listing) does not hold, a server it has
    // no usable record for. Nothing is sent or stored; only the row
    // revocation, which the window waits on, reports its refusal.
    void clientManagementRefusesWithoutConnecting()
    {
        const QByteArray before = storedList();
        UsersController users(m_servers.get());
        QSignalSpy finished(&users, &UsersController::revokeFinished);
        QSignalSpy renamed(&users, &UsersController::clientRenamed);
        QSignalSpy listed(&users, &UsersController::clientsUpdated);
        QSignalSpy added(&users, &UsersController::clientAdded);

        QCOMPARE(users.renameClient("self", 0, "Laptop", DockerContainer::OpenVpn, false), ErrorCode::InternalError);
        QCOMPARE(users.renameClient("self", -1, "Laptop", DockerContainer::OpenVpn), ErrorCode::InternalError);
        QCOMPARE(users.revokeClient("self", 0, DockerContainer::OpenVpn), ErrorCode::InternalError);
        QCOMPARE(users.revokeClient("unknown", ContainerConfig(), DockerContainer::OpenVpn), ErrorCode::InternalError);
        QCOMPARE(users.appendClient("unknown", "client-2", "Phone", DockerContainer::OpenVpn), ErrorCode::InternalError);
        QCOMPARE(users.updateClients("unknown", DockerContainer::OpenVpn), ErrorCode::InternalError);

        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<ErrorCode>(), ErrorCode::InternalError);
        QCOMPARE(listed.count(), 1);
        QCOMPARE(renamed.count() + added.count(), 0);
        QCOMPARE(storedList(), before);
    }
};

QTEST_GUILESS_MAIN(TestServersStandIns)
#include "tst_serverstandins.moc"
