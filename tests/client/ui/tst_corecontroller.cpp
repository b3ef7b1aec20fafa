/*
 * Checks the client's assembled object graph by building a real CoreController on a throwaway
 * settings store and watching it from outside. Each test seeds the store first if start-up has to
 * see data, then calls build(), then acts through a controller, a repository or an emitted signal
 * and reads the result from another object. Signal spies, the QML context's properties and the
 * models behind them serve as the points of observation. The settings fixture is shared by the
 * tests but renewed around each one, and it has to outlive the controller built on it. The
 * warnings that a test expects are registered as messages, so a missing one fails the test too.
 */
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <atomic>

#include "client/account/controllers/apinewsuicontroller.h"
#include "client/account/gateway/gatewaytransport.h"
#include "client/config/export/exportcontroller.h"
#include "client/connection/vpnconnection.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/alloweddnsuicontroller.h"
#include "client/ui/controllers/appsplittunnelingcontroller.h"
#include "client/ui/controllers/connectionuicontroller.h"
#include "client/ui/controllers/focuscontroller.h"
#include "client/ui/controllers/installuicontroller.h"
#include "client/ui/controllers/ipsplittunnelingcontroller.h"
#include "client/ui/controllers/languageuicontroller.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/settingsuicontroller.h"
#include "client/ui/corecontroller.h"
#include "client/ui/pagecontroller.h"
#include "client/ui/windowcontext.h"
#include "common/ipc/ipcclient.h"
#include "common/logging/logobserver.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "serverrecords.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;

namespace {

// Counts the news requests the gateway controller hands to its transport
// and answers each as the gateway's "not found".
class NewsRequestCounter : public GatewayTransport
{
public:
    // Plain int without locking: the tests read it right after the constructor or addServer()
    // returns, without running the event loop, so the request has to be posted synchronously to be
    // seen.
    int newsRequests = 0;
    GatewayAnswer post(const QString &path, const QJsonObject &, int) override
    {
        // Only the end of the path is compared, so a prefix in front of it does not matter.
        // Requests to other paths get the same answer but are not counted.
        if (path.endsWith(QLatin1String("v1/news")))
            ++newsRequests;
        // A default-constructed answer counts as a failure to the news controller:
        // anAddedGatewayServerFetchesNews() expects exactly one errorOccurred from it.
        return {};
    }
};


// Every name the core controller publishes, with the class behind it.
const QList<std::pair<QString, QString>> kPublished = {
    {"ContainersModel", "ContainersModel"},
    {"DefaultServerContainersModel", "ContainersModel"},
    {"ServersModel", "ServersModel"},
    {"LanguageModel", "LanguageModel"},
    {"IpSplitTunnelingModel", "IpSplitTunnelingModel"},
    {"AllowedDnsModel", "AllowedDnsModel"},
    {"AppSplitTunnelingModel", "AppSplitTunnelingModel"},
    {"ProtocolsModel", "ProtocolsModel"},
    {"OpenVpnConfigModel", "OpenVpnConfigModel"},
    {"WireGuardConfigModel", "WireGuardConfigModel"},
    {"CwgConfigModel", "CwgConfigModel"},
    {"XrayConfigModel", "XrayConfigModel"},
    {"XrayConfigSnapshotsModel", "XrayConfigSnapshotsModel"},
    {"TorConfigModel", "TorConfigModel"},
    {"Ikev2ConfigModel", "Ikev2ConfigModel"},
    {"SftpConfigModel", "SftpConfigModel"},
    {"Socks5ProxyConfigModel", "Socks5ProxyConfigModel"},
    {"MtProxyConfigModel", "MtProxyConfigModel"},
    {"TelemtConfigModel", "TelemtConfigModel"},
    {"TProxyConfigModel", "TProxyConfigModel"},
    {"ClientManagementModel", "ClientManagementModel"},
    {"ApiServicesModel", "ApiServicesModel"},
    {"ApiCountryModel", "ApiCountryModel"},
    {"ApiSubscriptionPlansModel", "ApiSubscriptionPlansModel"},
    {"ApiBenefitsModel", "ApiBenefitsModel"},
    {"ApiAccountInfoModel", "ApiAccountInfoModel"},
    {"ApiDevicesModel", "ApiDevicesModel"},
    {"NewsModel", "NewsModel"},
    {"ConnectionController", "ConnectionUiController"},
    {"FocusController", "FocusController"},
    {"InstallController", "InstallUiController"},
    {"ImportController", "ImportUiController"},
    {"ExportController", "ExportUiController"},
    {"LanguageUiController", "LanguageUiController"},
    {"SettingsController", "SettingsUiController"},
    {"PageController", "PageController"},
    {"ServersUiController", "ServersUiController"},
    {"IpSplitTunnelingController", "IpSplitTunnelingUiController"},
    {"AllowedDnsController", "AllowedDnsUiController"},
    {"AppSplitTunnelingController", "AppSplitTunnelingUiController"},
    {"SystemController", "SystemController"},
    {"NetworkReachabilityController", "NetworkReachabilityController"},
    {"NetworkReachability", "NetworkReachabilityController"},
    {"ServicesCatalogUiController", "ServicesCatalogUiController"},
    {"SubscriptionUiController", "SubscriptionUiController"},
    {"ApiNewsController", "ApiNewsUiController"},
    {"UpdateController", "UpdateUiController"},
};

// The names the application object sets before the core controller.
const QStringList kApplicationNames = {"Debug", "KyPrivateOpenVpnUdpTest", "KyPrivateRestoreDelaysMs", "IsMacOsNeBuild",
                                       "IsPlayBuild"};

// Drops the namespace prefix that the meta-object puts in front of the class name, so
// "corvel::PageController" compares equal to the plain "PageController" in the table above.
QString className(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className()).remove(QStringLiteral("corvel::"));
}

