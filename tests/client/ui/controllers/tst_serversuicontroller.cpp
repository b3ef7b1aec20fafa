/*
 * Runs the controller behind the server pages over a real store and real models, and compares its
 * answers and signals with expected ones. Small builders make server records as JSON. One store
 * serves the whole run, while the controller and its models are made anew for each test. A typical
 * test stores servers, calls updateModel so that the controller reads them, empties the signal
 * log, acts and compares the log. Signals are logged as short texts such as "default:backend", so
 * a single list comparison covers which signals came, with what argument and in what order.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "client/models/containersmodel.h"
#include "client/models/serversmodel.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "common/core/containerprops.h"
#include "tests/client/models/support/serverstore.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

namespace {

using Probe = std::function<QString(const ServersUiController &)>;

// Gives booleans a textual form, so that the rows of answers_data can keep flags, numbers and
// names in one QString column.
QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Builds the JSON record of a self-hosted server. Write access is expressed by the login keys
// alone: without writeAccess the record has no user name, password or port, and outdatedCwg
// expects such a server to report nothing as outdated. The first container becomes the default
// one, so the order of the list matters to tests that ask about the default container.
QJsonObject serverWith(const QList<ContainerConfig> &containers, bool writeAccess, const QString &host = "192.0.2.20")
{
    QJsonObject record{{"hostName", host}, {"description", "Lab"}};
    if (writeAccess) {
        record.insert("userName", "root");
        record.insert("password", "pw");
        record.insert("port", 22);
    }
    QJsonArray list;
    for (const ContainerConfig &container : containers)
        list.append(container.toJson());
    record.insert("containers", list);
    // Calling first() on an empty list is not allowed, so a server without containers gets no
    // defaultContainer key at all.
    if (!containers.isEmpty())
        record.insert("defaultContainer", ContainerProps::containerToString(containers.first().container));
    return record;
}

// Fills the fields that the WireGuard and CorvelWG client types have in common by name. Client
// appears only as the return type and cannot be deduced, so callers have to spell it out.
template<typename Client>
Client clientPart(const QStringList &allowedIps, const QString &configText)
{
    Client client;
    client.allowedIps = allowedIps;
    client.nativeConfig = configText;
    client.clientId = QStringLiteral("client-1");
    return client;
}

// The route list and the configuration text are passed separately so that a test can let them
// disagree, as the first row of splitTunneling_data does: a private range in the list, a full
// route in the text.
ContainerConfig wireGuard(const QStringList &allowedIps, const QString &configText)
{
    WireGuardProtocolConfig protocol;
    protocol.serverConfig.port = "51820";
    protocol.clientConfig = clientPart<WireGuardClientConfig>(allowedIps, configText);
    return {DockerContainer::WireGuard, protocol};
}

// Serves both CorvelWG generations; the container value alone tells them apart. The version
// defaults to "3.1", which outdatedCwg_data expects to count as current, so tests about routes
// need not mention it.
ContainerConfig cwg(DockerContainer container, const QStringList &allowedIps, const QString &configText,
                    const QString &version = "3.1")
{
    CwgProtocolConfig protocol;
    protocol.serverConfig.port = "51820";
    protocol.serverConfig.protocolVersion = version;
    // With neither routes nor text the client part stays unset, which is a different case from a
    // client part with empty fields. The row "CorvelWG without a client part" and the gen helper
    // of outdatedCwg_data depend on this.
    if (!configText.isEmpty() || !allowedIps.isEmpty())
        protocol.clientConfig = clientPart<CwgClientConfig>(allowedIps, configText);
    return {container, protocol};
}

// OpenVPN gets no route list here: the profile text is the sole input that the split tunnelling
// answer can be drawn from.
ContainerConfig openVpn(const QString &profile)
{
    OpenVpnProtocolConfig protocol;
    protocol.serverConfig.port = "1194";
    OpenVpnClientConfig client;
    client.nativeConfig = profile;
    client.clientId = "client-1";
    protocol.clientConfig = client;
    return {DockerContainer::OpenVpn, protocol};
}

// Makes a container whose protocol configuration is entirely default-constructed, for kinds where
// a test cares only that they are installed.
template<typename Protocol>
ContainerConfig service(DockerContainer container)
{
    return {container, Protocol{}};
}

// A client text that routes everything, IPv4 and IPv6. Paired with a narrower route list it shows
// which of the two sources decides.
const QString kFullRouteText = QStringLiteral("[Peer]\nAllowedIPs = 0.0.0.0/0, ::/0\n");

} // namespace

// Test data columns travel as QVariant, so the function type has to be known to the meta-type
// system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Probe)

// The window's view of the server list over the real repositories: the
// answers of the last refresh, the processed server and container, and the
// signals the pages wait for.
class TestServersUiController : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerStore> m_store;
    // The controller receives plain pointers to this object and to the models below, so they have
    // to outlive it. cleanup therefore drops m_ui first, and init replaces the models only when no
    // controller is left to use them.
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<ServersModel> m_serversModel;
    // Containers of the processed server. A refresh alone leaves this model empty; it is filled
    // once a server is processed.
    std::unique_ptr<ContainersModel> m_containers;
    // Containers of the default server, kept apart from the processed ones so that the two servers
    // can differ.
    std::unique_ptr<ContainersModel> m_defaultContainers;
    std::unique_ptr<ServersUiController> m_ui;
    // The signals of the controller, in the order they came.
    QStringList m_signals;

    // Creates the controller and connects the log to it. Sender and receiver live in the same
    // thread, so each handler runs during the emit and m_signals shows the true order, even across
    // different signals. The connections end with the controller, so the next test starts without
    // leftovers.
    void build()
    {
        m_ui = std::make_unique<ServersUiController>(m_store->controller.get(), m_settings.get(),
                                                     m_serversModel.get(), m_containers.get(),
                                                     m_defaultContainers.get());
        connect(m_ui.get(), &ServersUiController::defaultServerIdChanged, this,
                [this](const QString &id) { m_signals << "default:" + id; });
        connect(m_ui.get(), &ServersUiController::processedServerIdChanged, this,
                [this](const QString &id) { m_signals << "processed:" + id; });
        connect(m_ui.get(), &ServersUiController::processedContainerIndexChanged, this,
                [this](int index) { m_signals << "container:" + QString::number(index); });
        connect(m_ui.get(), &ServersUiController::hasServersFromGatewayApiChanged, this,
                [this] { m_signals << "gateway"; });
        connect(m_ui.get(), &ServersUiController::updateApiCountryModel, this, [this] { m_signals << "countries"; });
        connect(m_ui.get(), &ServersUiController::errorOccurred, this,
                [this](const QString &message) { m_signals << "error:" + message; });
        connect(m_ui.get(), &ServersUiController::finished, this,
                [this](const QString &message) { m_signals << "finished:" + message; });
    }

    // Stores one server, makes it the default and refreshes.
    void storeDefault(const QString &id, const QJsonObject &record)
    {
        // A failing QVERIFY returns from this helper only, not from the calling test, which then
        // goes on and fails at its own comparisons.
        QVERIFY(m_store->add(id, record) == id);
        m_store->servers->setDefaultServer(id);
        m_ui->updateModel();
        // The refresh above has emitted signals of its own; dropping them leaves the log to what
        // the test does next.
        m_signals.clear();
    }

    // The models have one row for each container kind, and the row number is the numeric value of
    // the enum, so no search by name is needed.
    bool installedIn(const ContainersModel &model, DockerContainer container)
    {
        return model.data(model.index(int(container)), ContainersModel::IsInstalledRole).toBool();
    }

private slots:
    // One store for the whole run (opening the keyring is the slow part);
    // every test starts from an empty list.
    void initTestCase()
    {
        m_store = std::make_unique<ServerStore>();
        if (!m_store->available())
            KY_FIXTURE_UNAVAILABLE(m_store->unavailableReason());
    }

    void cleanupTestCase() { m_store.reset(); }

    // Runs before each test and before each row of a data-driven test. The order matters: the
    // store is emptied first, then the objects the controller points to are made, and build comes
    // last because it takes their pointers.
    void init()
    {
        // The store outlives the single tests, so servers left by the previous one would otherwise
        // shift the row numbers and counts expected here.
        QVERIFY(m_store->servers->clearServers());
        m_settings = std::make_unique<SettingsController>(m_store->servers.get(), m_store->appSettings.get());
        m_serversModel = std::make_unique<ServersModel>();
        m_containers = std::make_unique<ContainersModel>();
        m_defaultContainers = std::make_unique<ContainersModel>();
        m_signals.clear();
        build();
    }

    // The controller goes before the settings controller it points to. The models stay until the
    // next init replaces them.
    void cleanup()
    {
        m_ui.reset();
        m_settings.reset();
    }

    // Each row is one question to the controller and its answer as text. The rows share the state
    // that answers sets up: six stored servers, "backend" as default and "selfhosted" as
    // processed. Keeping these two different shows whether an answer was taken from the wrong one.
    void answers_data()
    {
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<QString>("expected");
        // The generic lambdas in the rows become a Probe here, which passes the controller as
        // const; a getter that is not const would not compile.
        auto row = [](const char *tag, Probe probe, const QString &expected) { QTest::newRow(tag) << probe << expected; };

        // The default is the backend server, the processed one self-hosted.
        row("count", [](auto &c) { return QString::number(c.getServersCount()); }, "6");
        // Rows count from 0, so with six servers the valid ones are 0 to 5. The two rows after
        // this one probe just outside, at -1 and at 6, and expect an empty id instead of a
        // failure.
        row("id at 2", [](auto &c) { return c.getServerId(2); }, "native");
        row("id at -1", [](auto &c) { return c.getServerId(-1); }, "");
        row("id past the end", [](auto &c) { return c.getServerId(6); }, "");
        row("index of an id", [](auto &c) { return QString::number(c.getServerIndexById("legacy")); }, "4");
        row("index of an empty id", [](auto &c) { return QString::number(c.getServerIndexById("")); }, "-1");
        row("index of an unknown id", [](auto &c) { return QString::number(c.getServerIndexById("x")); }, "-1");
        row("default id", [](auto &c) { return c.getDefaultServerId(); }, "backend");
        row("default name", [](auto &c) { return c.getDefaultServerName(); }, "NL");
        // The expected name comes from the same table the program uses, so a changed display name
        // does not break the row.
        row("default container name", [](auto &c) { return c.getDefaultServerDefaultContainerName(); },
            ContainerProps::containerHumanNames().value(DockerContainer::Xray));
        row("default collapsed", [](auto &c) { return c.getDefaultServerDescriptionCollapsed(); }, "Netherlands");
        row("default from the backend", [](auto &c) { return text(c.isDefaultServerFromApi()); }, "true");
        row("default flag", [](auto &c) { return c.getDefaultServerImagePathCollapsed(); },
            "qrc:/countriesFlags/nl.png");
        row("default ad hidden", [](auto &c) { return text(c.isAdVisible()); }, "false");
        // The default is "backend" while "selfhosted" is processed, so the comparison of the two
        // ids has to come out false.
        row("default is not processed", [](auto &c) { return text(c.isDefaultServerCurrentlyProcessed()); }, "false");
        row("processed id", [](auto &c) { return c.getProcessedServerId(); }, "selfhosted");
        row("processed write access", [](auto &c) { return text(c.isProcessedServerHasWriteAccess()); }, "true");
        row("processed not premium", [](auto &c) { return text(c.processedServerIsPremium()); }, "false");
        row("any write access", [](auto &c) { return text(c.hasServerWithWriteAccess()); }, "true");
        row("any from the backend", [](auto &c) { return text(c.hasServersFromGatewayApi()); }, "true");
        row("name", [](auto &c) { return c.serverName("selfhosted"); }, "Home");
        row("host", [](auto &c) { return c.serverHostName("native"); }, "192.0.2.9");
        // The default container is reported as the number of its enum value. An id that is not
        // known gives -1 instead, as the row "unknown default container" expects.
        row("default container", [](auto &c) { return QString::number(c.serverDefaultContainer("native")); },
            QString::number(int(DockerContainer::WireGuard)));
        row("expired", [](auto &c) { return text(c.isServerSubscriptionExpired("backend")); }, "true");
        row("expiring", [](auto &c) { return text(c.isServerSubscriptionExpiringSoon("expiring")); }, "true");
        // The legacy server has no containers to show, which makes it the negative case here.
        row("installed", [](auto &c) { return text(c.serverHasInstalledContainers("legacy")); }, "false");
        row("renewal", [](auto &c) { return text(c.isServerRenewalAvailable("backend")); }, "true");
        row("backend", [](auto &c) { return text(c.isServerFromApi("expiring")); }, "true");
        row("premium processed", [](auto &c) { return text(c.processedServerIsPremium()); }, "false");
        // Ids that are not cached.
        row("unknown name", [](auto &c) { return c.serverName("x"); }, "");
        row("unknown host", [](auto &c) { return c.serverHostName(""); }, "");
        row("unknown default container", [](auto &c) { return QString::number(c.serverDefaultContainer("x")); },
            "-1");
        row("unknown from the backend", [](auto &c) { return text(c.isServerFromApi("x")); }, "false");
        row("unknown write access", [](auto &c) { return text(c.isServerHasWriteAccess("x")); }, "false");
        row("unknown country choice", [](auto &c) { return text(c.isServerCountrySelectionAvailable("x")); },
            "false");
        row("unknown ad endpoint", [](auto &c) { return c.serverAdEndpoint("x"); }, "");
        row("unknown flag", [](auto &c) { return c.serverImagePath("x"); }, "");
        // Row 9 lies past the six servers and -1 before them. Both give an empty list, which join
        // turns into an empty text.
        row("unknown services", [](auto &c) { return c.getAllInstalledServicesName(9).join(','); }, "");
        row("services at -1", [](auto &c) { return c.getAllInstalledServicesName(-1).join(','); }, "");
    }

    // The whole state is built anew for each row, since init has cleared the store. The default is
    // set before the refresh, because the controller answers from what it read at the last
    // refresh, and the server is processed after it, because an id that has not been read yet
    // counts as unknown.
    void answers()
    {
        QFETCH(Probe, probe);
        QFETCH(QString, expected);
        m_store->storeEveryKind();
        m_store->servers->setDefaultServer("backend");
        m_ui->updateModel();
        m_ui->setProcessedServerId("selfhosted");
        QCOMPARE(probe(*m_ui), expected);
    }

    void refreshFillsTheModels()
    {
        m_store->storeEveryKind();
        m_store->servers->setDefaultServer("selfhosted");
        m_ui->updateModel();
        // The gateway signal precedes the one for the default server. It appears because the
        // answer to whether backend servers exist went from no to yes with this first refresh.
        QCOMPARE(m_signals, (QStringList{"gateway", "default:selfhosted"}));
        QCOMPARE(m_serversModel->rowCount(), 6);
        // Row 1 is "selfhosted" in the order in which storeEveryKind stores the servers.
        QVERIFY(m_serversModel->data(m_serversModel->index(1), ServersModel::IsDefaultRole).toBool());
        QVERIFY(installedIn(*m_defaultContainers, DockerContainer::OpenVpn));
        QVERIFY(!installedIn(*m_containers, DockerContainer::OpenVpn)); // nothing processed yet
    }

    // Each step names a server to process ("-" refreshes); the signals that
    // follow and the id that stays.
    void processedServer_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expectedSignals");
        QTest::addColumn<QString>("processed");

        QTest::newRow("a cached id") << QStringList{"native"} << QStringList{"processed:native"} << "native";
        QTest::newRow("the same id twice") << QStringList{"native", "native"} << QStringList{"processed:native"}
                                           << "native";
        QTest::newRow("an unknown id at start") << QStringList{"x"} << QStringList{} << "";
        QTest::newRow("an unknown id after a cached one")
            << QStringList{"native", "x"} << QStringList{"processed:native", "processed:"} << "";
        QTest::newRow("cleared") << QStringList{"native", ""} << QStringList{"processed:native", "processed:"} << "";
        QTest::newRow("kept by a refresh") << QStringList{"native", "-"}
                                           << QStringList{"processed:native", "default:backend"} << "native";
    }

    void processedServer()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expectedSignals);
        QFETCH(QString, processed);
        m_store->storeEveryKind();
        m_ui->updateModel();
        // Removes the signals of the first refresh, so "gateway" does not appear in the expected
        // lists and "default:backend" stands for a "-" step only.
        m_signals.clear();
        for (const QString &step : steps) {
            if (step == "-")
                m_ui->updateModel();
            else
                m_ui->setProcessedServerId(step);
        }
        QCOMPARE(m_signals, expectedSignals);
        QCOMPARE(m_ui->getProcessedServerId(), processed);
        // Reads the same value through the property, which is the way the pages get it.
        QCOMPARE(m_ui->property("processedServerId").toString(), processed);
        // Clearing the processed server leaves its containers where they were.
        QCOMPARE(installedIn(*m_containers, DockerContainer::WireGuard), steps.contains("native"));
    }

    void removingTheProcessedServerClearsItFirst()
    {
        m_store->storeEveryKind();
        m_ui->updateModel();
        m_ui->setProcessedServerId("native");
        m_signals.clear();
        m_ui->removeServer("native");
        // The processed id is given up before the refresh reports itself. In the other order a
        // page would hear of the new list while still showing a server that is gone.
        QCOMPARE(m_signals, (QStringList{"processed:", "default:backend"}));
        QCOMPARE(m_ui->getServerIndexById("native"), -1);
        QCOMPARE(m_serversModel->rowCount(), 5);
    }

    // Removes from the end until nothing is left, so the remaining rows keep their numbers. With
    // six servers the calls go to rows 5, 4, 3, 2, 1 and 0, and the processed "legacy" at row 4
    // goes in the second one.
    void removingTheLastServer()
    {
        m_store->storeEveryKind();
        m_ui->updateModel();
        m_ui->setProcessedServerId("legacy");
        // The loop ends only because each removal lowers the count that the controller reports; a
        // removal without a refresh would keep it running.
        while (m_ui->getServersCount() > 0)
            m_ui->removeServerAtIndex(m_ui->getServersCount() - 1);
        QCOMPARE(m_store->servers->serversCount(), 0);
        QCOMPARE(m_ui->getServerId(0), QString());
        QCOMPARE(m_ui->getProcessedServerId(), QString());
        QCOMPARE(m_serversModel->rowCount(), 0);
        // contains compares whole entries, so "processed:legacy" from the start of the test does
        // not satisfy this check; only the signal with an empty id does.
        QVERIFY(m_signals.contains("processed:"));
        // The last refresh finds no server, so the default id it reports is empty.
        QCOMPARE(m_signals.last(), "default:");
    }

    // Each action names a row, id or container that does not exist. Rows are tried on both sides
    // of the valid range 0 to 5, and container numbers both below and above the known kinds.
    void removeAndDefaultSlotsIgnoreRowsAndIdsThatAreNotThere_data()
    {
        QTest::addColumn<std::function<void(ServersUiController &)>>("action");
        using Action = std::function<void(ServersUiController &)>;
        QTest::newRow("remove row -1") << Action([](auto &c) { c.removeServerAtIndex(-1); });
        QTest::newRow("remove past the end") << Action([](auto &c) { c.removeServerAtIndex(6); });
        QTest::newRow("remove empty id") << Action([](auto &c) { c.removeServer(""); });
        QTest::newRow("default row -1") << Action([](auto &c) { c.setDefaultServerAtIndex(-1); });
        QTest::newRow("default past the end") << Action([](auto &c) { c.setDefaultServerAtIndex(6); });
        QTest::newRow("default empty id") << Action([](auto &c) { c.setDefaultServer(""); });
        QTest::newRow("container row -1") << Action([](auto &c) { c.setDefaultContainerAtIndex(-1, 3); });
        QTest::newRow("container outside the kinds") << Action([](auto &c) { c.setDefaultContainer("native", 17); });
        QTest::newRow("container -1") << Action([](auto &c) { c.setDefaultContainer("native", -1); });
        QTest::newRow("rename empty id") << Action([](auto &c) { c.editServerName("", "x"); });
    }

    // An ignored call must leave no trace at all: the ids and their order, the default server, the
    // default container of "native" and the signal log are compared with the state before the
    // action. The empty log also shows that no refresh was started.
    void removeAndDefaultSlotsIgnoreRowsAndIdsThatAreNotThere()
    {
        QFETCH(std::function<void(ServersUiController &)>, action);
        m_store->storeEveryKind();
        m_ui->updateModel();
        const QStringList ids = m_store->servers->serverIds();
        const QString defaultId = m_store->servers->defaultServerId();
        m_signals.clear();
        action(*m_ui);
        QCOMPARE(m_store->servers->serverIds(), ids);
        QCOMPARE(m_store->servers->defaultServerId(), defaultId);
        QCOMPARE(m_store->controller->getDefaultContainer("native"), DockerContainer::WireGuard);
        QCOMPARE(m_signals, QStringList());
    }

    // Row 1 is "selfhosted". The choice is checked in the store and in the controller's own
    // answer, which would still be the old one without a refresh.
    void setDefaultContainerStoresAndRefreshes()
    {
        m_store->storeEveryKind();
        m_ui->updateModel();
        m_signals.clear();
        m_ui->setDefaultContainerAtIndex(1, int(DockerContainer::Cwg2));
        QCOMPARE(m_store->controller->getDefaultContainer("selfhosted"), DockerContainer::Cwg2);
        QCOMPARE(m_ui->serverDefaultContainer("selfhosted"), int(DockerContainer::Cwg2));
        // The signal names the default server, not the changed one: it reports the refresh, which
        // happens although "selfhosted" is not the default.
        QCOMPARE(m_signals, QStringList{"default:backend"});
    }

    // The default moves in the repository; the list follows only when told.
    void setDefaultServerLeavesTheRefreshToTheRepository()
    {
        m_store->storeEveryKind();
        m_ui->updateModel();
        m_signals.clear();
        m_ui->setDefaultServerAtIndex(3);
        QCOMPARE(m_store->servers->defaultServerId(), "thirdparty");
        QCOMPARE(m_signals, QStringList());
        // Called by hand to play the part of the repository's notification. Until this call the
        // log stays empty, although the repository already holds "thirdparty" as its default.
        m_ui->onDefaultServerChanged("thirdparty");
        QCOMPARE(m_signals, QStringList{"default:thirdparty"});
        QVERIFY(m_serversModel->data(m_serversModel->index(3), ServersModel::IsDefaultRole).toBool());
        QVERIFY(installedIn(*m_defaultContainers, DockerContainer::Xray));
    }

    void editServerName_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<QStringList>("expectedSignals");
        QTest::newRow("self-hosted") << "selfhosted" << "Renamed" << QStringList{"default:backend"};
        // A refusal reports the error first and the closing message second. No "default:" entry
        // follows, so the list was not refreshed, and the name stays "Old".
        QTest::newRow("legacy is refused")
            << "legacy" << "Old"
            << QStringList{"error:Legacy API v1 configs are no longer supported. Remove this server to continue.",
                           "finished:Use the remove action to delete this legacy config."};
    }

    void editServerName()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, nameAfter);
        QFETCH(QStringList, expectedSignals);
        m_store->storeEveryKind();
        m_ui->updateModel();
        m_signals.clear();
        m_ui->editServerName(serverId, "Renamed");
        QCOMPARE(m_signals, expectedSignals);
        QCOMPARE(m_ui->serverName(serverId), nameAfter);
    }

    // The default signal comes with each refresh, even when the id is the same, so pages may use
    // it as a sign that the list was read again. Three refreshes give three entries, the last one
    // caused by the DNS switch; "gateway" appears once because its answer changes only the first
    // time.
    void defaultServerIdChangedAfterEveryRefresh()
    {
        m_store->storeEveryKind();
        m_ui->updateModel();
        m_ui->updateModel();
        m_ui->toggleCorvelDns(true);
        QCOMPARE(m_signals, (QStringList{"gateway", "default:backend", "default:backend", "default:backend"}));
    }

    // Only the first backend server arriving and the last one leaving change
    // the answer.
    void gatewayAnswerChangesOnlyAtTheEdges()
    {
        const QJsonArray samples = modeltest::fullyPopulatedServerList(5);
        const QJsonObject backend = samples.at(0).toObject();
        // The spy counts from zero for this controller. The expected counts are 0 with only
        // "mine", 1 after "b1", still 1 after adding "b2" and removing "b1", and 2 once "b2" is
        // gone.
        QSignalSpy changed(m_ui.get(), &ServersUiController::hasServersFromGatewayApiChanged);
        m_store->add("mine", samples.at(1).toObject());
        m_ui->updateModel();
        QCOMPARE(changed.size(), 0);
        m_store->add("b1", backend);
        m_ui->updateModel();
        QCOMPARE(changed.size(), 1);
        m_store->add("b2", backend);
        m_ui->updateModel();
        m_ui->removeServer("b1");
        QCOMPARE(changed.size(), 1);
        QVERIFY(m_ui->hasServersFromGatewayApi());
        m_ui->removeServer("b2");
        QCOMPARE(changed.size(), 2);
        QVERIFY(!m_ui->property("hasServersFromGatewayApi").toBool());
    }

    void backendServerWithCountriesAsksForThem()
    {
        // The sample backend record gets a list with one country, which is what sets this server
        // apart from the plain "backend" one.
        QJsonObject backend = ServerStore::backend(modeltest::fullyPopulatedServerList(1).at(0).toObject(),
                                                   {{"available_countries", QJsonArray{QJsonObject{
                                                                                {"server_country_code", "DE"}}}}});
        // Stored ahead of the others; the expected "default:countries" shows that this server is
        // the default one after the refresh.
        m_store->add("countries", backend);
        m_store->storeEveryKind();
        m_ui->updateModel();
        m_signals.clear();
        m_ui->setProcessedServerId("countries");
        m_ui->updateModel();
        m_ui->setProcessedServerId("backend");
        // The countries are requested before the processed id is announced, and again on a refresh
        // before the default is announced. Moving on to "backend", which has no such list, logs
        // its id alone.
        QCOMPARE(m_signals, (QStringList{"countries", "processed:countries", "countries", "default:countries",
                                          "processed:backend"}));
        QVERIFY(!installedIn(*m_containers, DockerContainer::Xray)); // backend servers show countries instead
    }

    // Split means that only part of the traffic goes through the tunnel. For WireGuard the route
    // list decides if it has entries: the first row is split although its text routes everything.
    // With an empty list the text is read instead, and a text without routes counts as not split.
    void splitTunneling_data()
    {
        QTest::addColumn<ContainerConfig>("container");
        QTest::addColumn<bool>("split");

        QTest::newRow("WireGuard with a private range") << wireGuard({"10.0.0.0/8"}, kFullRouteText) << true;
        QTest::newRow("WireGuard full route") << wireGuard({"0.0.0.0/0", "::/0"}, kFullRouteText) << false;
        QTest::newRow("WireGuard list empty, text routes part")
            << wireGuard({}, "[Peer]\nAllowedIPs = 10.0.0.0/8\n") << true;
        QTest::newRow("WireGuard list empty, text without AllowedIPs") << wireGuard({}, "[Peer]\n") << false;
        QTest::newRow("WireGuard nothing at all") << wireGuard({}, "") << false;
        QTest::newRow("CorvelWG with a private range") << cwg(DockerContainer::Cwg, {"10.0.0.0/8"}, "x") << true;
        QTest::newRow("CorvelWG full route") << cwg(DockerContainer::Cwg, {"0.0.0.0/0"}, kFullRouteText) << false;
        QTest::newRow("CorvelWG without a client part") << cwg(DockerContainer::Cwg, {}, "") << false;
        // The same routes and text as in the CorvelWG row with a private range, so the container
        // kind alone turns the answer to false.
        QTest::newRow("second generation never") << cwg(DockerContainer::Cwg2, {"10.0.0.0/8"}, "x") << false;
        // For OpenVPN the redirect-gateway directive in the profile marks a full tunnel. A profile
        // without it counts as split, except for an empty one, which says nothing about routes.
        QTest::newRow("OpenVPN redirecting") << openVpn("client\nredirect-gateway def1\n") << false;
        QTest::newRow("OpenVPN routing part") << openVpn("client\nroute 10.0.0.0 255.0.0.0\n") << true;
        QTest::newRow("OpenVPN empty profile") << openVpn("") << false;
        QTest::newRow("SFTP") << service<SftpProtocolConfig>(DockerContainer::Sftp) << false;
    }

    void splitTunneling()
    {
        QFETCH(ContainerConfig, container);
        QFETCH(bool, split);
        storeDefault("split", serverWith({container}, true));
        QCOMPARE(m_ui->isDefaultServerDefaultContainerHasSplitTunneling(), split);
        QCOMPARE(m_ui->property("isDefaultServerDefaultContainerHasSplitTunneling").toBool(), split);
    }

    // serverOutdated speaks of the whole server, containerOutdated of the one container at row
    // processedContainer. The rows pair Cwg with 1 and Cwg2 with 2. In the mixed row Cwg has "3.1"
    // and Cwg2 has "2", so the server is outdated while row 1 is not.
    void outdatedCwg_data()
    {
        QTest::addColumn<QList<ContainerConfig>>("containers");
        QTest::addColumn<bool>("writeAccess");
        QTest::addColumn<bool>("serverOutdated");
        QTest::addColumn<int>("processedContainer");
        QTest::addColumn<bool>("containerOutdated");

        using Containers = QList<ContainerConfig>;
        // Leaves out routes and text, so the container has no client part and the version is the
        // only thing that differs.
        auto gen = [](DockerContainer container, const QString &version) {
            return cwg(container, {}, "", version);
        };
        QTest::newRow("3.1 is current") << Containers{gen(DockerContainer::Cwg2, "3.1")} << true << false << 2 << false;
        QTest::newRow("2 is outdated") << Containers{gen(DockerContainer::Cwg2, "2")} << true << true << 2 << true;
        QTest::newRow("no version is outdated") << Containers{gen(DockerContainer::Cwg, "")} << true << true << 1
                                                << true;
        QTest::newRow("first generation at 3.1, second at 2")
            << Containers{gen(DockerContainer::Cwg, "3.1"), gen(DockerContainer::Cwg2, "2")} << true << true << 1
            << false;
        // An upgrade needs a login to the server, so the same old version that counts in the
        // second row does not count here.
        QTest::newRow("without write access never") << Containers{gen(DockerContainer::Cwg2, "2")} << false << false
                                                     << 2 << false;
        QTest::newRow("not a CorvelWG row") << Containers{gen(DockerContainer::Cwg2, "2")} << true << true << 3
                                            << false;
        QTest::newRow("absent container") << Containers{wireGuard({"10.0.0.0/8"}, "")} << true << false << 2
                                          << false;
        // A row number far outside the kinds must give false for the container, while the answer
        // for the server stays as it was.
        QTest::newRow("row outside the kinds") << Containers{gen(DockerContainer::Cwg2, "2")} << true << true << 99
                                               << false;
    }

    void outdatedCwg()
    {
        QFETCH(QList<ContainerConfig>, containers);
        QFETCH(bool, writeAccess);
        QFETCH(bool, serverOutdated);
        QFETCH(int, processedContainer);
        QFETCH(bool, containerOutdated);
        // The server is made both default and processed, so the question by id, the one about the
        // default and the ones about the processed container can share their expected values.
        storeDefault("cwg", serverWith(containers, writeAccess));
        m_ui->setProcessedServerId("cwg");
        m_ui->setProcessedContainerIndex(processedContainer);
        QCOMPARE(m_ui->serverHasOutdatedCwgContainer("cwg"), serverOutdated);
        QCOMPARE(m_ui->defaultServerHasOutdatedCwgContainer(), serverOutdated);
        QCOMPARE(m_ui->isProcessedContainerOutdatedCwg(), containerOutdated);
        QCOMPARE(m_ui->isContainerOutdatedCwg(processedContainer), containerOutdated);
    }

    // Calls the setter and the property in turn. The repeated 8 is silent, so four changes
    // requested before the comparison leave three entries. No server is stored, which shows that
    // the index does not depend on one.
    void processedContainerIndex()
    {
        m_ui->setProcessedContainerIndex(8);
        m_ui->setProcessedContainerIndex(8);
        m_ui->setProperty("processedContainerIndex", 12);
        m_ui->setProcessedContainerIndex(-1);
        QCOMPARE(m_signals, (QStringList{"container:8", "container:12", "container:-1"}));
        QCOMPARE(m_ui->getProcessedContainerIndex(), -1);
        // Only the model of the processed server marks the row. The default server's model must
        // not, or both views would highlight a container.
        QVERIFY(!m_defaultContainers->data(m_defaultContainers->index(12), ContainersModel::IsCurrentlyProcessedRole)
                     .toBool());
        m_ui->setProcessedContainerIndex(12);
        QVERIFY(m_containers->data(m_containers->index(12), ContainersModel::IsCurrentlyProcessedRole).toBool());
        QVERIFY(!m_defaultContainers->data(m_defaultContainers->index(12), ContainersModel::IsCurrentlyProcessedRole)
                     .toBool());
    }

    // The containers go in as SFTP, TOR, SOCKS5 and WireGuard. The names come back in alphabetical
    // order, and WireGuard is left out because it is a VPN and not a service.
    void installedServicesAreSorted()
    {
        storeDefault("services", serverWith({service<SftpProtocolConfig>(DockerContainer::Sftp),
                                             service<TorProtocolConfig>(DockerContainer::TorWebSite),
                                             service<Socks5ProxyProtocolConfig>(DockerContainer::Socks5Proxy),
                                             wireGuard({"10.0.0.0/8"}, "")},
                                            true));
        QCOMPARE(m_ui->getAllInstalledServicesName(0), (QStringList{"SFTP", "SOCKS5", "TOR"}));
    }

    // The values are laid over the sample backend record, whose own country gives "nl". A
    // localised code wins over the server's country, and a region is cut off: "fi-18" becomes
    // "fi". A code that is empty, has no flag file or is not a plain code gives an empty path, so
    // the last row cannot lead to another image.
    void flagPath_data()
    {
        QTest::addColumn<QJsonObject>("apiValues");
        QTest::addColumn<QString>("path");
        QTest::newRow("server country") << QJsonObject{} << "qrc:/countriesFlags/nl.png";
        QTest::newRow("localised code first") << QJsonObject{{"server_country_code_l10n", "de"}}
                                              << "qrc:/countriesFlags/de.png";
        QTest::newRow("region dropped") << QJsonObject{{"server_country_code", "fi-18"}}
                                        << "qrc:/countriesFlags/fi.png";
        QTest::newRow("empty code") << QJsonObject{{"server_country_code", ""}} << "";
        QTest::newRow("no such flag") << QJsonObject{{"server_country_code", "QQ"}} << "";
        QTest::newRow("not a plain code") << QJsonObject{{"server_country_code_l10n", "../images/app/icon"}} << "";
    }

    void flagPath()
    {
        QFETCH(QJsonObject, apiValues);
        QFETCH(QString, path);
        storeDefault("flag", ServerStore::backend(modeltest::fullyPopulatedServerList(1).at(0).toObject(), apiValues));
        QCOMPARE(m_ui->getDefaultServerImagePathCollapsed(), path);
        QCOMPARE(m_ui->serverImagePath("flag"), path);
        // Dropping the first three characters turns "qrc:/countriesFlags/nl.png" into
        // ":/countriesFlags/nl.png", the form in which QFile opens resources. This proves that the
        // flag is really built in.
        if (!path.isEmpty())
            QVERIFY(QFile::exists(path.mid(3)));
    }

    // These kinds of server have no backend country, so the path stays empty and the pages have no
    // flag to draw.
    void noFlagForServersOutsideTheBackend()
    {
        m_store->storeEveryKind();
        m_ui->updateModel();
        for (const QString &id : {"selfhosted", "native", "thirdparty", "legacy"})
            QCOMPARE(m_ui->serverImagePath(id), QString());
    }

    // A stored list may hold entries that are no server records: they are
    // left out of the view, the rest shows. (Every object is a record of
    // some kind: an unknown version reads as a server without backend.)
    void entriesThatAreNoRecordsAreSkipped()
    {
        // Three entries that are not objects come first, then two objects. The skipped ones leave
        // no gaps, so "odd" ends up at row 0 and "ok" at row 1.
        const QJsonArray stored{42, "text", QJsonArray{},
                                QJsonObject{{"storageServerId", "odd"}, {"config_version", 9}, {"hostName", "192.0.2.2"}},
                                QJsonObject{{"storageServerId", "ok"}, {"hostName", "192.0.2.1"},
                                            {"description", "Fine"}}};
        QVERIFY(m_store->settings()->setValue(SecureServersRepository::kServersListKey,
                                              QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        // The list was written straight to the settings, past the repository, which would
        // otherwise go on using the list it has already read.
        m_store->servers->invalidateCache();
        m_ui->updateModel();
        QCOMPARE(m_ui->getServersCount(), 2);
        QCOMPARE(m_ui->getServerId(0), "odd");
        QCOMPARE(m_ui->serverHostName("odd"), "192.0.2.2");
        QCOMPARE(m_ui->getServerId(1), "ok");
        QCOMPARE(m_serversModel->rowCount(), 2);
    }
};

// Provides main with a GUI-capable application object. The moc output is included below it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestServersUiController)
#include "tst_serversuicontroller.moc"
