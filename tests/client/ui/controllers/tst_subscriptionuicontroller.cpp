/*
 * Checks what the subscription window is told when configurations are validated, imported,
 * refreshed, exported, renewed or removed. A test stores a server record, scripts the stub
 * gateway's answers, calls the window controller and then compares the signal log, the requests
 * sent and what is stored. The controllers and models are built anew for each test by init() and
 * taken down by cleanup(), while the temporary folder stays for the whole run. Without
 * useTransport() no request can leave, and calls that need the gateway end in error 1109.
 */
#include <QTest>
#include <QFutureWatcher>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#include "client/account/controllers/servicescatalogcontroller.h"
#include "client/account/controllers/storecontroller.h"
#include "client/account/controllers/subscriptioncontroller.h"
#include "client/account/models/apiaccountinfomodel.h"
#include "client/account/models/apibenefitsmodel.h"
#include "client/account/models/apicountrymodel.h"
#include "client/account/models/apidevicesmodel.h"
#include "client/account/models/apiservicesmodel.h"
#include "client/account/models/apisubscriptionplansmodel.h"
#include "client/account/models/issuedconfig.h"
#include "client/config/qr/qrseries.h"
#include "client/connection/connectioncontroller.h"
#include "client/connection/vpnconnection.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/subscriptionuicontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "desktopurlrecorder.h"
#include "qrtestsupport.h"
#include "testfiles.h"
#include "tests/client/account/support/gatewayrecords.h"
#include "tests/client/account/support/gatewayfixture.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;
using namespace gatewayrecords;

namespace {

// The path that import, refresh and validation all post to, hence the default of sent().
const QString kConfigPath = QStringLiteral("/v1/config");
const QString kImage = QStringLiteral("iVBORw0KGgo=");

// A challenge is a 403 reply carrying a code, an id and an image. Code 1117 opens one; the flows
// below use 1118 and 1119 for a wrong answer. An empty hint leaves the key out, and then the
// controller's default text is expected.
StubAnswer challengeAnswer(const QString &id, int code = 1117, const QString &hint = QString())
{
    QJsonObject body{{"error_code", code}, {"captcha_id", id}, {"captcha_image", kImage}};
    if (!hint.isEmpty())
        body.insert("hint", hint);
    return jsonAnswer(body, 403);
}

// A reply with a complete configuration, which ends a request successfully.
StubAnswer issuedAnswer(const QString &protocol = QStringLiteral("xray"))
{
    return StubAnswer::withBody(configReply(issuedConfig(protocol)), "application/json");
}

// A record without containers has nothing to connect with, so validating it has to ask the
// gateway. The default container is removed too, as it would otherwise name one that is no longer
// there.
QJsonObject withoutContainers(QJsonObject record)
{
    record.remove("containers");
    record.remove("defaultContainer");
    return record;
}

// This instant decides whether a record that does have containers is used as it is or fetched
// again: kFuture leads to no request, kPast to one.
QJsonObject expiringAt(const QJsonObject &record, const QString &instant)
{
    return withApiConfig(record, "public_key", QJsonObject{{"expires_at", instant}});
}

// Both instants lie far from any likely run date and are given in UTC, so the results depend
// neither on the day nor on the time zone.
const QString kFuture = QStringLiteral("2099-01-01T00:00:00Z");
const QString kPast = QStringLiteral("2001-01-01T00:00:00Z");

} // namespace

// Needed to carry answers, alone or in lists, through the test data columns.
Q_DECLARE_METATYPE(StubAnswer)

// The subscription's window controller over the real subscription core,
// repositories, keyring and connection controller, against the stub gateway
// on loopback (through the test transport) or without a transport, as the
// product runs. What it emits is read as one ordered log.
class TestSubscriptionUiController : public QObject
{
    Q_OBJECT

    GatewayFixture m_gateway;
    // Lives as long as the test object, so files from one test are still there in the next. A test
    // that expects a file to be absent needs a name that no other test writes.
    QTemporaryDir m_dir;
    // The objects from here to m_desktop are created by init() in this order and dropped by
    // cleanup() in reverse, because later ones hold plain pointers to earlier ones.
    std::unique_ptr<ServersController> m_servers;
    std::unique_ptr<SubscriptionController> m_subscription;
    std::unique_ptr<ServicesCatalogController> m_catalogue;
    std::unique_ptr<StoreController> m_store;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<VpnConnection> m_vpn;
    std::unique_ptr<ConnectionController> m_connection;
    std::unique_ptr<ApiServicesModel> m_services;
    std::unique_ptr<ApiSubscriptionPlansModel> m_plans;
    std::unique_ptr<ApiBenefitsModel> m_benefits;
    std::unique_ptr<ApiAccountInfoModel> m_account;
    std::unique_ptr<ApiCountryModel> m_countries;
    std::unique_ptr<ApiDevicesModel> m_devices;
    std::unique_ptr<SubscriptionUiController> m_ui;
    std::unique_ptr<DesktopUrlRecorder> m_desktop;
    // Signal names in the order of emission, some followed by their arguments. For example, a
    // gateway failure reads "errorOccurred", "1100".
    QStringList m_log;
    // Counts the calls of the hook that init() puts in place of the real settle wait.
    int m_settleWaits = 0;

