/*
 * Runs the install UI controller against a scripted backend and compares the signals it emits,
 * written down as short strings, with expected lists. A test builds its own rig: one stored server
 * whose containers are held both in the settings and in the backend, plus the models the
 * controller fills and reads. It then calls the controller and, where work goes to the pool, spins
 * the event loop until the answers are in and the watchers are gone. After that it looks at the
 * recorded strings, at the threads the backend was called on, and at the stored record. Where a
 * test needs work held in flight, a semaphore in the backend blocks it until the test releases
 * permits.
 */
#include <QFutureWatcherBase>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include "client/connection/connectioncontroller.h"
#include "client/connection/vpnconnection.h"
#include "client/models/cwgconfigmodel.h"
#include "client/models/ikev2configmodel.h"
#include "client/models/mtproxyconfigmodel.h"
#include "client/models/openvpnconfigmodel.h"
#include "client/models/protocolsmodel.h"
#include "client/models/sftpconfigmodel.h"
#include "client/models/socks5proxyconfigmodel.h"
#include "client/models/telemtconfigmodel.h"
#include "client/models/torconfigmodel.h"
#include "client/models/tproxyconfigmodel.h"
#include "client/models/wireguardconfigmodel.h"
#include "client/models/xrayconfigmodel.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/installuicontroller.h"
#include "common/core/containerprops.h"
#include "serverrecords.h"
#include "settingsfixture.h"
#include "tests/client/ui/support/scriptedoperations.h"

using namespace corvel;

using Operation = std::function<void(InstallUiController &, const QString &)>;
// Lets a std::function travel through a QTest data column and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Operation)

namespace {

// What the controller emitted, in order, each checked for the thread it came on.
struct Outcomes
{
    // One formatted string for each signal, in the order the handlers ran. Tests compare the whole
    // list, so an extra, missing or swapped signal fails them.
    QStringList seen;
    // Sticky: once set it stays set for the life of the object.
    bool offThread = false;

    // The handlers keep a plain pointer to this object, so it must neither move nor be destroyed
    // while the controller can still emit.
    void watch(InstallUiController &ui)
    {
        const auto note = [this](const QString &what) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offThread = true;
            seen << what;
        };
        QObject::connect(&ui, &InstallUiController::serverIsBusy, &ui,
                         [note](bool busy) { note(busy ? "busy" : "idle"); });
        QObject::connect(&ui, &InstallUiController::installationErrorOccurred, &ui,
                         [note](ErrorCode code) { note(QStringLiteral("error %1").arg(int(code))); });
        QObject::connect(&ui, &InstallUiController::updateContainerFinished, &ui,
                         [note](const QString &message, bool closePage) {
                             // The flag prints as 1 or 0, so closing the page after a successful
                             // update gives "updated: Settings updated successfully 1".
                             note(QStringLiteral("updated: %1 %2").arg(message).arg(closePage));
                         });
        QObject::connect(&ui, &InstallUiController::removeContainerFinished, &ui,
                         [note](const QString &message) { note("removed: " + message); });
        QObject::connect(&ui, &InstallUiController::setContainerEnabledFinished, &ui,
                         [note](bool enabled) { note(QStringLiteral("enabled %1").arg(enabled)); });
        QObject::connect(&ui, &InstallUiController::containerStatusRefreshed, &ui, [note](int status, int code) {
            note(QStringLiteral("status %1 %2").arg(status).arg(code));
        });
        QObject::connect(&ui, &InstallUiController::containerDiagnosticsRefreshed, &ui,
                         [note](bool port, bool upstream, int clients, const QString &refresh, const QString &stats) {
                             // The brackets keep empty strings visible: a failed refresh reads
                             // "diagnostics 0 0 -1 [] []". The two strings are filled in by one
                             // call, so a percent sign in the first cannot be taken for the place
                             // of the second.
                             note(QStringLiteral("diagnostics %1 %2 %3 [%4] [%5]")
                                      .arg(port)
                                      .arg(upstream)
                                      .arg(clients)
                                      .arg(refresh, stats));
                         });
        QObject::connect(&ui, &InstallUiController::containerSecretFetched, &ui,
                         [note](const QString &secret) { note("secret " + secret); });
        QObject::connect(&ui, &InstallUiController::cachedProfileCleared, &ui,
                         [note](const QString &message) { note("cleared: " + message); });
    }
};

// Goes through the config's own serialisation, so the stored records have the layout the program
// itself writes.
QJsonObject stored(const ContainerConfig &config)
{
    return config.toJson();
}

