#include <QTest>

#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/userscontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "serverrecords.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;

// What the installer and the client management refuse before any
// connection: nothing that would change a server or the list is stored.
class TestControllersBeforeConnecting : public QObject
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

    void cancelIsRecorded()
    {
        InstallController installer(m_servers.get(), m_appSettings.get());
        QVERIFY(!installer.isCancelRequested());
        installer.requestCancel();
        QVERIFY(installer.isCancelRequested());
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

QTEST_GUILESS_MAIN(TestControllersBeforeConnecting)
#include "tst_controllersbeforeconnecting.moc"