    void answer(const QString &path, const QList<StubAnswer> &answers)
    {
        // The answer has to be scripted before the call that sends the request. A test may script
        // the same path again for its next step.
        m_gateway.stub->script("POST", path, answers);
    }
    // Counts all requests to the path within a test; scripting new answers does not set it back,
    // so the second step of a captcha flow expects 2.
    int sent(const QString &path = kConfigPath) const { return m_gateway.stub->requestCount("POST", path); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // A catalogue of one service, selected.
    void offerService(const QString &type, const QString &protocol)
    {
        // The name given here turns up in the success message, "Free VPN installed successfully.",
        // whatever type is offered.
        const QJsonObject service{{"service_type", type}, {"service_protocol", protocol}, {"is_available", true},
                                  {"service_description", QJsonObject{{"service_name", "Free VPN"}}}};
        m_services->updateModel(QJsonObject{{"user_country_code", "DE"}, {"services", QJsonArray{service}}});
        // importFreeFromGateway() takes no arguments and works on the selected service, so without
        // a selection there would be nothing to import.
        m_services->setServiceIndex(0);
    }

public slots:
    // Every signal of the controller goes into the log by its name.
    void onEvent()
    {
        // sender() and senderSignalIndex() are valid only inside a slot that a signal has called,
        // so this has to be a real slot and not a lambda. It is public because Qt Test runs
        // private slots as test functions.
        const QMetaMethod signal = sender()->metaObject()->method(senderSignalIndex());
        m_log << QString::fromLatin1(signal.name());
    }

private slots:
    // The gateway is started once for the whole run and only renewed for each test. A non-empty
    // text from either step is the reason why the fixture cannot be used.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (const QString error = m_gateway.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
    }

