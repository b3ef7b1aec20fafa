/*
 * Checks how the account controllers answer when no gateway transport is set: validation goes by
 * the stored server record, account reads leave the store untouched, the catalogue fails and news
 * is empty, unless a test scripts another answer. init() builds both repositories on one
 * keyring-backed store for each test and cleanup() takes them down again. The tests put a
 * controller on top of these and watch its signals with spies. Validation and news answer through
 * the event loop, so a test first checks that nothing came during the call and then waits.
 */
#include <QTest>

#include "client/account/controllers/apinewsuicontroller.h"
#include "common/model/countrycode.h"
#include "client/account/controllers/newscontroller.h"
#include "client/account/controllers/servicescatalogcontroller.h"
#include "client/account/controllers/servicescataloguicontroller.h"
#include "client/account/controllers/subscriptionuicontroller.h"
#include "client/account/models/apiservicesmodel.h"
#include "client/account/models/newsmodel.h"
#include "client/servers/controllers/serverscontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "serverrecords.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;

// The account side answers as a client whose backend is not there: reads are
// empty, nothing is stored, and the check before connecting answers from the
// stored record; tests script other answers.
class TestAccountStandIns : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    // Both repositories work on the store that m_settings owns, so they are made after it and
    // destroyed before it.
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;

    // The server list as raw stored bytes, so that a rewrite that changes anything in it shows up
    // in a comparison.
    QByteArray storedList() const
    {
        return m_settings->store()->value(SecureServersRepository::kServersListKey).toByteArray();
    }

    // Only the servers controller is real. The other collaborators are null, so tests may call
    // just those methods that manage without them.
    std::unique_ptr<SubscriptionUiController> subscription(ServersController *servers)
    {
        return std::make_unique<SubscriptionUiController>(servers, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

private slots:
    void normalizeCountryCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("normalized");
        // A code that is given wins over the fallback and is only put in upper case.
        QTest::newRow("code") << "de" << "fr-FR" << "DE";
        // The fallback counts up to its first dash: "pt-BR" gives "pt" and then "PT", while "-x"
        // has nothing before the dash and gives an empty code.
        QTest::newRow("fallback language part") << "" << "pt-BR" << "PT";
        QTest::newRow("fallback without dash") << "" << "nl" << "NL";
        QTest::newRow("both empty") << "" << "" << "";
        QTest::newRow("fallback starting with a dash") << "" << "-x" << "";
    }

    void normalizeCountryCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, fallback);
        QFETCH(QString, normalized);
        QCOMPARE(corvel::normalizeCountryCode(code, fallback), normalized);
    }

    void init()
    {
        // The country code test is a pure function call; leaving early lets it run where no
        // keyring is available.
        if (QByteArray(QTest::currentTestFunction()) == "normalizeCountryCode")
            return;
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        m_servers = std::make_unique<SecureServersRepository>(m_settings->store());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
    }

    // Takes things down in the reverse order of init(). After the country code test the pointers
    // are null and the resets do nothing.
    void cleanup()
    {
        m_appSettings.reset();
        m_servers.reset();
        m_settings.reset();
    }

    void validationAnswersFromTheDefaultServer_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("scripted"); // -1: not scripted
        QTest::addColumn<bool>("valid");
        QTest::newRow("gateway with a container") << records::gateway(records::xrayContainer("tls")) << -1 << true;
        QTest::newRow("gateway without containers") << records::gateway() << -1 << false;
        // An empty record stands for having no server: the test skips addServer() for it.
        QTest::newRow("no default server") << QJsonObject() << -1 << false;
        QTest::newRow("scripted false") << records::gateway(records::xrayContainer("tls")) << 0 << false;
    }

    void validationAnswersFromTheDefaultServer()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, scripted);
        QFETCH(bool, valid);
        if (!record.isEmpty())
            m_servers->addServer("gw", record, getConfigType(record));
        ServersController servers(m_servers.get(), m_appSettings.get());
        const auto controller = subscription(&servers);
        // Only 0 and 1 are scripted, as false and true; with -1 the answer comes from the stored
        // record.
        if (scripted >= 0)
            controller->setStandInValidation(scripted == 1);
        QSignalSpy validated(controller.get(), &SubscriptionUiController::configValidated);

        controller->validateConfig();
        // The signal must not come from within validateConfig(); wait() then runs the event loop
        // until it does.
        QCOMPARE(validated.count(), 0);
        QVERIFY(validated.wait());
        QCOMPARE(validated.first().first().toBool(), valid);
    }

    void accountReadsStoreNothing()
    {
        const QJsonObject record = records::gateway(records::xrayContainer("tls"));
        m_servers->addServer("gw", record, getConfigType(record));
        // Taken after the server is added, so only a write by the calls below can make a
        // difference.
        const QByteArray before = storedList();
        ServersController servers(m_servers.get(), m_appSettings.get());
        const auto controller = subscription(&servers);
        QSignalSpy failed(controller.get(), &SubscriptionUiController::errorOccurred);

        controller->getAccountInfo("gw", true);
        // No captcha was asked for, and still neither call may report an error or store anything.
        controller->onCaptchaSolved("id", "answer");
        controller->onRefreshCaptchaRequested();

        QCOMPARE(storedList(), before);
        QCOMPARE(failed.count(), 0);
    }

    // Without a gateway transport the catalogue cannot be read: the window
    // hears the failure and the model stays empty.
    void catalogueFillFailsWithoutGateway()
    {
        ServicesCatalogController catalogue(m_appSettings.get());
        ApiServicesModel model;
        ServicesCatalogUiController controller(&catalogue, &model);
        QSignalSpy failed(&controller, &ServicesCatalogUiController::errorOccurred);

        // The fill answers within the call, so the return value, the signal and the model can be
        // checked without waiting.
        QVERIFY(!controller.fillAvailableServices());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().value<ErrorCode>(), ErrorCode::ApiNotFoundError);
        QCOMPARE(model.rowCount(), 0);
    }

    void newsFetch_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("showError");
        // The expected count of fetchNewsFinished; where it is 0, errorOccurred must come in its
        // place.
        QTest::addColumn<int>("finished");
        QTest::newRow("no news") << int(ErrorCode::NoError) << true << 1;
        QTest::newRow("scripted failure shown") << int(ErrorCode::ApiNotFoundError) << true << 0;
        QTest::newRow("scripted failure quiet") << int(ErrorCode::ApiNotFoundError) << false << 0;
    }

    void newsFetch()
    {
        QFETCH(int, error);
        QFETCH(bool, showError);
        QFETCH(int, finished);
        NewsController news(m_appSettings.get(), m_servers.get());
        news.setStandInAnswer(ErrorCode(error), QJsonArray());
        NewsModel model(m_appSettings.get());
        ApiNewsUiController controller(&model, &news);
        QSignalSpy done(&controller, &ApiNewsUiController::fetchNewsFinished);
        QSignalSpy failed(&controller, &ApiNewsUiController::errorOccurred);

        controller.fetchNews(showError);
        QCOMPARE(done.count() + failed.count(), 0); // the answer comes later
        // Counting both signals together ends the wait on either outcome, and the next line tells
        // which one it was.
        QTRY_COMPARE(done.count() + failed.count(), 1);
        QCOMPARE(done.count(), finished);
        if (!failed.isEmpty()) {
            QCOMPARE(failed.first().at(0).value<ErrorCode>(), ErrorCode(error));
            // The quiet flag does not suppress the signal: it travels as the second argument and
            // is left to the receiver.
            QCOMPARE(failed.first().at(1).toBool(), showError);
        }
        QCOMPARE(model.rowCount(), 0);
    }

    void newsFetchWithoutControllerOnlyLogs()
    {
        NewsModel model(m_appSettings.get());
        ApiNewsUiController controller(&model, nullptr);
        QSignalSpy done(&controller, &ApiNewsUiController::fetchNewsFinished);
        // The test also fails if this exact warning is not logged.
        QTest::ignoreMessage(QtWarningMsg, "NewsController is null, skip fetchNews");
        controller.fetchNews(true);
        // Gives a queued signal the chance to arrive before its absence is checked.
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAccountStandIns)
#include "tst_accountstandins.moc"