// The classes of the controller's QObject children, each once.
QSet<QString> childClasses(const CoreController &core)
{
    // A set hides how many children share a class: the two ContainersModel instances leave one
    // entry. Comparing two such sets shows a missing or additional class, not a missing second
    // instance.
    QSet<QString> classes;
    // children() holds direct children only, so objects nested deeper in the graph are not seen
    // here.
    for (const QObject *child : core.children())
        classes.insert(className(child));
    return classes;
}

// Reads one role of a published model as text, row by row, the way a QML view would reach it. The
// role is looked up by its name because role numbers are private to each model.
QStringList modelColumn(QQmlApplicationEngine &engine, const char *model, const QByteArray &role)
{
    // A name that is not published, or is not an item model, gives a null pointer here. The loop
    // condition then ends at once and the result is an empty list, so a test expecting no rows
    // cannot tell the two apart by this alone.
    auto *list = engine.rootContext()->contextProperty(model).value<QAbstractItemModel *>();
    QStringList values;
    for (int row = 0; list && row < list->rowCount(); ++row)
        values.append(list->index(row, 0).data(list->roleNames().key(role)).toString());
    return values;
}

} // namespace

// The client's object graph: what the window sees under which name, how the
// command line's server index and the start-up news fetch act on it, and how
// the translation follows the language.
class TestCoreController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    QTemporaryDir m_tempDir; // the service's pipe would be here: none listens

    // Builds the controller on the fixture's current store. Without an engine it publishes no
    // names; without a connection it gets an empty pointer. Anything start-up should read from the
    // store must be written before this call.
    std::unique_ptr<CoreController> build(QQmlApplicationEngine *engine = nullptr,
                                          const QSharedPointer<VpnConnection> &vpn = {})
    {
        return std::make_unique<CoreController>(vpn, m_settings->store(), engine);
    }

    // Writes the same record once under each id, through a short-lived repository on the store
    // that build() later uses. The order of the ids becomes the row order, and the first one
    // becomes the default server, as the rows of connectToServerByIndex() expect.
    void store(const QStringList &ids, const QJsonObject &record)
    {
        SecureServersRepository servers(m_settings->store());
        for (const QString &id : ids)
            servers.addServer(id, record, getConfigType(record));
    }