    void init()
    {
        if (const QString error = m_gateway.renew(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        // The repositories are fetched after renew() and not kept from an earlier test, since
        // cleanup() releases the gateway each time.
        SecureServersRepository *servers = m_gateway.servers();
        SecureAppSettingsRepository *settings = m_gateway.appSettings();
        m_servers = std::make_unique<ServersController>(servers, settings);
        m_subscription = std::make_unique<SubscriptionController>(servers, settings);
        m_catalogue = std::make_unique<ServicesCatalogController>(settings);
        m_store = std::make_unique<StoreController>(servers, settings);
        m_settings = std::make_unique<SettingsController>(servers, settings);
        m_vpn = std::make_unique<VpnConnection>(servers, settings);
        // The connection controller works on the same VpnConnection that a test can set to
        // connected by hand.
        m_connection = std::make_unique<ConnectionController>(servers, settings, m_vpn.get());
        m_services = std::make_unique<ApiServicesModel>();
        m_plans = std::make_unique<ApiSubscriptionPlansModel>();
        m_benefits = std::make_unique<ApiBenefitsModel>();
        m_account = std::make_unique<ApiAccountInfoModel>();
        m_countries = std::make_unique<ApiCountryModel>();
        m_devices = std::make_unique<ApiDevicesModel>();
        // The window controller gets plain pointers to nearly everything above, so it is built
        // after them and must be destroyed before them.
        m_ui = std::make_unique<SubscriptionUiController>(
            m_servers.get(), m_services.get(), m_catalogue.get(), m_subscription.get(), m_store.get(), m_plans.get(),
            m_benefits.get(), m_account.get(), m_countries.get(), m_devices.get(), m_settings.get(),
            m_connection.get());
        m_settleWaits = 0;
        // The hook only counts, so the tests do not sit through the wait and can still tell
        // whether one was asked for.
        m_ui->setSettleWait([this] { ++m_settleWaits; });
        m_desktop = std::make_unique<DesktopUrlRecorder>();
        m_log.clear();
        // Every signal goes into one log; captchaRequired and errorOccurred
        // also carry what the window shows.
        const QMetaObject *meta = m_ui->metaObject();
        // Starting at methodOffset() leaves out what is inherited from QObject, such as
        // destroyed(), which would otherwise end up in the log.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // A signal with a default argument also has a clone without it.
            if (method.methodType() == QMetaMethod::Signal && !(method.attributes() & QMetaMethod::Cloned))
                connect(m_ui.get(), method, this, metaObject()->method(metaObject()->indexOfSlot("onEvent()")));
        }
        // These connections come after the loop on purpose: Qt calls slots in the order they were
        // connected, so the name is logged before its arguments. The image is left out; a
        // challenge logs its name, id and hint.
        connect(m_ui.get(), &SubscriptionUiController::captchaRequired, this,
                [this](const QString &id, const QString &, const QString &hint) { m_log << id << hint; });
        // The number follows the name, so the tables can state errors as plain codes.
        connect(m_ui.get(), &SubscriptionUiController::errorOccurred, this,
                [this](ErrorCode code) { m_log << QString::number(int(code)); });
        connect(m_ui.get(), &SubscriptionUiController::configValidated, this,
                [this](bool valid) { m_log << (valid ? "true" : "false"); });
        // The signals in this list share one signature, a single text, which the braced list needs
        // to have one pointer type. The install signal has an extra number and is therefore
        // connected on its own below.
        for (auto message : {&SubscriptionUiController::reloadServerFromApiFinished,
                             &SubscriptionUiController::changeApiCountryFinished,
                             &SubscriptionUiController::apiConfigRemoved, &SubscriptionUiController::apiServerRemoved,
                             &SubscriptionUiController::renewalLinkReceived})
            connect(m_ui.get(), message, this, [this](const QString &text) { m_log << text; });
        connect(m_ui.get(), &SubscriptionUiController::installServerFromApiFinished, this,
                [this](const QString &text, int) { m_log << text; });
    }

    void cleanup()
    {
        // The exact reverse of init(): the window controller goes before the models and
        // controllers it points to, the connection controller before m_vpn, and the gateway with
        // its repositories last.
        m_desktop.reset();
        m_ui.reset();
        m_devices.reset();
        m_countries.reset();
        m_account.reset();
        m_benefits.reset();
        m_plans.reset();
        m_services.reset();
        m_connection.reset();
        m_vpn.reset();
        m_settings.reset();
        m_store.reset();
        m_catalogue.reset();
        m_subscription.reset();
        m_servers.reset();
        m_gateway.release();
    }

    // The check before a connection to the default server.
    void validateConfig_data()
    {
        // "log" is the complete expected log, so an extra signal fails a row just as a missing one
        // does.
        QTest::addColumn<QJsonObject>("record"); // empty: no default server
        QTest::addColumn<bool>("transport");
        QTest::addColumn<QList<StubAnswer>>("answers");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("requests");

        const QJsonObject premium = premiumRecord("xray");
        // Without containers the gateway has to be asked, which makes this record the way into the
        // captcha and error rows.
        const QJsonObject bare = withoutContainers(premium);
        const QString defaultHint = QStringLiteral("Enter the digits from the image to continue");
        // With nothing to check the result is false, but no error is shown.
        QTest::newRow("no default server") << QJsonObject() << true << QList<StubAnswer>()
                                           << QStringList{"configValidated", "false"} << 0;
        // Containers are present and the key has not expired, so the answer is true without a
        // request.
        QTest::newRow("current gateway server") << expiringAt(premium, kFuture) << true << QList<StubAnswer>()
                                                << QStringList{"configValidated", "true"} << 0;
        // The missing transport is reported as 1109 before the negative result, and no request is
        // counted.
        QTest::newRow("no transport, no containers")
            << bare << false << QList<StubAnswer>() << QStringList{"errorOccurred", "1109", "configValidated", "false"}
            << 0;
        // The containers are there but the key has expired, so one request fetches a new
        // configuration before the result is true.
        QTest::newRow("expired configuration refreshed") << expiringAt(premium, kPast) << true
                                                         << QList<StubAnswer>{issuedAnswer()}
                                                         << QStringList{"configValidated", "true"} << 1;
        // The check ends with false at once while the captcha is open. A second configValidated
        // with true follows after solving, as captchaFlows() shows.
        QTest::newRow("captcha with hint")
            << bare << true << QList<StubAnswer>{challengeAnswer("cap-1", 1117, "Type it")}
            << QStringList{"captchaRequired", "cap-1", "Type it", "configValidated", "false"} << 1;
        QTest::newRow("captcha without hint")
            << bare << true << QList<StubAnswer>{challengeAnswer("cap-1")}
            << QStringList{"captchaRequired", "cap-1", defaultHint, "configValidated", "false"} << 1;
        // Without an image there is nothing to show, so code 1117 is passed on as a plain error
        // and no captcha is waiting afterwards.
        QTest::newRow("captcha without image")
            << bare << true << QList<StubAnswer>{jsonAnswer({{"error_code", 1117}, {"captcha_id", "cap-1"}}, 403)}
            << QStringList{"errorOccurred", "1117", "configValidated", "false"} << 1;
        // Code 1112 has a signal of its own here and does not appear as errorOccurred.
        QTest::newRow("expired on the server")
            << bare << true << QList<StubAnswer>{jsonAnswer({{"error_code", 1112}}, 402)}
            << QStringList{"subscriptionExpiredOnServer", "configValidated", "false"} << 1;
    }

    void validateConfig()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, transport);
        QFETCH(QList<StubAnswer>, answers);
        QFETCH(QStringList, log);
        QFETCH(int, requests);
        // store() returns the id of the new record, which is made the default because
        // validateConfig() checks just that server.
        if (!record.isEmpty())
            m_servers->setDefaultServer(m_gateway.store(record));
        if (transport)
            m_gateway.useTransport();
        if (!answers.isEmpty())
            answer(kConfigPath, answers);