// One stored container of every kind the operations handle.
QList<QJsonObject> storedContainers()
{
    // Values are set where a test depends on them. The client part here is what
    // clearCachedProfile() needs to find before it clears it, and the ports and names make a
    // loaded model differ from an untouched one.
    OpenVpnProtocolConfig openVpn;
    openVpn.serverConfig.port = QStringLiteral("1194");
    openVpn.clientConfig = OpenVpnClientConfig{QStringLiteral("client\nremote 203.0.113.5\n"), "c1", false};
    CwgProtocolConfig cwg;
    cwg.serverConfig.port = QStringLiteral("51820");
    cwg.serverConfig.jc = QStringLiteral("4");
    // Creates the optional client part before it is filled. Its MTU stays unset on purpose:
    // updateClientConfig() expects an empty MTU after a failed update.
    cwg.clientConfig.emplace();
    cwg.clientConfig->nativeConfig = QStringLiteral("[Interface]\n");
    XrayProtocolConfig xray;
    MtProxyProtocolConfig mtProxy;
    mtProxy.port = QStringLiteral("8443");
    TelemtProtocolConfig telemt;
    TProxyProtocolConfig tproxy;
    tproxy.hostname = QStringLiteral("p.example");
    SftpProtocolConfig sftp;
    sftp.port = QStringLiteral("2222");
    sftp.userName = QStringLiteral("files");
    // Xray and SSXray share one protocol config and differ in the container type alone, which is
    // enough to test both.
    return {stored({DockerContainer::OpenVpn, openVpn}),  stored({DockerContainer::Cwg, cwg}),
            stored({DockerContainer::Xray, xray}),        stored({DockerContainer::SSXray, xray}),
            stored({DockerContainer::MtProxy, mtProxy}),  stored({DockerContainer::Telemt, telemt}),
            stored({DockerContainer::TProxy, tproxy}),    stored({DockerContainer::Sftp, sftp}),
            stored({DockerContainer::Ipsec, Ikev2ProtocolConfig()}),
            stored({DockerContainer::TorWebSite, TorProtocolConfig{"abc.onion"}})};
}

} // namespace

// The install UI controller's operations on one container of a stored
// server: which run on the pool and behind the busy indicator, what they
// report and in which order, that every answer arrives on the GUI thread and
// no watcher is left, and that the settings move between the stored record
// and the models unchanged.
class TestContainerOperations : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // Member order matters: the controllers below take pointers to the fixture, so it must be
        // built before them and destroyed after them.
        SettingsFixture fixture;
        VpnConnection vpn{&fixture.servers, &fixture.settings};
        ServersController servers{&fixture.servers, &fixture.settings};
        ConnectionController connection{&fixture.servers, &fixture.settings, &vpn};
        ProtocolsModel protocols;
        CwgConfigModel cwg;
        WireGuardConfigModel wireGuard;
        OpenVpnConfigModel openVpn;
        XrayConfigModel xray;
        TorConfigModel tor;
        Ikev2ConfigModel ikev2;
        SftpConfigModel sftp;
        Socks5ProxyConfigModel socks5;
        MtProxyConfigModel mtProxy;
        TelemtConfigModel telemt;
        TProxyConfigModel tproxy;
        QString serverId;
        // The controller is given a raw pointer to this object, so ownership stays here and the
        // destructor has to end the controller first.
        std::unique_ptr<ScriptedOperations> operations;
        std::unique_ptr<InstallUiController> ui;
        // Declared after the controller, so by default it would be destroyed before it. The
        // destructor resets the controller explicitly, which keeps the handlers from reaching a
        // dead object.
        Outcomes outcomes;

        Rig()
        {
            // The server has to be stored first, because its id is needed to build the scripted
            // operations.
            QJsonObject record = records::selfHosted();
            QJsonArray list;
            for (const QJsonObject &container : storedContainers())
                list.append(container);
            record.insert("containers", list);
            serverId = fixture.add(record);
            operations = std::make_unique<ScriptedOperations>(fixture.servers, fixture.settings, serverId);
            // The backend gets the same containers as the stored record, so both sides start from
            // equal data. A test that replaces one has to replace the other, as
            // brokenStoredConfigurations() does.
            operations->containers = storedContainers();
            ui = std::make_unique<InstallUiController>(operations.get(), &servers, nullptr, &protocols, nullptr, &cwg,
                                                       &wireGuard, &openVpn, &xray, &tor, &ikev2, &sftp, &socks5,
                                                       &mtProxy, &telemt, &tproxy, &connection);
            // Connected last, once the controller is complete; anything a test triggers afterwards
            // is recorded.
            outcomes.watch(*ui);
        }

        ~Rig()
        {
            // A failed check returns from a test at once, perhaps with workers still blocked on
            // the gate. The permits, far more than any test starts calls, let them run on so that
            // teardown does not wait for them in vain.
            if (operations->gate)
                operations->gate->release(1000);
            // The controller goes before the operations it points to, and while the outcomes its
            // handlers write to still exist.
            ui.reset();
            operations.reset();
        }

        // Watchers are found as children of the controller, so an empty result means that those it
        // owned have been deleted, not merely that they have finished.
        bool watchersGone() const { return ui->findChildren<QFutureWatcherBase *>().isEmpty(); }
        // Waits until the pool work has answered and its watchers are gone.
        bool settled(qsizetype outcomes_)
        {
            // Spins the event loop, without which answers from the pool could not be delivered,
            // and gives up with false after ten seconds. The count is a lower bound over the whole
            // life of the rig, so callers compare the list itself afterwards. For work done
            // directly in the call the condition can hold at once.
            return QTest::qWaitFor([&] { return outcomes.seen.size() >= outcomes_ && watchersGone(); }, 10000);
        }
        // Holds one entry for each call that reached the backend, so its size also tells how many
        // calls there were. The pointers serve for comparison only.
        QList<QThread *> threads() const
        {
            QList<QThread *> seen;
            for (const ScriptedCalls::Call &call : operations->calls())
                seen << call.thread;
            return seen;
        }
        // Reads the stored record through the servers controller instead of a UI model, so a test
        // sees what was saved and not what is on display.
        ContainerConfig storedConfig(DockerContainer container) const
        {
            return servers.getContainerConfig(serverId, container);
        }
    };