private slots:
    // Runs once before the tests. The directory has to be set before a controller tries to reach
    // the service, and the shorter service wait keeps tests that try it from being slowed down by
    // a service that is not there.
    void initTestCase()
    {
        qputenv("TMPDIR", m_tempDir.path().toUtf8());
        IpcClient::Waits waits;
        waits.serviceMs = 200;
        IpcClient::setWaits(waits);
    }

    // Runs before each test function and each data row, so servers, languages and modes written by
    // one row do not carry over into the next. Expectations such as "no server" depend on that.
    void init()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
    }

    // Runs after the test function has returned and its local controller is destroyed. The
    // controller works on a plain pointer into this fixture, so the fixture must not go earlier.
    void cleanup() { m_settings.reset(); }

    // Walks the table and checks for each name that an object is there, that it has the listed
    // class, and that the core controller is its parent and so owns it.
    void publishesEveryNameWithItsObject()
    {
        // The engine is declared before the controller and is therefore destroyed after it. Keep
        // that order, as the controller is given a plain pointer to the engine.
        QQmlApplicationEngine engine;
        // Sets the application's own names first, as at a real start, so the check further down
        // also shows that building the controller leaves them in place.
        setWindowRootProperties(engine.rootContext(), {"KestrelYard"}, ClientBuild{false});
        const auto core = build(&engine);

        QStringList expectedNames;
        for (const auto &[name, type] : kPublished) {
            expectedNames << name;
            QObject *object = engine.rootContext()->contextProperty(name).value<QObject *>();
            QVERIFY2(object, qPrintable(name));
            QCOMPARE(className(object), type);
            QCOMPARE(object->parent(), core.get());
        }
        // Lists compare by position, so the table has to follow the order of publishing as well as
        // its content. A newly published name needs its row at the same place.
        QCOMPARE(core->publishedNames(), expectedNames);
        for (const QString &name : kApplicationNames)
            QVERIFY2(engine.rootContext()->contextProperty(name).isValid(), qPrintable(name));

        // Looks a name up again at each call and yields null for a name without an object.
        auto object = [&](const char *name) { return engine.rootContext()->contextProperty(name).value<QObject *>(); };
        // One object stands behind both reachability names, while the two container models share a
        // class and must be separate instances: one filled in place of the other would go
        // unnoticed by the class check above.
        QCOMPARE(object("NetworkReachability"), object("NetworkReachabilityController"));
        QVERIFY(object("ContainersModel") != object("DefaultServerContainersModel"));
    }

    // Builds both variants side by side on the same store and compares the classes of their
    // children. The focus controller is the one class that needs the engine, so it is taken out of
    // the expected set.
    void withoutAnEngineNothingIsPublished()
    {
        QQmlApplicationEngine engine;
        const auto published = build(&engine);
        const auto bare = build();

        QVERIFY(bare->publishedNames().isEmpty());
        QSet<QString> expected = childClasses(*published);
        expected.remove(QStringLiteral("FocusController"));
        QCOMPARE(childClasses(*bare), expected);
        QVERIFY(!bare->findChild<FocusController *>());
    }

    // Both repositories must already be set on the connection when the constructor returns, and
    // they must be the very instances the core hands out: a second instance would not emit the
    // signals the others listen to.
    void repositoriesReachTheConnectionFirst()
    {
        QSharedPointer<VpnConnection> vpn(new VpnConnection(nullptr, nullptr));
        const auto core = build(nullptr, vpn);
        QCOMPARE(vpn->serversRepository(), core->serversRepository());
        QCOMPARE(vpn->appSettingsRepository(), core->appSettingsRepository());
    }

    // --connect acts on the window as the product leaves it at start: the
    // connection gate stays closed until the window itself connects, so the
    // option does nothing then, and says so. With the gate open (a
    // connection the window asked for) it picks the server of that row.
    void connectToServerByIndex_data()
    {
        // The columns are the inputs gateOpen, stored and index, then the outcome: the default
        // server afterwards, whether a connection attempt was started, and the warning text, which
        // is empty if none may appear.
        QTest::addColumn<bool>("gateOpen");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("defaultAfter");
        QTest::addColumn<bool>("toggled");
        QTest::addColumn<QString>("console");

        const QString gateClosed = "--connect %1 is ignored: this window connects only from its own connect button, "
                                   "once signed in";
        const QString noServer = "--connect %1 is ignored: there is no server at that position";
        // Row 1 exists among two servers, so the closed gate alone can be the reason for the
        // refusal. The next row shows that the gate is reported ahead of a missing server.
        QTest::newRow("gate closed, as at start") << false << 2 << 1 << "s0" << false << gateClosed.arg(1);
        QTest::newRow("gate closed, no servers") << false << 0 << 0 << "" << false << gateClosed.arg(0);
        QTest::newRow("no servers") << true << 0 << 0 << "" << false << noServer.arg(0);
        QTest::newRow("negative") << true << 2 << -1 << "s0" << false << noServer.arg(-1);
        // Two servers occupy rows 0 and 1, so index 2 is the first one past the end.
        QTest::newRow("past the end") << true << 2 << 2 << "s0" << false << noServer.arg(2);
        QTest::newRow("second server") << true << 2 << 1 << "s1" << true << "";
        // Row 0 is the default already, so the default stays "s0", yet the attempt must still
        // start: it may not hang on the default having changed.
        QTest::newRow("the default again") << true << 2 << 0 << "s0" << true << "";
    }

    void connectToServerByIndex()
    {
        QFETCH(bool, gateOpen);
        QFETCH(int, stored);
        QFETCH(int, index);
        QFETCH(QString, defaultAfter);
        QFETCH(bool, toggled);
        QFETCH(QString, console);
        QStringList ids;
        // Gives "s0", "s1" and so on, so the id names its row: index 1 has to end with "s1" as the
        // default.
        for (int i = 0; i < stored; ++i)
            ids << QStringLiteral("s%1").arg(i);
        store(ids, records::native(records::xrayContainer("tls")));
        const auto core = build();
        ConnectionUiController *connection = core->connectionUiController();
        if (gateOpen)
            connection->kyAllowConnection(true);
        // The toggle ends in one of these, whether the service runs or not.
        QSignalSpy prepared(connection, &ConnectionUiController::prepareConfig);
        // Both spies are attached before the call because the outcome may come while it is still
        // running.
        QSignalSpy refused(connection, &ConnectionUiController::connectionErrorOccurred);
        if (!console.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(console));
        else
            QTest::failOnWarning(QRegularExpression("--connect"));

        // Expected warnings are registered before this call. A registered message that does not
        // appear fails the test, and in the rows without a text a warning mentioning --connect
        // fails it instead.
        core->connectToServerByIndex(index);

        QCOMPARE(core->serversController()->getDefaultServerId(), defaultAfter);
        // Which of the two signals arrives depends on the machine, so only their sum is compared:
        // above zero means the toggle was reached, zero means the option was dropped before it.
        QCOMPARE(prepared.count() + refused.count() > 0, toggled);
    }

    // A credential store that does not answer holds up the server list, not
    // the window: the controllers are built and the event loop runs while the
    // store is asked on a thread of its own; the list appears when the store
    // answers, or is reported unreadable, and left as stored, when it gives up.
    void aHangingCredentialStoreHoldsUpOnlyTheList_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("the store answers") << true;
        QTest::newRow("the store gives up") << false;
    }
    void aHangingCredentialStoreHoldsUpOnlyTheList()
    {
        QFETCH(bool, answers);
        const QString org = KeyringSettings::kOrganization;
        const QString app = KeyringSettings::kApplication;
        const QJsonObject record = records::native(records::xrayContainer("tls"));
        // Shared between the two settings objects below, so the second one finds the keys under
        // which the first one stored its servers.
        auto keychain = std::make_shared<MemoryCredentialStore>();
        {
            // Stores two servers before the hook is set, so these calls to the credential store
            // pass freely. The inner scope ends this settings object before the tested one opens.
            SecureQSettings settings(org, app, keychain);
            SecureServersRepository servers(&settings);
            servers.addServer("s0", record, ServerConfigType::Native);
            servers.addServer("s1", record, ServerConfigType::Native);
        }
        // The raw value as it lies in the settings, read past the encrypting layer. The last check
        // compares it again to prove that neither outcome rewrote the list.
        const QVariant storedList = QSettings(org, app).value(SecureServersRepository::kServersListKey);

        // Every answer of the store waits for the test. A question asked on
        // this thread is only counted: holding it would hang the test.
        auto answer = std::make_shared<QSemaphore>();
        auto guiThreadCalls = std::make_shared<std::atomic<int>>(0);
        QThread *guiThread = QThread::currentThread();
        // Called while the credential store is handling a request. The semaphore and the counter
        // are captured as shared pointers, so a worker thread still inside the call keeps them
        // alive after the test function has left.
        keychain->setDuringCall([answer, guiThreadCalls, guiThread](const QString &) {
            if (QThread::currentThread() == guiThread)
                ++*guiThreadCalls;
            else
                answer->acquire();
        });
        // Runs however the function is left, a failed check included, and hands out more permits
        // than the test uses, so that a worker still waiting on the semaphore can go on.
        const auto releaseAtEnd = qScopeGuard([answer] { answer->release(100); });

        SecureQSettings settings(org, app, keychain);
        QQmlApplicationEngine engine;
        const auto core = std::make_unique<CoreController>(QSharedPointer<VpnConnection>(), &settings, &engine);
        ServersUiController *serversUi = core->serversUiController();
        QSignalSpy stateChanges(serversUi, &ServersUiController::serverListStateChanged);
        // No event has been processed since the constructor returned, and the worker is held, so
        // the state must be "loading" and the server count still zero.
        QCOMPARE(serversUi->serverListState(), QString("loading"));
        QCOMPARE(core->serversController()->getServersCount(), 0);

        // The event loop runs and the window's controllers answer meanwhile.
        bool timerRan = false;
        // A zero timer fires only from a running event loop, which makes it the proof that the
        // held store does not block this thread.
        QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
        QTRY_VERIFY(timerRan);
        QCOMPARE(core->connectionUiController()->connectionStateText(), QString("Connect"));
        // A change now would be stored over servers not seen yet: refused at once.
        QSignalSpy saveFailed(core->serversRepository(), &SecureServersRepository::saveFailed);
        // The empty id is the caller's sign of refusal, and saveFailed reports it as well.
        // Accepting the server would write a list with only "x" over the stored "s0" and "s1".
        QCOMPARE(core->serversRepository()->addServer("x", record, ServerConfigType::Native), QString());
        QCOMPARE(saveFailed.count(), 1);
        // A server asked for on the command line waits for the list.
        core->connectionUiController()->kyAllowConnection(true);
        // Asked while the list is empty, so row 1 cannot be resolved yet. The request has to be
        // kept, and neither refused now nor allowed to end the loading state.
        core->connectToServerByIndex(1);
        QCOMPARE(serversUi->serverListState(), QString("loading"));

        // The failing mode is switched on before the permits are released, so the calls held so
        // far give up when they resume. The kept request for row 1 then finds an empty list and is
        // refused with this warning.
        if (!answers) {
            keychain->setHanging(true); // every call now gives up
            QTest::ignoreMessage(QtWarningMsg, "--connect 1 is ignored: there is no server at that position");
        }
        // Two permits let two held calls through. A further call on the worker would block again,
        // and the wait for the new state below would run into its timeout.
        answer->release(2); // the key and the IV
        QTRY_COMPARE(serversUi->serverListState(), QString(answers ? "ready" : "unreadable"));
        // The spy was attached while the state was "loading", so the single change is the step to
        // the final state, with nothing in between.
        QCOMPARE(stateChanges.count(), 1);
        auto *model = engine.rootContext()->contextProperty("ServersModel").value<QAbstractItemModel *>();
        const QStringList listed = answers ? QStringList{"s0", "s1"} : QStringList();
        QCOMPARE(modelColumn(engine, "ServersModel", "serverId"), listed);
        QCOMPARE(model->rowCount(), answers ? 2 : 0);
        // Row 1 is "s1", so the waiting request was carried out after the list arrived. With an
        // unreadable list no default is reported.
        QCOMPARE(core->serversController()->getDefaultServerId(), QString(answers ? "s1" : ""));
        // Zero means the credential store was asked on other threads only, including by the
        // controllers and calls used above.
        QCOMPARE(guiThreadCalls->load(), 0);
        QCOMPARE(QSettings(org, app).value(SecureServersRepository::kServersListKey), storedList);
    }

    void newsAreFetchedAtStartOnlyWithAGatewayServer_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("fetches");
        QTest::newRow("gateway server") << records::gateway(records::xrayContainer("tls")) << 1;
        QTest::newRow("native server") << records::native(records::xrayContainer("tls")) << 0;
        // An empty record marks the case without a server: the test then skips storing anything.
        QTest::newRow("no server") << QJsonObject() << 0;
    }

    void newsAreFetchedAtStartOnlyWithAGatewayServer()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, fetches);
        if (!record.isEmpty())
            store({"first"}, record);
        const auto transport = std::make_shared<NewsRequestCounter>();
        // The transport must be in place before the build, because the start-up fetch happens
        // inside the constructor. The call returns the transport it replaces, which is put back
        // before the check so that a failure does not leave the counter installed for later tests.
        const auto previous = installGatewayTransport(transport);
        const auto core = build();
        installGatewayTransport(previous);
        QCOMPARE(transport->newsRequests, fetches);
    }

    void anAddedGatewayServerFetchesNews()
    {
        const auto core = build();
        // Installed after the build, so the count covers only what the two additions cause and not
        // the start itself.
        const auto transport = std::make_shared<NewsRequestCounter>();
        const auto previous = installGatewayTransport(transport);
        QSignalSpy failed(core->apiNewsUiController(), &ApiNewsUiController::errorOccurred);
        const QJsonObject native = records::native(records::xrayContainer("tls"));
        core->serversRepository()->addServer("n", native, getConfigType(native));
        // Adding a native server asks for no news. Checking here, between the two additions, ties
        // the single request counted later to the gateway server.
        QCOMPARE(transport->newsRequests, 0);
        const QJsonObject gateway = records::gateway(records::xrayContainer("tls"));
        core->serversRepository()->addServer("g", gateway, getConfigType(gateway));
        installGatewayTransport(previous);
        QCOMPARE(transport->newsRequests, 1);
        // The transport's empty answer has to surface as one error, which shows that the reply was
        // handled and not just the request sent.
        QCOMPARE(failed.count(), 1);
    }

    void translationFollowsEveryLanguageChange()
    {
        const auto core = build();
        QSignalSpy translated(core.get(), &CoreController::translationsUpdated);
        QSignalSpy website(core.get(), &CoreController::websiteUrlChanged);

        // Two different languages in a row, so both calls are real changes and each one must emit
        // both signals once.
        core->settingsController()->changeAppLanguage(QLocale("ru_RU"));
        core->settingsController()->changeAppLanguage(QLocale("en_US"));

        QCOMPARE(translated.count(), 2);
        QCOMPARE(website.count(), 2);
        // Checks the form of the address and not its value, so the site may differ by language.
        // The trailing slash matters to code that appends a path to it.
        QVERIFY(website.first().first().toString().startsWith("https://"));
        QVERIFY(website.first().first().toString().endsWith("/"));
    }

    // However a language is chosen, it reaches the translator, and the legacy
    // pages' properties announce it once the translation is in place.
    void languageChoiceReachesTranslatorAndProperties_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("settings store") << "store";
        QTest::newRow("settings controller") << "controller";
        QTest::newRow("language controller") << "changeLanguage";
        QTest::newRow("settings restored") << "restored";
    }

    // Starts the same change to Russian at four different places and expects one identical result.
    // The counts of exactly one matter as much as the values: a route wired twice would load the
    // translation twice.
    void languageChoiceReachesTranslatorAndProperties()
    {
        QFETCH(QString, route);
        const auto core = build();
        LanguageUiController *language = core->languageUiController();
        QSignalSpy asked(language, &LanguageUiController::updateTranslations);
        QSignalSpy updated(language, &LanguageUiController::translationsUpdated);
        QSignalSpy translated(core.get(), &CoreController::translationsUpdated);

        const QLocale russian(QLocale::Russian, QLocale::Russia);
        if (route == "store") {
            core->appSettingsRepository()->setAppLanguage(russian);
        } else if (route == "controller") {
            core->settingsController()->changeAppLanguage(russian);
        } else if (route == "changeLanguage") {
            language->changeLanguage(LanguageSettings::Russian);
        } else {
            // A restore rewrites the store behind the repository's back and
            // then says so.
            {
                // With its signals blocked the repository stores the language silently, so the
                // signal emitted below is the only way the translator can learn of it. The inner
                // scope lifts the block before that signal.
                const QSignalBlocker quiet(core->appSettingsRepository());
                core->appSettingsRepository()->setAppLanguage(russian);
            }
            emit core->settingsUiController()->appLanguageChanged();
        }

        QCOMPARE(core->appSettingsRepository()->getAppLanguage().language(), QLocale::Russian);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first().value<QLocale>().language(), QLocale::Russian);
        QCOMPARE(translated.count(), 1);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(language->property("currentLanguageIndex").toInt(), int(LanguageSettings::Russian));
        QCOMPARE(language->property("currentLanguageName").toString(), QString::fromUtf8("Русский"));
        // Russian needs no additional line height, so the property stays at zero.
        QCOMPARE(language->property("lineHeightAppend").toInt(), 0);
    }

    void settingsResetFollowsTheSystemLanguage()
    {
        const auto core = build();
        // Stores a language first, so that the reset has something to replace. The spy is attached
        // afterwards and counts only the update caused by the reset.
        core->appSettingsRepository()->setAppLanguage(QLocale(QLocale::Burmese));
        LanguageUiController *language = core->languageUiController();
        QSignalSpy updated(language, &LanguageUiController::translationsUpdated);

        emit core->settingsUiController()->resetLanguageToSystem();
        // The expected language is derived from the controller's own idea of the system language
        // and not written out, so the test holds on machines with different locales.
        QCOMPARE(core->appSettingsRepository()->getAppLanguage().language(),
                 LanguageSettings::toQtLanguage(language->getSystemLanguageEnum()));
        QCOMPARE(updated.count(), 1);
    }

    void aStoredLanguageWithoutTranslationStartsInEnglish()
    {
        // A temporary repository writes the language before the build, since the translation is
        // chosen at start. It is gone again by the end of the statement.
        SecureAppSettingsRepository(m_settings->store()).setAppLanguage(QLocale("sv_SE"));
        const auto core = build();
        // translate() returns the source text when no translation is found, and the source texts
        // are English. The state text is checked as well, as it passes through the controller.
        QCOMPARE(QCoreApplication::translate("ConnectionUiController", "Connect"), QString("Connect"));
        QCOMPARE(core->connectionUiController()->connectionStateText(), QString("Connect"));
    }

    // A language the window offers starts with its compiled-in translation.
    void aStoredOfferedLanguageStartsTranslated()
    {
        SecureAppSettingsRepository(m_settings->store()).setAppLanguage(QLocale("de_DE"));
        const auto core = build();
        QCOMPARE(QCoreApplication::translate("ConnectionUiController", "Connect"), QString("Verbinden"));
        QCOMPARE(core->connectionUiController()->connectionStateText(), QString("Verbinden"));
    }

    void undecryptableServerListStillStarts()
    {
        store({"a", "b"}, records::native(records::xrayContainer("tls")));
        // Overwrites the list past the encrypting layer. The magic prefix marks the value as
        // encrypted, but the filler bytes behind it cannot be decrypted, which is different from a
        // list that is simply absent.
        QSettings(KeyringSettings::kOrganization, KeyringSettings::kApplication)
            .setValue(SecureServersRepository::kServersListKey, SecureQSettings::kMagic + QByteArray(48, char(0x5a)));
        // Reopened after the raw write and before the build, so the controller starts on settings
        // that meet the damaged value.
        m_settings->reopen();
        const auto core = build();
        core->connectToServerByIndex(0);
        // Registered after the call because the request waits for the list: the warning is
        // expected only when the event loop, run by the wait below, settles the list as
        // unreadable.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^--connect 0 is ignored: this window connects only"));
        QTRY_COMPARE(core->serversUiController()->serverListState(), QString("unreadable"));
        QCOMPARE(core->serversController()->getServersCount(), 0);
    }

    void standInsAreWired()
    {
        const auto core = build();
        // A cancel from the window reaches the installer.
        QVERIFY(!core->installController()->isCancelRequested());
        // Emits the window controller's signal directly instead of pressing through an
        // installation, so just the connection between the two controllers is tested. The flag is
        // checked beforehand to show that the signal is what sets it.
        emit core->installUiController()->cancelInstallation();
        QVERIFY(core->installController()->isCancelRequested());

        // A revocation asked by the export runs on the pool and comes back
        // as the export's outcome: refused, as no server is managed here.
        QSignalSpy revoked(core->exportController(), &ExportController::revokeFinished);
        emit core->exportController()->revokeClientRequested("s0", 0, DockerContainer::OpenVpn);
        // The outcome comes from another thread, so the event loop has to run for it to be
        // delivered; wait() does that and gives up after its time limit.
        QVERIFY(revoked.wait());
        QCOMPARE(revoked.first().first().value<ErrorCode>(), ErrorCode::InternalError);
    }

    // What the connection reports reaches the window's popups and drawers.
    void connectionReachesThePages()
    {
        const auto core = build();
        PageController *pages = core->pageController();
        ConnectionUiController *connection = core->connectionUiController();
        // showErrorMessage has several overloads, so the one taking text must be selected
        // explicitly. It receives the banner made from the error code, as the comparison below
        // shows.
        QSignalSpy banners(pages, qOverload<QString>(&PageController::showErrorMessage));
        QSignalSpy notices(pages, &PageController::showNotificationMessage);
        QSignalSpy unsupported(pages, &PageController::unsupportedConnectDrawerRequested);
        emit connection->connectionErrorOccurred(ErrorCode::CorvelServiceNotRunning);
        emit connection->connectionNotice(QStringLiteral("Per-application split tunnelling is not applied"));
        emit connection->unsupportedConnectDrawerRequested();
        // One of each: an error must not show up as a notice too, nor a notice as an error banner.
        QCOMPARE(banners.count(), 1);
        QCOMPARE(banners.first().first().toString(), PageController::errorBanner(ErrorCode::CorvelServiceNotRunning));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Per-application split tunnelling is not applied"));
        QCOMPARE(unsupported.count(), 1);
    }

    // Every change the repository reports reaches the window's server list:
    // additions, edits, removals, the default and the product-DNS setting.
    void serverListFollowsTheRepository()
    {
        QQmlApplicationEngine engine;
        const auto core = build(&engine);
        auto *model = engine.rootContext()->contextProperty("ServersModel").value<QAbstractItemModel *>();
        QVERIFY(model);
        // Role numbers are looked up once and stay valid for the test; the column helper below
        // reads the rows afresh at each call, so it reflects every change made in between.
        const int idRole = model->roleNames().key("serverId");
        const int nameRole = model->roleNames().key("name");
        const int defaultRole = model->roleNames().key("isDefault");
        auto column = [&](int role) {
            QVariantList values;
            for (int row = 0; row < model->rowCount(); ++row)
                values << model->data(model->index(row, 0), role);
            return values;
        };
        SecureServersRepository *servers = core->serversRepository();
        ServersUiController *serversUi = core->serversUiController();

        const QJsonObject native = records::native(records::xrayContainer("tls"));
        // The first server added to an empty list becomes the default without being asked for,
        // which gives true for "a" and false for "b" below.
        servers->addServer("a", records::selfHosted(records::openVpnContainer()), ServerConfigType::SelfHosted);
        servers->addServer("b", native, ServerConfigType::Native);
        QCOMPARE(column(idRole), (QVariantList{"a", "b"}));
        QCOMPARE(column(defaultRole), (QVariantList{true, false}));

        QJsonObject renamed = native;
        renamed.insert("description", "Renamed");
        // The edit replaces the whole record, so the new name is put into a copy of the old one.
        // Row 1 is "b", the last in the column.
        QVERIFY(servers->editServer("b", renamed, ServerConfigType::Native));
        QCOMPARE(column(nameRole).last(), QVariant("Renamed"));

        QSignalSpy defaultChanged(serversUi, &ServersUiController::defaultServerIdChanged);
        QVERIFY(servers->setDefaultServer("b"));
        QCOMPARE(column(defaultRole), (QVariantList{false, true}));
        QCOMPARE(defaultChanged.size(), 1);
        QCOMPARE(serversUi->property("defaultServerId").toString(), "b");

        // Removes the server that is no longer the default, so "b" moves up to row 0 and must keep
        // its default mark there.
        QVERIFY(servers->removeServer("a"));
        QCOMPARE(column(idRole), QVariantList{"b"});
        QCOMPARE(column(defaultRole), QVariantList{true});

        defaultChanged.clear();
        // Flips whatever value is stored, so it is a real change on either initial setting. The
        // default id stays "b", yet the signal is expected again because the window uses it to
        // refresh what it shows of the default server.
        core->appSettingsRepository()->setUseCorvelDns(!core->appSettingsRepository()->useCorvelDns());
        QCOMPARE(defaultChanged.size(), 1);
    }

    // A restore or reset reaches the split-tunnelling controllers, and every
    // stored change of their lists the published models.
    void settingsChangesReachTheControllers()
    {
        CoreController core({}, m_settings->store(), nullptr);
        SettingsController *settings = core.settingsController();
        SecureAppSettingsRepository *repository = core.appSettingsRepository();
        // Added before the mode is changed, so the app lands in the list of the mode active at the
        // start. The checks further down find it under VpnAllExceptApps.
        QVERIFY(core.appSplitTunnelingController()->addApp({ "a", "pkg.a", "" }));

        // These signals are emitted by hand in place of a real restore. Mode and switch are
        // separate signals for sites and for apps, so each of the four connections is exercised,
        // and the repository is read to show that the values were also stored.
        emit settings->siteSplitTunnelingRouteModeChanged(RouteMode::VpnAllExceptSites);
        emit settings->siteSplitTunnelingToggled(true);
        emit settings->appSplitTunnelingRouteModeChanged(AppsRouteMode::VpnOnlyForwardApps);
        emit settings->appSplitTunnelingToggled(true);
        QCOMPARE(core.ipSplitTunnelingController()->getRouteMode(), int(RouteMode::VpnAllExceptSites));
        QCOMPARE(repository->routeMode(), RouteMode::VpnAllExceptSites);
        QVERIFY(repository->isSitesSplitTunnelingEnabled());
        QCOMPARE(core.appSplitTunnelingController()->getRouteMode(), int(AppsRouteMode::VpnOnlyForwardApps));
        QVERIFY(repository->isAppsSplitTunnelingEnabled());

        // Each route mode keeps its own app list. Going back to the first mode brings the one app
        // back, so the clearing that follows has something to remove.
        core.appSplitTunnelingController()->setRouteMode(AppsRouteMode::VpnAllExceptApps);
        QCOMPARE(core.appSplitTunnelingController()->getAppsList().size(), 1);
        emit settings->appSplitTunnelingClearAppsList();
        QVERIFY(core.appSplitTunnelingController()->getAppsList().isEmpty());
        QVERIFY(repository->vpnApps(AppsRouteMode::VpnAllExceptApps).isEmpty());
    }

    void publishedModelsFollowTheStore()
    {
        QQmlApplicationEngine engine;
        CoreController core({}, m_settings->store(), &engine);
        // The site goes into the list of the current mode. After the switch the model must show
        // the other mode's list, which is empty, so a model that follows additions but not mode
        // changes fails here.
        QVERIFY(core.ipSplitTunnelingController()->addSite("10.0.0.0/8"));
        QCOMPARE(modelColumn(engine, "IpSplitTunnelingModel", "url"), QStringList{ "10.0.0.0/8" });
        core.ipSplitTunnelingController()->setRouteMode(RouteMode::VpnAllExceptSites);
        QCOMPARE(modelColumn(engine, "IpSplitTunnelingModel", "url"), QStringList());

        core.allowedDnsUiController()->addDns("9.9.9.9");
        QCOMPARE(modelColumn(engine, "AllowedDnsModel", "ip"), QStringList{ "9.9.9.9" });

        QVERIFY(core.appSplitTunnelingController()->addApp({ "Mail", "pkg.mail", "" }));
        // The appPath role carries "Mail", the first field of the app, and not the package name in
        // the second.
        QCOMPARE(modelColumn(engine, "AppSplitTunnelingModel", "appPath"), QStringList{ "Mail" });
        core.appSplitTunnelingController()->setRouteMode(AppsRouteMode::VpnOnlyForwardApps);
        QCOMPARE(modelColumn(engine, "AppSplitTunnelingModel", "appPath"), QStringList());
    }
};

// Provides main() with an application object and runs the private slots. The moc file is included
// below because a class with Q_OBJECT declared in a source file needs its generated code in the
// same unit.
QTEST_MAIN(TestCoreController)
#include "tst_corecontroller.moc"