        // The log is read straight after the call, without an event loop, so the result must have
        // been signalled by the time it returns.
        m_ui->validateConfig();
        QCOMPARE(m_log, log);
        QCOMPARE(sent(), requests);
        // A captcha counts as waiting exactly when the window was asked to show one, so the
        // image-less challenge gives false.
        QCOMPARE(m_ui->isCaptchaAwaitingUser(), log.contains("captchaRequired"));
        // lastBody() has a meaning only if something was sent. The mark is true because this check
        // comes before a connection.
        if (requests > 0)
            QCOMPARE(m_gateway.lastBody().value("is_connect_event"), QJsonValue(true));
    }

    // The captcha flows of both kinds: the first request answers with a
    // challenge, then the user (or the window) acts and the gateway answers.
    void captchaFlows_data()
    {
        // "then" answers the second request, the one that the action causes. "log" covers that
        // second step alone, and "awaiting" says whether a captcha is still open after it.
        QTest::addColumn<QString>("flow"); // import, refresh, validation
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<StubAnswer>>("then");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("awaiting");

        const QString hint = QStringLiteral("Enter the digits from the image to continue");
        const QStringList newChallenge{"captchaRequired", "cap-2", hint};
        // The three flows start in different ways but share the captcha handling, so each gets the
        // same eight rows, 24 in all.
        for (const QString flow : {"import", "refresh", "validation"}) {
            const QByteArray kind = flow.toLatin1();
            // A solved captcha first asks the window to close the dialog, then reports in the way
            // of the flow that was interrupted.
            QStringList solved{"captchaFlowDismissRequested"};
            if (flow == "import")
                solved << "installServerFromApiFinished" << "Free VPN installed successfully.";
            else if (flow == "refresh")
                solved << "updateServerFromApiFinished";
            else
                solved << "configValidated" << "true";
            QTest::addRow("%s solved", kind.constData()) << flow << "solve" << QList<StubAnswer>{issuedAnswer()}
                                                          << solved << false;
            // The challenge cap-2 takes the place of cap-1 and the flow goes on waiting.
            QTest::addRow("%s new image", kind.constData()) << flow << "refresh image"
                                                             << QList<StubAnswer>{challengeAnswer("cap-2")}
                                                             << newChallenge << true;
            // The gateway may drop the captcha and answer the request for a new image with a
            // configuration; the flow must then finish as if it had been solved.
            QTest::addRow("%s new image answers a config", kind.constData())
                << flow << "refresh image" << QList<StubAnswer>{issuedAnswer()} << solved << false;
            // A wrong answer brings a new challenge with the reply, so the window gets the next
            // image and no error.
            for (const int code : {1118, 1119})
                QTest::addRow("%s wrong answer %d", kind.constData(), code)
                    << flow << "solve" << QList<StubAnswer>{challengeAnswer("cap-2", code)} << newChallenge << true;
            // A failure other than a challenge ends the flow: nothing waits any more, and no
            // request to close the dialog is expected.
            QTest::addRow("%s final failure", kind.constData())
                << flow << "solve" << QList<StubAnswer>{StubAnswer::withStatus(500)}
                << QStringList{"errorOccurred", "1100"} << false;
            // Refresh and validation act on a stored server and report its expiry by signal. An
            // import has no such server yet, so the code comes as a plain error.
            QTest::addRow("%s expired", kind.constData())
                << flow << "solve" << QList<StubAnswer>{jsonAnswer({{"error_code", 1112}}, 402)}
                << (flow == "import" ? QStringList{"errorOccurred", "1112"} : QStringList{"subscriptionExpiredOnServer"})
                << false;
            // Closing the dialog calls nothing on the controller, so the captcha stays open and no
            // second request goes out.
            QTest::addRow("%s dialog closed", kind.constData())
                << flow << "close" << QList<StubAnswer>() << QStringList() << true;
        }
    }

    void captchaFlows()
    {
        QFETCH(QString, flow);
        QFETCH(QString, action);
        QFETCH(QList<StubAnswer>, then);
        QFETCH(QStringList, log);
        QFETCH(bool, awaiting);
        m_gateway.useTransport();
        answer(kConfigPath, {challengeAnswer("cap-1")});
        // The missing containers make the validation flow send a request; the refresh uses the
        // same record through its id.
        const QString id = m_gateway.store(withoutContainers(premiumRecord("xray")));
        m_servers->setDefaultServer(id);
        // The offered type is the free one, while the stored record is premium. An offer that
        // matches a stored service would be refused before any request.
        offerService(ServiceRecord::kFreeType, "xray");
        // Import and refresh return false although nothing has failed for good; the flow is merely
        // interrupted. Validation reports through its signal instead.
        if (flow == "import")
            QVERIFY(!m_ui->importFreeFromGateway());
        else if (flow == "refresh")
            QVERIFY(!m_ui->updateServiceFromGateway(id, "", ""));
        else
            m_ui->validateConfig();
        // Only the beginning is compared, because the hint and, for a validation, the negative
        // result follow.
        QCOMPARE(m_log.mid(0, 2), (QStringList{"captchaRequired", "cap-1"}));
        QVERIFY(m_ui->isCaptchaAwaitingUser());
        // Kept to show that the repeated request asks for the same thing as the interrupted one.
        const QJsonObject first = m_gateway.lastBody();
        // From here the log holds the second step only, which is what the table describes.
        m_log.clear();

        if (!then.isEmpty())
            answer(kConfigPath, then);
        if (action == "solve")
            m_ui->onCaptchaSolved("cap-1", "123456");
        else if (action == "refresh image")
            m_ui->onRefreshCaptchaRequested();
        QCOMPARE(m_log, log);
        QCOMPARE(m_ui->isCaptchaAwaitingUser(), awaiting);
        // One request opened the captcha and the action sent one more, except for closing, which
        // sends nothing.
        QCOMPARE(sent(), action == "close" ? 1 : 2);
        if (action == "solve") {
            QCOMPARE(m_gateway.lastBody().value("captcha_id").toString(), QStringLiteral("cap-1"));
            QCOMPARE(m_gateway.lastBody().value("captcha_solution").toString(), QStringLiteral("123456"));
            // Protocol and connect mark must survive the captcha, or the solved request would be a
            // different one from that which was challenged.
            QCOMPARE(m_gateway.lastBody().value("service_protocol"), first.value("service_protocol"));
            QCOMPARE(m_gateway.lastBody().value("is_connect_event"), first.value("is_connect_event"));
        } else if (action == "refresh image") {
            // Asking for another image is not an answer, so no solution may be sent along.
            QVERIFY(!m_gateway.lastBody().contains("captcha_solution"));
        }

        // After the end, another answer sends nothing; while still
        // awaiting, it goes out.
        m_log.clear();
        // The 500 matters: while a captcha waits, the next answer is sent, fails and ends the
        // flow, so the image request after it sends nothing.
        answer(kConfigPath, {StubAnswer::withStatus(500)});
        m_ui->onCaptchaSolved("cap-2", "1");
        m_ui->onRefreshCaptchaRequested();
        // At most one request is added. A new image gives 2 + 1 = 3, a closed dialog 1 + 1 = 2,
        // and a solved captcha stays at 2.
        QCOMPARE(sent(), (action == "close" ? 1 : 2) + (awaiting ? 1 : 0));
    }

    void nothingIsSentWhileNoCaptchaWaits()
    {
        m_gateway.useTransport();
        // The stored record could well be refreshed, so it is the missing challenge, not a missing
        // server, that keeps the calls from sending.
        m_gateway.store(withoutContainers(premiumRecord("xray")));
        m_ui->onCaptchaSolved("cap-1", "1234");
        m_ui->onRefreshCaptchaRequested();
        QCOMPARE(m_gateway.stub->requests().size(), 0);
        QVERIFY(m_log.isEmpty());
    }

    void importOfAStoredServiceSendsNothing()
    {
        m_gateway.useTransport();
        m_gateway.store(premiumRecord("xray"));
        // The offer is for the premium service that was stored just before, so the import stops
        // with 1101 before the gateway is asked.
        offerService("corvel-premium", "xray");
        QVERIFY(!m_ui->importFreeFromGateway());
        QCOMPARE(m_log, (QStringList{"errorOccurred", "1101"}));
        QCOMPARE(m_gateway.stub->requests().size(), 0);
    }

    void importedServerBecomesDefaultWhileDisconnected_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("disconnected") << false;
        QTest::newRow("connected") << true;
    }

    void importedServerBecomesDefaultWhileDisconnected()
    {
        QFETCH(bool, connected);
        m_gateway.useTransport();
        // One server is stored and made the default first, so that the default has something to
        // change from.
        const QString first = m_gateway.store(premiumRecord("xray"));
        m_servers->setDefaultServer(first);
        // The state is set directly, without a tunnel; the window controller learns of it through
        // the connection controller.
        if (connected)
            m_vpn->setConnectionState(Vpn::Connected);
        offerService(ServiceRecord::kFreeType, "xray");
        answer(kConfigPath, {issuedAnswer()});

        QVERIFY(m_ui->importFreeFromGateway());
        QCOMPARE(m_log, (QStringList{"installServerFromApiFinished", "Free VPN installed successfully."}));
        QCOMPARE(m_servers->getServersCount(), 2);
        // The list had one entry, so the imported server is the one at index 1.
        const QString imported = m_servers->getServerId(1);
        QVERIFY(imported != first);
        // While connected the default stays on the first server, and the import is still stored.
        QCOMPARE(m_servers->getDefaultServerId(), connected ? first : imported);
    }

    void refreshOutcome_data()
    {
        // An empty country code means no change of country. "connectEvent" is the mark expected in
        // the request, and "ok" the return value.
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QString>("countryName");
        QTest::addColumn<bool>("reload");
        QTest::addColumn<StubAnswer>("reply");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("connectEvent");
        QTest::addColumn<bool>("ok");

        // The key is still valid in every row, yet each sends a request: a refresh asked for by
        // the user does not wait for the expiry.
        const QJsonObject premium = expiringAt(premiumRecord("xray"), kFuture);
        // A reload has a message of its own and does not count as a connect event.
        QTest::newRow("reload only") << premium << "" << "" << true << issuedAnswer()
                                     << QStringList{"reloadServerFromApiFinished", "API config reloaded"} << false << true;
        // The name is there for the message, and a change of country does not count as a connect
        // event either.
        QTest::newRow("new country")
            << premium << "FR" << "France" << false << issuedAnswer()
            << QStringList{"changeApiCountryFinished", "Successfully changed the country of connection to France"}
            << false << true;
        // With neither a country nor a reload, the refresh finishes without a text and is marked
        // as a connect event.
        QTest::newRow("plain refresh") << premium << "" << "" << false << issuedAnswer()
                                       << QStringList{"updateServerFromApiFinished"} << true << true;
        // A past end date adds the hint that a renewal is needed, logged ahead of the usual
        // ending; the refresh itself still succeeds.
        QTest::newRow("subscription ended")
            << withApiConfig(premium, "subscription", QJsonObject{{"end_date", kPast}}) << "" << "" << false
                                         << issuedAnswer()
                                         << QStringList{"subscriptionRefreshNeeded", "updateServerFromApiFinished"}
                                         << true << true;
        // The mark stored in the record has the same effect as a past end date, here combined with
        // a reload.
        QTest::newRow("marked expired by the server")
            << withApiConfig(premium, "subscription_expired_by_server", true) << "" << "" << true << issuedAnswer()
            << QStringList{"subscriptionRefreshNeeded", "reloadServerFromApiFinished", "API config reloaded"} << false << true;
        // The call returns false, but the window gets the expiry signal and no error.
        QTest::newRow("expired on the server") << premium << "" << "" << false
                                               << jsonAnswer({{"error_code", 1112}}, 402)
                                               << QStringList{"subscriptionExpiredOnServer"} << true << false;
        QTest::newRow("gateway error") << premium << "" << "" << false << StubAnswer::withStatus(500)
                                       << QStringList{"errorOccurred", "1100"} << true << false;
    }

    void refreshOutcome()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, countryCode);
        QFETCH(QString, countryName);
        QFETCH(bool, reload);
        QFETCH(StubAnswer, reply);
        QFETCH(QStringList, log);
        QFETCH(bool, connectEvent);
        QFETCH(bool, ok);
        m_gateway.useTransport();
        const QString id = m_gateway.store(record);
        answer(kConfigPath, {reply});

        // The result is there when the call returns, so return value, log and request can be
        // compared at once.
        QCOMPARE(m_ui->updateServiceFromGateway(id, countryCode, countryName, reload), ok);
        QCOMPARE(m_log, log);
        QCOMPARE(m_gateway.lastBody().value("is_connect_event"), QJsonValue(connectEvent));
    }

    void keyAndQrCodes()
    {
        // A key long enough for several codes.
        const QString key = "vpn://" + QString::fromLatin1(test::randomBytes(2600).toBase64(QByteArray::Base64UrlEncoding));
        const QString id = m_gateway.store(withApiConfig(premiumRecord("xray"), "vpn_key", key));
        QSignalSpy ready(m_ui.get(), &SubscriptionUiController::vpnKeyExportReady);

        m_ui->prepareVpnKeyExport(id);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(m_ui->vpnKey(), key);
        const QByteArray payload = key.mid(6).toUtf8();
        // Division rounded up: a payload one byte longer than a chunk needs two codes.
        const int chunks = int((payload.size() + qrseries::chunkSize - 1) / qrseries::chunkSize);
        // With a single code, the joining of the series would not be tested at all.
        QVERIFY(chunks > 1);
        QCOMPARE(m_ui->property("qrCodesCount").toInt(), chunks);
        QString error;
        // The images are scanned and put together again, which checks their content and order and
        // not just their number.
        QCOMPARE(test::scanQrSeries(m_ui->qrCodes(), &error), payload);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // An unreadable server leaves the prepared key as it was.
        m_log.clear();
        // No record has this id, so the call fails with 1102. Key and codes must stay together:
        // neither may be cleared while the other remains.
        m_ui->prepareVpnKeyExport("gone");
        QCOMPARE(m_log, (QStringList{"errorOccurred", "1102"}));
        QCOMPARE(m_ui->vpnKey(), key);
        QCOMPARE(m_ui->qrCodesCount(), chunks);
    }

    void keyFiles()
    {
        const QString keyA = QStringLiteral("vpn://key-of-a");
        const QString a = m_gateway.store(withApiConfig(premiumRecord("xray"), "vpn_key", keyA), "a");
        const QString b = m_gateway.store(withApiConfig(premiumRecord("cwg"), "vpn_key", "vpn://key-of-b"), "b");
        QSignalSpy ready(m_ui.get(), &SubscriptionUiController::vpnKeyExportReady);

        // An empty path is refused with 1202 before a key is prepared, so the ready signal does
        // not come.
        QVERIFY(!m_ui->exportVpnKey(a, QString()));
        QCOMPARE(m_log, (QStringList{"errorOccurred", "1202"}));
        QCOMPARE(ready.count(), 0);

        // The key of a is prepared first, then b is exported: the file must hold the key of b and
        // not the one still in memory.
        m_ui->prepareVpnKeyExport(a);
        QVERIFY(m_ui->exportVpnKey(b, file("b.vpn")));
        QCOMPARE(readTestFile(file("b.vpn")), QByteArray("vpn://key-of-b"));

        m_ui->prepareVpnKeyExport(a);
        m_log.clear();
        QVERIFY(!m_ui->exportVpnKey("gone", file("gone.vpn")));
        // The log was cleared just before, so both errors come from the single export call. The
        // key of a is still prepared and must not end up in a file for a server that does not
        // exist.
        QCOMPARE(m_log, (QStringList{"errorOccurred", "1102", "errorOccurred", "1102"}));
        QVERIFY(!QFile::exists(file("gone.vpn")));

        // The folder is missing, so writing fails; the call returns false and creates nothing.
        QVERIFY(!m_ui->exportVpnKey(a, file("no-such-folder/a.vpn")));
        QVERIFY(!QFile::exists(file("no-such-folder/a.vpn")));
    }

    void nativeConfigIsWrittenThenTheAccountReloaded()
    {
        m_gateway.useTransport();
        const QString id = m_gateway.store(premiumRecord("xray"));
        answer("/v1/native_config", {jsonAnswer({{"config", "[Interface]\nAddress = 10.0.0.2/32\n"}})});
        // The entry has this installation's own id and the device source, so after the reload it
        // is counted in the device model.
        const QJsonObject device{{"installation_uuid", m_gateway.appSettings()->getInstallationUuid(true)},
                                 {"source_type", IssuedConfig::kDeviceSource}, {"server_country_code", "NL"}};
        answer("/v1/account_info",
               {jsonAnswer({{"available_countries", QJsonArray{QJsonObject{{"server_country_code", "NL"}}}},
                            {"issued_configs", QJsonArray{device}}})});

        // Without a file name the gateway is not asked at all, so no configuration is issued that
        // could not be saved.
        QVERIFY(!m_ui->exportNativeConfig(id, "NL", QString()));
        QCOMPARE(m_log, (QStringList{"errorOccurred", "1202"}));
        QCOMPARE(m_gateway.stub->requests().size(), 0);

        m_log.clear();
        QVERIFY(m_ui->exportNativeConfig(id, "NL", file("native.conf")));
        QCOMPARE(readTestFile(file("native.conf")), QByteArray("[Interface]\nAddress = 10.0.0.2/32\n"));
        QCOMPARE(sent("/v1/account_info"), 1);
        // The order matters: the account is read after the configuration was issued, so the
        // reloaded lists can contain it.
        QCOMPARE(m_gateway.stub->requests().constFirst().path(), QByteArray("/v1/native_config"));
        // The reload after an export waits once, whereas getAccountInfo() with false does not
        // wait.
        QCOMPARE(m_settleWaits, 1);
        // Both models were empty before, so their single rows come from the reload.
        QCOMPARE(m_countries->rowCount(), 1);
        QCOMPARE(m_devices->rowCount(), 1);
        QVERIFY(m_log.isEmpty());

        // A folder that cannot be written: false, the account still reloaded.
        QVERIFY(!m_ui->exportNativeConfig(id, "NL", file("missing/native.conf")));
        QCOMPARE(sent("/v1/account_info"), 2);
    }

    void accountInfo()
    {
        m_gateway.useTransport();
        const QString id = m_gateway.store(premiumRecord("xray"));
        answer("/v1/account_info", {jsonAnswer({{"active_device_count", 2}})});
        QVERIFY(m_ui->getAccountInfo(id, false));
        QCOMPARE(m_settleWaits, 0);
        // An empty id ends with 101 before anything is sent, which is why the count below stays at
        // 1.
        QVERIFY(!m_ui->getAccountInfo("", false));
        QCOMPARE(m_log, (QStringList{"errorOccurred", "101"}));
        QCOMPARE(sent("/v1/account_info"), 1);
    }

    void renewalLink_data()
    {
        // "gw" is the id of the record that renewalLink() stores without naming one.
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<StubAnswer>("reply");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("link") << "gw" << jsonAnswer({{"renewal_url", "https://pay.example.invalid/r"}})
                              << QStringList{"renewalLinkReceived", "https://pay.example.invalid/r"};
        // A reply that lacks the link is passed over in silence: neither a link nor an error is
        // signalled.
        QTest::newRow("reply without a link") << "gw" << jsonAnswer({{"other", 1}}) << QStringList();
        QTest::newRow("gateway error") << "gw" << StubAnswer::withStatus(500) << QStringList{"errorOccurred", "1100"};
        // The scripted 500 is not used, since the empty id is refused first; the log would show
        // 1100 otherwise.
        QTest::newRow("empty id") << "" << StubAnswer::withStatus(500) << QStringList{"errorOccurred", "101"};
    }

    void renewalLink()
    {
        QFETCH(QString, serverId);
        QFETCH(StubAnswer, reply);
        QFETCH(QStringList, log);
        m_gateway.useTransport();
        m_gateway.store(premiumRecord("xray"));
        answer("/v1/renewal_link", {reply});
        m_ui->getRenewalLink(serverId);
        // The refusal is signalled during the call itself, so there is nothing to wait for.
        if (serverId.isEmpty()) {
            QCOMPARE(m_log, log);
            QCOMPARE(m_gateway.stub->requests().size(), 0);
            return;
        }
        // The link is fetched in the background by a future watcher that is a child of the
        // controller. Waiting until none is left also covers the reply without a link, which gives
        // no signal to wait for.
        QTRY_VERIFY(m_ui->findChildren<QFutureWatcherBase *>().isEmpty());
        QCOMPARE(m_log, log);
        // The controller hands the link over by signal and does not open it in the browser itself.
        QVERIFY(m_desktop->opened.isEmpty());
    }

    // The product has no transport: nothing counts as done.
    void revocationsFailWithoutTransport()
    {
        // useTransport() is left out here, so each of the three calls ends in 1109 and the server
        // stays stored.
        const QString id = m_gateway.store(premiumRecord("xray"));
        QVERIFY(!m_ui->deactivateDevice(id));
        QVERIFY(!m_ui->deactivateExternalDevice(id, "other", "NL"));
        QVERIFY(!m_ui->revokeNativeConfig(id, "NL"));
        QCOMPARE(m_log, (QStringList{"errorOccurred", "1109", "errorOccurred", "1109", "errorOccurred", "1109"}));
        QCOMPARE(m_servers->getServersCount(), 1);
    }

    void catalogueAndSelection()
    {
        m_gateway.useTransport();
        // One plan and one benefit are enough to show that the selected service fills both side
        // models.
        const QJsonObject plan{{"store_product_id", "p1"}, {"price_amount", 9.5}};
        const QJsonObject service{{"service_type", "corvel-premium"}, {"service_protocol", "vless"},
                                  {"service_description",
                                   QJsonObject{{"service_name", "Premium"},
                                               {"subscription_plans", QJsonArray{plan}},
                                               {"benefits", QJsonArray{QJsonObject{{"title", "Fast"}}}}}}};
        answer("/v1/services", {jsonAnswer({{"user_country_code", "DE"}, {"services", QJsonArray{service}}})});
        QVERIFY(m_ui->fillAvailableServices());
        QCOMPARE(m_services->rowCount(), 1);
        // No index is set in this test: filling the catalogue selects a service by itself, and
        // plans and benefits follow that selection.
        QCOMPARE(m_services->getSelectedServiceName(), QStringLiteral("Premium"));
        QCOMPARE(m_plans->rowCount(), 1);
        QCOMPARE(m_benefits->rowCount(), 1);
        QCOMPARE(m_ui->currentActivePlanInfo(), (QVariantMap{{"hasActivePlan", false}}));
        // The two store calls differ in their result, but neither may signal anything.
        QVERIFY(!m_ui->importPremiumFromStore("p1"));
        QVERIFY(m_ui->restoreServiceFromStore());

        answer("/v1/services", {StubAnswer::withStatus(500)});
        QVERIFY(!m_ui->fillAvailableServices());
        // The log was not cleared in this test, so the single entry also shows that the calls
        // before the failing one were silent.
        QCOMPARE(m_log, (QStringList{"errorOccurred", "1100"}));
        // A failed fetch leaves the earlier catalogue in place instead of emptying the window.
        QCOMPARE(m_services->rowCount(), 1);
    }

    // An empty server id reaches no record: every operation fails with its
    // signal, nothing is sent and nothing stored changes.
    void emptyServerIds()
    {
        m_gateway.useTransport();
        m_gateway.store(premiumRecord("xray"));
        // Taken as a whole, so that a change to any stored record would show up in the comparison
        // at the end.
        const QByteArray before = m_gateway.storedServersList();
        // Kept as a list of calls so that each runs with a cleared log and has to report its own
        // error; the index in the message tells which one failed.
        const QList<std::function<bool()>> calls{
            [this] { return m_ui->updateServiceFromGateway("", "FR", "France", true); },
            [this] { return m_ui->revokeNativeConfig("", "NL"); },
            [this] { return m_ui->exportNativeConfig("", "NL", file("empty-id.conf")); },
            [this] { return m_ui->exportVpnKey("", file("empty-id.vpn")); },
            [this] { return m_ui->getAccountInfo("", true); },
        };
        for (qsizetype i = 0; i < calls.size(); ++i) {
            m_log.clear();
            QVERIFY2(!calls.at(i)(), qPrintable(QString::number(i)));
            QVERIFY2(m_log.contains("errorOccurred"), qPrintable(QString::number(i)));
        }
        // Nothing stored under it is nothing left to deactivate.
        m_log.clear();
        // Unlike the calls above, these two succeed with an empty id and stay silent.
        QVERIFY(m_ui->deactivateDevice(""));
        QVERIFY(m_ui->deactivateExternalDevice("", "other", "NL"));
        QVERIFY(m_log.isEmpty());
        // These calls return nothing or an empty value, so the check that matters for them is the
        // unchanged server list at the end.
        m_ui->prepareVpnKeyExport("");
        m_ui->setCurrentProtocol("", "vless");
        QVERIFY(m_ui->currentProtocol("").isEmpty());
        QVERIFY(!m_ui->isVlessProtocol(""));
        QVERIFY(m_ui->availableProtocols("").isEmpty());
        QCOMPARE(m_gateway.stub->requests().size(), 0);
        QVERIFY(!QFile::exists(file("empty-id.conf")));
        QVERIFY(!QFile::exists(file("empty-id.vpn")));
        QCOMPARE(m_gateway.storedServersList(), before);
    }

    void removal()
    {
        m_gateway.useTransport();
        answer("/v1/revoke_config", {jsonAnswer({})});
        const QString id = m_gateway.store(premiumRecord("xray"));
        // The name is read before the removal, as the record that holds it is gone when the
        // message is compared.
        const QString name = m_servers->getServerName(id);
        QVERIFY(!name.isEmpty());
        m_ui->removeApiConfig(id);
        QCOMPARE(m_log, (QStringList{"apiConfigRemoved", "API config removed"}));
        // Removing the configuration empties the containers but keeps the record, so the server
        // can still be found by its id.
        QVERIFY(m_gateway.servers()->apiV2Server(id)->containers.isEmpty());
        m_log.clear();
        // The second step deletes the record itself, and its message names the server.
        m_ui->removeServer(id);
        QCOMPARE(m_log, (QStringList{"apiServerRemoved", QStringLiteral("Server '%1' was removed").arg(name)}));
        QCOMPARE(m_servers->getServersCount(), 0);
        m_log.clear();
        // An empty id is ignored here without any signal, unlike the failing calls in
        // emptyServerIds().
        m_ui->removeServer("");
        QVERIFY(m_log.isEmpty());
    }
};

// The moc output is included below for the same reason as in other single-file tests: the Q_OBJECT
// class has no header of its own.
QTEST_MAIN(TestSubscriptionUiController)
#include "tst_subscriptionuicontroller.moc"
