/*
 * Takes the window's install path from entered credentials to its messages, with the real
 * installer working on the lab's server. Signal spies and the stored server list show the outcome.
 * The steps of the one test build on each other: a fresh install, a refused repeat for the stored
 * host and port, and a repeat after the stored record is gone while the container is still there.
 */
#include <QSignalSpy>
#include <QTest>

#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/installuicontroller.h"
#include "common/core/containerprops.h"
#include "settingsfixture.h"
#include "support/containersetuplab.h"

using namespace corvel;
using namespace containersetuplab;

// The window's install controller over the real one in the server lab: the
// messages of a new and of an already installed container, and a stored
// host and port found again before anything is sent.
class TestInstallUiControllerLab : public ContainerSetupLabTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startLab(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void installThroughTheWindow()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        m_lab.reset();
        const DockerContainer socks = DockerContainer::Socks5Proxy;
        prepareContainer(socks);
        SettingsFixture settings;
        InstallController installer(&settings.servers, &settings.settings);
        installer.setPackageManagerWait(std::chrono::milliseconds(1), 30);
        ServersController servers(&settings.servers, &settings.settings);
        // Only the installer and the servers controller are real here; the other collaborators are
        // null, so the steps below must keep to paths that do not need them.
        InstallUiController ui(&installer, &servers, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // A spy records only what is emitted after it is made, so these come before the first
        // install.
        QSignalSpy finished(&ui, &InstallUiController::installServerFinished);
        QSignalSpy exists(&ui, &InstallUiController::serverAlreadyExists);
        QSignalSpy errors(&ui, &InstallUiController::installationErrorOccurred);
        const ServerCredentials credentials = m_lab.credentials();
        const QString hostAndPort = credentials.hostName + ":" + QString::number(credentials.port);
        const QString name = ContainerProps::containerHumanNames().value(socks);

        // install() takes no credentials, so they have to be set before it.
        ui.setProcessedServerCredentials(hostAndPort, credentials.userName, credentials.secretData);
        ui.install(socks, 1080, TransportProto::Tcp, QString());
        QCOMPARE(errors.count(), 0);
        QCOMPARE(finished.count(), 1);
        // takeFirst() also empties the spy, so the later counts of 0 and 1 cover only the installs
        // that follow.
        QCOMPARE(finished.takeFirst().first().toString(), name + " installed successfully. ");
        QCOMPARE(servers.getServersCount(), 1);
        QCOMPARE(servers.getDefaultServerId(), servers.getServerId(0));

        // The same host and port under another user is the stored server.
        const qsizetype before = m_lab.sshCommands().size();
        ui.setProcessedServerCredentials(hostAndPort, ServerLab::kRoot, credentials.secretData);
        ui.install(DockerContainer::Xray, 443, TransportProto::Tcp, QString());
        QCOMPARE(exists.count(), 1);
        QCOMPARE(exists.first().first().toInt(), 0);
        // An unchanged command count shows that the stored server was recognised before anything
        // went over SSH.
        QCOMPARE(m_lab.sshCommands().size(), before);
        QCOMPARE(finished.count(), 0);

        // Only the stored record goes; the container stays, which is why the same install now
        // reports it as already installed.
        servers.removeServer(servers.getServerId(0));
        ui.setProcessedServerCredentials(hostAndPort, credentials.userName, credentials.secretData);
        ui.install(socks, 1080, TransportProto::Tcp, QString());
        // This spy is never emptied, so zero here covers the three installs together.
        QCOMPARE(errors.count(), 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toString(), name + " is already installed on the server. ");
        QCOMPARE(servers.getServersCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestInstallUiControllerLab)
#include "tst_installuicontrollerlab.moc"