private slots:
    // Containers and protocols are plain integers here because the controller takes them so; that
    // is how values such as 99 and -1, which name no enumerator, can reach it.
    void unsupported_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<int>("protocol");
        QTest::newRow("DNS protocol") << int(DockerContainer::Dns) << int(Proto::Dns);
        QTest::newRow("unknown protocol") << int(DockerContainer::OpenVpn) << int(Proto::Unknown);
        QTest::newRow("protocol outside the enumeration") << int(DockerContainer::OpenVpn) << 99;
        QTest::newRow("container outside the enumeration") << 99 << int(Proto::OpenVpn);
        QTest::newRow("no container") << int(DockerContainer::None) << int(Proto::OpenVpn);
        QTest::newRow("negative container") << -1 << int(Proto::OpenVpn);
    }

    void unsupported()
    {
        QFETCH(int, container);
        QFETCH(int, protocol);
        Rig rig;
        // Counts resets of the protocols model, so a rejected request that still reloaded it would
        // be noticed.
        QSignalSpy resets(&rig.protocols, &QAbstractItemModel::modelReset);
        rig.ui->updateServerConfig(rig.serverId, container, protocol);
        rig.ui->updateClientConfig(rig.serverId, container, protocol, false);
        rig.ui->openServerSettings(rig.serverId, container, protocol);
        // Containers outside the enumeration take no other operation either.
        if (!ContainerProps::allContainers().contains(DockerContainer(container))
            || container == int(DockerContainer::None)) {
            // Limited to invalid containers, because these calls take no protocol. In the row with
            // OpenVPN and protocol 99, removing the container would be a valid request and would
            // really run.
            rig.ui->removeContainer(rig.serverId, container);
            rig.ui->clearCachedProfile(rig.serverId, container);
            rig.ui->updateProtocols(rig.serverId, container);
        }
        // Nothing was started that could answer later.
        QCOMPARE(rig.ui->pendingPoolWork(), 0);
        // Together with the pending count this covers late answers without waiting for them: no
        // work and no watcher means nothing can arrive after the checks.
        QVERIFY(rig.watchersGone());
        QVERIFY(rig.operations->calls().isEmpty());
        QCOMPARE(rig.outcomes.seen, QStringList());
        QCOMPARE(resets.count(), 0);
    }

    // The rows fall into three groups. MTProxy, Telemt and TProxy run on the pool between "busy"
    // and "idle"; Xray and SSXray run on the pool without the indicator; the others run inside the
    // call itself.
    void updateServerConfig_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<Proto>("protocol");
        QTest::addColumn<bool>("onPool");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("outcomes");

        const QString updated = QStringLiteral("updated: Settings updated successfully 1");
        // The indicator goes off before the result is announced, so "idle" comes ahead of the
        // message, and the failing rows keep that order too.
        const QStringList busyDone{"busy", "idle", updated};
        QTest::newRow("MTProxy") << DockerContainer::MtProxy << Proto::MtProxy << true << 0 << busyDone;
        QTest::newRow("Telemt") << DockerContainer::Telemt << Proto::Telemt << true << 0 << busyDone;
        QTest::newRow("TProxy") << DockerContainer::TProxy << Proto::TProxy << true << 0 << busyDone;
        // On failure the error takes the place of the message and its number passes through
        // unchanged: the scripted answer 302 becomes "error 302".
        QTest::newRow("MTProxy fails") << DockerContainer::MtProxy << Proto::MtProxy << true << 302
                                       << QStringList{"busy", "idle", "error 302"};
        QTest::newRow("Xray") << DockerContainer::Xray << Proto::Xray << true << 0 << QStringList{updated};
        QTest::newRow("SSXray") << DockerContainer::SSXray << Proto::SSXray << true << 0 << QStringList{updated};
        QTest::newRow("Xray fails") << DockerContainer::Xray << Proto::Xray << true << 302
                                    << QStringList{"error 302"};
        QTest::newRow("OpenVPN") << DockerContainer::OpenVpn << Proto::OpenVpn << false << 0 << QStringList{updated};
        QTest::newRow("CorvelWG") << DockerContainer::Cwg << Proto::Cwg << false << 0 << QStringList{updated};
        QTest::newRow("SFTP") << DockerContainer::Sftp << Proto::Sftp << false << 0 << QStringList{updated};
        QTest::newRow("Tor") << DockerContainer::TorWebSite << Proto::TorWebSite << false << 0
                             << QStringList{updated};
        QTest::newRow("IKEv2 fails") << DockerContainer::Ipsec << Proto::Ikev2 << false << 104
                                     << QStringList{"error 104"};
    }

    void updateServerConfig()
    {
        QFETCH(DockerContainer, container);
        QFETCH(Proto, protocol);
        QFETCH(bool, onPool);
        QFETCH(int, answer);
        QFETCH(QStringList, outcomes);
        Rig rig;
        // Decides what the backend returns, so it has to be set before the operation starts.
        rig.operations->answer = ErrorCode(answer);
        // Taken before the update, as it serves twice: as the old config the backend must receive,
        // and as the state that must survive a failure.
        const ContainerConfig before = rig.storedConfig(container);
        // Fills the protocol's model from the stored record. The update builds its new config from
        // that model, so without this step it would send whatever the model held before.
        rig.ui->openServerSettings(rig.serverId, int(container), int(protocol));

        rig.ui->updateServerConfig(rig.serverId, int(container), int(protocol));
        QVERIFY(rig.settled(outcomes.size()));
        QCOMPARE(rig.outcomes.seen, outcomes);
        QVERIFY(!rig.outcomes.offThread);
        // Exactly one backend call, whether it succeeds or fails. The next check ties its thread
        // to the row: for MTProxy it must differ from the test's thread, for SFTP it must be the
        // same.
        QCOMPARE(rig.threads().size(), 1);
        QCOMPARE(rig.threads().first() != QThread::currentThread(), onPool);
        QCOMPARE(*rig.operations->oldConfig, before);
        QCOMPARE(rig.operations->newConfig->container, container);

        const ContainerConfig after = rig.storedConfig(container);
        if (answer == 0) {
            // Compared as JSON, so what was sent to the backend and what was saved must agree in
            // every key that is written.
            QCOMPARE(after.toJson(), rig.operations->newConfig->toJson());
            // A successful update also refreshes the protocols model, which then has one row, for
            // the container's default protocol.
            QCOMPARE(rig.protocols.rowCount(), 1);
            QCOMPARE(rig.protocols.data(rig.protocols.index(0), ProtocolsModel::ProtocolIndexRole).toInt(),
                     int(ContainerProps::defaultProtocol(container)));
        } else {
            // After a failure the old config is still stored. The protocols model stays empty,
            // which also shows that opening the settings does not fill it.
            QCOMPARE(after, before);
            QCOMPARE(rig.protocols.rowCount(), 0);
        }
    }

    void editedFieldsReachTheirKeys()
    {
        Rig rig;
        rig.ui->openServerSettings(rig.serverId, int(DockerContainer::OpenVpn), int(Proto::OpenVpn));
        // Edits the model the way the settings page would; nothing is stored until the update
        // below.
        QVERIFY(rig.openVpn.setData(rig.openVpn.index(0), "1195", OpenVpnConfigModel::PortRole));
        // Passing false asks to keep the page open, hence the 0 at the end of the expected
        // message. OpenVPN updates run inside the call, so the result can be checked without
        // waiting.
        rig.ui->updateServerConfig(rig.serverId, int(DockerContainer::OpenVpn), int(Proto::OpenVpn), false);
        QCOMPARE(rig.outcomes.seen, QStringList{"updated: Settings updated successfully 0"});
        const ContainerConfig openVpn = rig.storedConfig(DockerContainer::OpenVpn);
        QCOMPARE(openVpn.getOpenVpnProtocolConfig()->serverConfig.port, "1195");
        // The server changed: the old client profile no longer fits.
        QVERIFY(!openVpn.protocolConfig.hasClientConfig());
        // The model goes on showing the edited port after the save, so a page left open does not
        // fall back to 1194.
        QCOMPARE(rig.openVpn.data(rig.openVpn.index(0), OpenVpnConfigModel::PortRole).toString(), "1195");

        rig.ui->openServerSettings(rig.serverId, int(DockerContainer::TProxy), int(Proto::TProxy));
        rig.tproxy.setHostname("new.example");
        rig.tproxy.setWorkers("4");
        rig.ui->updateServerConfig(rig.serverId, int(DockerContainer::TProxy), int(Proto::TProxy));
        // Counts from the start of the test: one message from the OpenVPN update, then "busy",
        // "idle" and the message for TProxy, four in all.
        QVERIFY(rig.settled(4));
        // Kept in a named variable so that the config outlives the pointer taken from it on the
        // next line.
        const ContainerConfig storedTProxy = rig.storedConfig(DockerContainer::TProxy);
        const TProxyProtocolConfig *tproxy = storedTProxy.getTProxyProtocolConfig();
        QVERIFY(tproxy);
        QCOMPARE(tproxy->hostname, "new.example");
        QCOMPARE(tproxy->workers, "4");
    }

    void updateClientConfig_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("outcomes");
        QTest::newRow("stored") << 0 << QStringList{"updated: Settings updated successfully 1"};
        QTest::newRow("not supported") << int(ErrorCode::NotSupportedOnThisPlatform) << QStringList{"error 104"};
    }

    void updateClientConfig()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, outcomes);
        Rig rig;
        rig.operations->answer = ErrorCode(answer);
        rig.ui->openClientSettings(rig.serverId, int(DockerContainer::Cwg), int(Proto::Cwg));
        // Changes a field of the client part alone, which the stored container lacks so far.
        QVERIFY(rig.cwg.setData(rig.cwg.index(0), "1280", CwgConfigModel::ClientMtuRole));
        rig.ui->updateClientConfig(rig.serverId, int(DockerContainer::Cwg), int(Proto::Cwg));
        QCOMPARE(rig.outcomes.seen, outcomes);
        // One comparison checks two things: a single backend call was made, and it ran on the
        // calling thread. This is why no waiting is needed before the outcomes are read.
        QCOMPARE(rig.threads(), QList<QThread *>{QThread::currentThread()});
        const ContainerConfig storedCwg = rig.storedConfig(DockerContainer::Cwg);
        const CwgProtocolConfig *cwg = storedCwg.getCwgProtocolConfig();
        QVERIFY(cwg && cwg->clientConfig);
        // The edited MTU is saved on success. On failure the stored value is still the empty one
        // from storedContainers(), though the model already holds 1280.
        QCOMPARE(cwg->clientConfig->mtu, answer == 0 ? QStringLiteral("1280") : QString());
    }

    void removeContainer_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<bool>("onPool");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("outcomes");
        // The container's display name is looked up instead of written out, so renaming it does
        // not break the test, while the wording around it is fixed.
        const QString xrayRemoved =
            QStringLiteral("removed: %1 has been removed from the server 'Mine'")
                .arg(ContainerProps::containerHumanNames().value(DockerContainer::Xray));
        // Removing Xray shows the busy indicator, although updating it does not. OpenVPN and SFTP
        // are removed inside the call and without the indicator.
        QTest::newRow("Xray") << DockerContainer::Xray << true << 0 << QStringList{"busy", "idle", xrayRemoved};
        QTest::newRow("Xray fails") << DockerContainer::Xray << true << 302
                                    << QStringList{"busy", "idle", "error 302"};
        QTest::newRow("SSXray") << DockerContainer::SSXray << true << 302
                                << QStringList{"busy", "idle", "error 302"};
        QTest::newRow("OpenVPN") << DockerContainer::OpenVpn << false << 0
                                 << QStringList{QStringLiteral("removed: %1 has been removed from the server 'Mine'")
                                                    .arg(ContainerProps::containerHumanNames().value(
                                                        DockerContainer::OpenVpn))};
        QTest::newRow("SFTP fails") << DockerContainer::Sftp << false << 302 << QStringList{"error 302"};
    }

    void removeContainer()
    {
        QFETCH(DockerContainer, container);
        QFETCH(bool, onPool);
        QFETCH(int, answer);
        QFETCH(QStringList, outcomes);
        Rig rig;
        rig.operations->answer = ErrorCode(answer);
        rig.ui->removeContainer(rig.serverId, int(container));
        // Waits for as many signals as the row lists; rows that run inside the call have them
        // already.
        QVERIFY(rig.settled(outcomes.size()));
        QCOMPARE(rig.outcomes.seen, outcomes);
        QVERIFY(!rig.outcomes.offThread);
        QCOMPARE(rig.threads().size(), 1);
        QCOMPARE(rig.threads().first() != QThread::currentThread(), onPool);
    }

    void proxyOperations_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("outcomes");
        using Op = Operation;
        // Captured by value below, because the operations are kept in the test table and run after
        // this function has returned.
        const int mtProxy = int(DockerContainer::MtProxy);
        // Typed as Op and not auto: the data table checks a value's type against its column, and a
        // bare lambda would not match. It passes false, so success reads "enabled 0".
        const Op enable = [mtProxy](InstallUiController &ui, const QString &id) {
            ui.setContainerEnabled(id, mtProxy, false);
        };
        const Op status = [](InstallUiController &ui, const QString &id) {
            ui.refreshContainerStatus(id, int(DockerContainer::TProxy));
        };
        const Op diagnostics = [](InstallUiController &ui, const QString &id) {
            ui.refreshContainerDiagnostics(id, int(DockerContainer::Telemt), 443);
        };
        const Op secret = [mtProxy](InstallUiController &ui, const QString &id) { ui.fetchContainerSecret(id, mtProxy); };
        QTest::newRow("disable") << enable << 0 << QStringList{"busy", "idle", "enabled 0"};
        // A failed switch is reported as an installation error. The two refreshes below report
        // failure through their own signals instead.
        QTest::newRow("disable fails") << enable << 302 << QStringList{"busy", "idle", "error 302"};
        QTest::newRow("status") << status << 0 << QStringList{"status 1 0"};
        // The failure stays within the status signal: state 3, with the error code 302 in second
        // place, where success has 0.
        QTest::newRow("status fails") << status << 302 << QStringList{"status 3 302"};
        QTest::newRow("diagnostics")
            << diagnostics << 0
            << QStringList{"diagnostics 1 1 4 [2024-01-01 10:00] [http://127.0.0.1:2398/stats]"};
        // Failed diagnostics carry no error code. They are told by the client count of -1 and by
        // the empty strings.
        QTest::newRow("diagnostics fail") << diagnostics << 302 << QStringList{"diagnostics 0 0 -1 [] []"};
        QTest::newRow("secret") << secret << 0 << QStringList{"secret ee00112233445566778899aabbccddeeff"};
    }

    void proxyOperations()
    {
        QFETCH(Operation, operation);
        QFETCH(int, answer);
        QFETCH(QStringList, outcomes);
        Rig rig;
        rig.operations->answer = ErrorCode(answer);
        operation(*rig.ui, rig.serverId);
        QVERIFY(rig.settled(outcomes.size()));
        QCOMPARE(rig.outcomes.seen, outcomes);
        QVERIFY(!rig.outcomes.offThread);
        QCOMPARE(rig.threads().size(), 1);
        // All four proxy operations leave the calling thread, with or without the busy indicator,
        // so the rows need no column for it.
        QVERIFY(rig.threads().first() != QThread::currentThread());
    }

    // These containers are valid, yet each operation serves only some of them. TProxy, for one,
    // has a status but no diagnostics here. Such a request must be dropped without a signal, not
    // answered with an error.
    void outsideTheirSets()
    {
        Rig rig;
        const int sftp = int(DockerContainer::Sftp);
        rig.ui->setContainerEnabled(rig.serverId, sftp, true);
        rig.ui->refreshContainerStatus(rig.serverId, sftp);
        rig.ui->fetchContainerSecret(rig.serverId, sftp);
        rig.ui->refreshContainerDiagnostics(rig.serverId, int(DockerContainer::TProxy), 443);
        rig.ui->refreshContainerDiagnostics(rig.serverId, 99, 443);
        rig.ui->clearCachedProfile(rig.serverId, sftp);
        rig.ui->clearCachedProfile(rig.serverId, int(DockerContainer::TProxy));
        // Read right after the calls, with no event loop in between, so work that had been started
        // would still be counted.
        QCOMPARE(rig.ui->pendingPoolWork(), 0);
        QVERIFY(rig.watchersGone());
        QVERIFY(rig.operations->calls().isEmpty());
        QCOMPARE(rig.outcomes.seen, QStringList());
    }

    void clearCachedProfile()
    {
        Rig rig;
        // Makes sure there is a profile to clear; otherwise the same check with the opposite
        // result below would prove nothing.
        QVERIFY(rig.storedConfig(DockerContainer::OpenVpn).protocolConfig.hasClientConfig());
        rig.ui->clearCachedProfile(rig.serverId, int(DockerContainer::OpenVpn));
        QCOMPARE(rig.outcomes.seen,
                 QStringList{QStringLiteral("cleared: %1 cached profile cleared")
                                 .arg(ContainerProps::containerHumanNames().value(DockerContainer::OpenVpn))});
        QVERIFY(!rig.storedConfig(DockerContainer::OpenVpn).protocolConfig.hasClientConfig());
        // Clearing also loads the container into the protocols model, whose row must already
        // report that the client config is gone.
        QCOMPARE(rig.protocols.rowCount(), 1);
        QVERIFY(!rig.protocols.data(rig.protocols.index(0), ProtocolsModel::IsClientProtocolExistsRole).toBool());
    }

    void serverAndClientSettingsLoadAlike_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("CorvelWG") << DockerContainer::Cwg;
        QTest::newRow("OpenVPN") << DockerContainer::OpenVpn;
        QTest::newRow("SFTP") << DockerContainer::Sftp;
        QTest::newRow("TProxy") << DockerContainer::TProxy;
        QTest::newRow("Tor") << DockerContainer::TorWebSite;
    }

    void serverAndClientSettingsLoadAlike()
    {
        QFETCH(DockerContainer, container);
        const int protocol = int(ContainerProps::defaultProtocol(container));
        Rig rig;
        // Reads the model that belongs to the row's container. Tor is the default branch, so a new
        // row needs its own case here or it would compare the Tor model.
        const auto loaded = [&] {
            switch (container) {
            case DockerContainer::Cwg: return rig.cwg.getProtocolConfig().toJson();
            case DockerContainer::OpenVpn: return rig.openVpn.getProtocolConfig().toJson();
            case DockerContainer::Sftp: return rig.sftp.getProtocolConfig().toJson();
            case DockerContainer::TProxy: return rig.tproxy.getProtocolConfig().toJson();
            default: return rig.tor.getProtocolConfig().toJson();
            }
        };
        // The state before anything is loaded. It must differ from the loaded one, which is why
        // the stored containers carry values such as the SFTP port 2222.
        const QJsonObject empty = loaded();
        rig.ui->openServerSettings(rig.serverId, int(container), protocol);
        const QJsonObject fromServerSettings = loaded();
        QVERIFY(fromServerSettings != empty);
        rig.ui->updateProtocols(rig.serverId, int(DockerContainer::Sftp)); // something else in between
        rig.ui->openClientSettings(rig.serverId, int(container), protocol);
        QCOMPARE(loaded(), fromServerSettings);
    }

    void brokenStoredConfigurations()
    {
        Rig rig;
        // Wrong JSON types and missing groups in the stored containers.
        rig.operations->containers = {QJsonObject{{"container", "corvel-openvpn"}, {"openvpn", 5}},
                                      QJsonObject{{"container", "corvel-cwg"}, {"cwg", "text"}},
                                      QJsonObject{{"container", "corvel-tproxy"}, {"tproxy", QJsonArray{1, 2}}},
                                      QJsonObject{{"container", 7}}};
        QJsonObject record = records::selfHosted();
        // The stored record gets the same four broken containers as the backend, so neither side
        // holds a readable copy to fall back on.
        record.insert("containers", QJsonArray{rig.operations->containers[0], rig.operations->containers[1],
                                               rig.operations->containers[2], rig.operations->containers[3]});
        QVERIFY(rig.fixture.servers.editServer(rig.serverId, record, ServerConfigType::SelfHosted));
        for (const DockerContainer container :
             {DockerContainer::OpenVpn, DockerContainer::Cwg, DockerContainer::TProxy, DockerContainer::Sftp}) {
            // SFTP is in the loop though no container names it, which covers a container missing
            // from the record as well as the malformed ones.
            const int protocol = int(ContainerProps::defaultProtocol(container));
            rig.ui->openServerSettings(rig.serverId, int(container), protocol);
            rig.ui->updateProtocols(rig.serverId, int(container));
            rig.ui->updateServerConfig(rig.serverId, int(container), protocol, false);
        }
        // An unknown server id has to be survived too, and it adds no outcome to the count below.
        rig.ui->openServerSettings("no such server", int(DockerContainer::OpenVpn), int(Proto::OpenVpn));
        // Six come from the updates in the loop: one each for OpenVPN, CorvelWG and SFTP, and
        // three for TProxy, whose result follows "busy" and "idle".
        QVERIFY(rig.settled(6));
        QVERIFY(!rig.outcomes.offThread);
        // The stored OpenVPN group is just the number 5, so this port cannot have been read from
        // it; the model still has to offer a usable value.
        QCOMPARE(rig.openVpn.data(rig.openVpn.index(0), OpenVpnConfigModel::PortRole).toString(), "1194");
    }

    void severalAtOnce()
    {
        Rig rig;
        // Set before any operation starts, so that none can slip through and finish before the
        // watchers are counted.
        rig.operations->gate = std::make_unique<QSemaphore>();
        rig.ui->refreshContainerStatus(rig.serverId, int(DockerContainer::MtProxy));
        rig.ui->fetchContainerSecret(rig.serverId, int(DockerContainer::Telemt));
        rig.ui->updateServerConfig(rig.serverId, int(DockerContainer::Xray), int(Proto::Xray));
        // Asks for one call only, because how many of the three run at the same time depends on
        // the threads the pool has free.
        QVERIFY(QTest::qWaitFor([&] { return rig.operations->entered >= 1; }, 10000));
        // All three watchers exist as soon as the calls return, even for work still queued, and
        // none can be gone while the gate is shut.
        QCOMPARE(rig.ui->findChildren<QFutureWatcherBase *>().size(), 3);
        rig.operations->gate->release(3);
        QVERIFY(rig.settled(3));
        // None of these three uses the busy indicator, so each adds exactly one signal. Their
        // order is left open, since the work may finish in any order.
        QCOMPARE(rig.outcomes.seen.size(), 3);
        QVERIFY(!rig.outcomes.offThread);
    }

    void quitWhileWorkRuns()
    {
        Rig rig;
        rig.operations->gate = std::make_unique<QSemaphore>();
        rig.ui->updateServerConfig(rig.serverId, int(DockerContainer::MtProxy), int(Proto::MtProxy));
        rig.ui->removeContainer(rig.serverId, int(DockerContainer::Xray));
        // Both calls must be inside the backend at once, so the wait below really meets running
        // work. The pool therefore has to offer two threads here.
        QVERIFY(QTest::qWaitFor([&] { return rig.operations->entered >= 2; }, 10000));
        // Let go from elsewhere while the owner waits: its wait must outlast
        // the work.
        ScriptedOperations *operations = rig.operations.get();
        // This thread is about to block in the wait and could not open the gate itself. No check
        // may stand between here and the join: an early return would destroy a joinable thread,
        // which ends the program.
        std::thread releaser([operations] { operations->gate->release(2); });
        rig.ui->waitForPoolWork();
        releaser.join();
        // The join only shows that the permits were handed out. That both calls are complete by
        // now is owed to the wait.
        QCOMPARE(int(rig.operations->completed), 2);
        rig.ui.reset(); // the watchers go with their owner, their answers unread
        // Delivers whatever is still queued, so an answer aimed at the destroyed controller or its
        // watchers would show up here. The rig's destructor copes with the controller being gone
        // already.
        QCoreApplication::processEvents();
    }
};

// Runs with a core application and no GUI, which is enough for the event loop and for the main
// thread the outcomes are checked against.
QTEST_GUILESS_MAIN(TestContainerOperations)
#include "tst_containeroperations.moc"
