/*
 * Runs news and catalogue requests from the window controllers through the real repositories to a
 * stub gateway, and checks the request sent, the error code and what the models show. The fixture
 * starts once, is renewed before each test and released after it. A test that wants the stub calls
 * useTransport() and scripts its answers before fetching; without that call a request fails at
 * once. News is stored servers in, one POST out, and items into NewsModel, with the outcome told
 * by one of two signals, while a catalogue fill answers within the call.
 */
#include <QTest>

#include <QJsonArray>
#include <QJsonObject>

#include "client/account/controllers/apinewsuicontroller.h"
#include "client/account/controllers/newscontroller.h"
#include "client/account/controllers/servicescatalogcontroller.h"
#include "client/account/controllers/servicescataloguicontroller.h"
#include "client/account/models/apiservicesmodel.h"
#include "client/account/models/newsmodel.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "tests/client/account/support/gatewayrecords.h"
#include "tests/client/account/support/gatewayfixture.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;
using namespace gatewayrecords;

namespace {

const QString kNewsPath = QStringLiteral("/v1/news");

// A server reached by its own login, with no gateway settings. It must add nothing to a news
// request and cause none by itself.
QJsonObject selfHostedRecord()
{
    return {{"hostName", "192.0.2.10"}, {"userName", "root"}, {"password", "pw"}, {"port", 22},
            {"containers", QJsonArray{xrayContainer()}}, {"defaultContainer", "corvel-xray"}};
}

// Makes the comparison independent of the order in the request. Duplicates stay in, so a value
// sent twice still fails the test.
QStringList sorted(const QJsonArray &array)
{
    QStringList values;
    for (const QJsonValue &value : array)
        values << value.toString();
    values.sort();
    return values;
}

// The older item comes first here, so the expected order n2, n1 can only come from sorting by time
// and not from the order of the answer.
const QByteArray kItems = R"([{"id":"n1","title":"One","content":"a","timestamp":"2026-05-01T10:00:00Z"},
                               {"id":"n2","title":"Two","content":"b","timestamp":"2026-05-03T10:00:00Z"}])";

} // namespace

// Lets StubAnswer travel as a test data column, through addColumn() and QFETCH.
Q_DECLARE_METATYPE(StubAnswer)

// The news controller and the news and catalogue window controllers on the
// real repositories and keyring, against the stub gateway on loopback
// (through the test transport) or without a transport, as the product runs.
class TestNewsAndCatalogue : public QObject
{
    Q_OBJECT

    GatewayFixture m_gateway;

private slots:
    void initTestCase()
    {
        // An error text means the fixture could not be set up; the tests are then reported as
        // unavailable rather than judged.
        if (const QString error = m_gateway.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
    }

    void init()
    {
        if (const QString error = m_gateway.renew(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
    }

    void cleanup() { m_gateway.release(); }

    // Without a gateway server nothing is sent, and the fetch counts as a
    // successful empty one.
    void noGatewayServerSendsNothing()
    {
        m_gateway.useTransport();
        m_gateway.store(selfHostedRecord(), "own");
        NewsController news(m_gateway.appSettings(), m_gateway.servers());
        QVERIFY(news.gatewayStacks().isEmpty());
        NewsModel model(m_gateway.appSettings());
        ApiNewsUiController controller(&model, &news);
        QSignalSpy finished(&controller, &ApiNewsUiController::fetchNewsFinished);
        QSignalSpy failed(&controller, &ApiNewsUiController::errorOccurred);
        controller.fetchNews(true);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(model.rowCount(), 0);
        // The finished signal alone could also come from an empty answer of the stub; the count
        // shows that it was never asked.
        QCOMPARE(m_gateway.stub->requests().size(), 0);
    }

    // Four servers go in. Servers a and b share country and service type, c differs in both, and
    // the self-hosted one has neither, so each list in the body holds two values.
    void stacksNameEachValueOnce()
    {
        m_gateway.useTransport();
        m_gateway.stub->script("POST", kNewsPath, {jsonBytesAnswer("[]")});
        m_gateway.store(premiumRecord("xray"), "a");
        m_gateway.store(premiumRecord("vless"), "b");
        // The inner call changes the country and the outer one the service type of the same
        // record.
        m_gateway.store(withApiConfig(withApiConfig(premiumRecord("xray"), "user_country_code", "FR"), "service_type",
                            "corvel-free"),
              "c");
        m_gateway.store(selfHostedRecord(), "own");
        NewsController news(m_gateway.appSettings(), m_gateway.servers());
        const QFuture<NewsController::Answer> future = news.fetchNews();
        // The future is already finished when fetchNews() returns, so result() does not block and
        // the request can be read from the stub at once.
        QVERIFY(future.isFinished());
        QCOMPARE(future.result().first, ErrorCode::NoError);

        const QJsonObject body = m_gateway.lastBody();
        QCOMPARE(QString::fromUtf8(m_gateway.stub->requests().constLast().path()), kNewsPath);
        QCOMPARE(sorted(body.value("user_country_code").toArray()), (QStringList{"DE", "FR"}));
        QCOMPARE(sorted(body.value("service_type").toArray()), (QStringList{"corvel-free", "corvel-premium"}));
        // These two are checked only for being there; their values are not fixed by the test.
        QVERIFY(!body.value("locale").toString().isEmpty());
        QVERIFY(body.contains("installation_uuid"));
    }

    // What the gateway answers, and what reaches the model.
    void replies_data()
    {
        QTest::addColumn<StubAnswer>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("ids"); // newest first
        const QByteArray wrapped = "{\"news\":" + kItems + "}";
        QTest::newRow("bare array") << jsonBytesAnswer(kItems) << 0 << QStringList{"n2", "n1"};
        QTest::newRow("news member") << jsonBytesAnswer(wrapped) << 0 << QStringList{"n2", "n1"};
        QTest::newRow("news not an array") << jsonBytesAnswer(R"({"news":{}})") << 0 << QStringList();
        // A body that cannot be read is no error to the caller: it counts as a successful answer
        // without news, like the wrong type above.
        QTest::newRow("not JSON") << jsonBytesAnswer("<html>") << 0 << QStringList();
        // The first four entries are not objects, the id 5 is not a string and the next id is
        // empty, so those are dropped. n3 stays although its title is a number: only the id
        // decides.
        QTest::newRow("items of wrong types")
            << jsonBytesAnswer(R"([1, "x", null, [], {"id": 5}, {"id": "", "title": "t"}, {"id": "n3", "title": 7}])")
            << 0 << QStringList{"n3"};
        // 5000 open brackets are well formed but deeper than Qt's JSON parser goes, so the result
        // is the same as for a body that is not JSON.
        QTest::newRow("nested too deep") << jsonBytesAnswer(QByteArray(5000, '[') + QByteArray(5000, ']')) << 0
                                         << QStringList();
        // A failing status without a code of its own gives the general 1100, while an error_code
        // in the body, as in the next row, is passed on as it is.
        QTest::newRow("gateway error") << StubAnswer::withStatus(500) << 1100 << QStringList();
        QTest::newRow("gateway code") << jsonBytesAnswer(R"({"error_code":1112})", 402) << 1112 << QStringList();
    }

    void replies()
    {
        QFETCH(StubAnswer, reply);
        QFETCH(int, code);
        QFETCH(QStringList, ids);
        m_gateway.useTransport();
        // One answer is scripted and three requests follow; each of them gets this same answer.
        m_gateway.stub->script("POST", kNewsPath, {reply});
        m_gateway.store(premiumRecord("xray"), "gw");
        NewsController news(m_gateway.appSettings(), m_gateway.servers());
        // Asks the news controller directly first, to check the code apart from the window
        // controller.
        const NewsController::Answer answer = news.fetchNews().result();
        QCOMPARE(int(answer.first), code);

        NewsModel model(m_gateway.appSettings());
        ApiNewsUiController controller(&model, &news);
        QSignalSpy finished(&controller, &ApiNewsUiController::fetchNewsFinished);
        QSignalSpy failed(&controller, &ApiNewsUiController::errorOccurred);
        // Each fetch is awaited before the next, so the totals run 1 and then 2, and the first
        // signal belongs to true, the second to false.
        for (const bool showError : {true, false}) {
            controller.fetchNews(showError);
            QTRY_COMPARE(finished.count() + failed.count(), showError ? 1 : 2);
        }
        QCOMPARE(finished.count(), code == 0 ? 2 : 0);
        if (code != 0) {
            QCOMPARE(failed.at(0), (QVariantList{QVariant::fromValue(ErrorCode(code)), true}));
            QCOMPARE(failed.at(1), (QVariantList{QVariant::fromValue(ErrorCode(code)), false}));
        }
        QStringList shown;
        // Role 257 is the one that answers an item's id.
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.data(model.index(row), 257).toString();
        // Two fetches have filled the model by now. Finding n2 and n1 once each shows that a fetch
        // replaces the items and does not add to them.
        QCOMPARE(shown, ids);
        // One direct fetch and two through the window controller.
        QCOMPARE(m_gateway.stub->requestCount("POST", kNewsPath), 3);
    }

    // The product has no transport: the request answers 1109 at once.
    void withoutTransport()
    {
        // useTransport() is deliberately not called, and a gateway server is stored so that the
        // fetch does not end early as one with nothing to ask.
        m_gateway.store(premiumRecord("xray"), "gw");
        NewsController news(m_gateway.appSettings(), m_gateway.servers());
        const QFuture<NewsController::Answer> future = news.fetchNews();
        QVERIFY(future.isFinished());
        QCOMPARE(future.result().first, ErrorCode::ApiNotFoundError);
        QVERIFY(future.result().second.isEmpty());

        // Without a servers repository the fetch still returns a usable future, holding an error
        // instead of the empty success it gives when no gateway server is stored.
        NewsController orphan(m_gateway.appSettings(), nullptr);
        QTest::ignoreMessage(QtWarningMsg, "SecureServersRepository is null, skip fetchNews");
        QCOMPARE(orphan.fetchNews().result().first, ErrorCode::InternalError);
    }

    // A failed fetch keeps what the model showed.
    void failureKeepsTheItems()
    {
        m_gateway.useTransport();
        m_gateway.store(premiumRecord("xray"), "gw");
        // The answers are used in order: the items for the first fetch, the failure for the
        // second.
        m_gateway.stub->script("POST", kNewsPath, {jsonBytesAnswer(kItems), StubAnswer::withStatus(500)});
        NewsController news(m_gateway.appSettings(), m_gateway.servers());
        NewsModel model(m_gateway.appSettings());
        ApiNewsUiController controller(&model, &news);
        QSignalSpy failed(&controller, &ApiNewsUiController::errorOccurred);
        controller.fetchNews(false);
        // The first answer must be in the model before the second fetch starts; otherwise there
        // would be nothing for the failure to keep.
        QTRY_COMPARE(model.rowCount(), 2);
        controller.fetchNews(false);
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(model.rowCount(), 2);
    }

    void newsFetchWithoutControllerOnlyLogs()
    {
        NewsModel model(m_gateway.appSettings());
        ApiNewsUiController controller(&model, nullptr);
        QSignalSpy done(&controller, &ApiNewsUiController::fetchNewsFinished);
        QTest::ignoreMessage(QtWarningMsg, "NewsController is null, skip fetchNews");
        // With no news controller the call returns after the warning and sends no finished signal,
        // not even a later one.
        controller.fetchNews(true);
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 0);
    }

    void catalogueFill_data()
    {
        QTest::addColumn<StubAnswer>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rows");
        const QJsonObject free{{"service_type", "corvel-free"}, {"service_protocol", "xray"},
                               {"service_description", QJsonObject{{"service_name", "Free"}}}};
        const QJsonObject premium{{"service_type", "corvel-premium"}, {"service_protocol", "vless"}};
        // Wraps a list of services in an answer that always names the country, so the rows differ
        // only in the services.
        const auto catalogue = [](const QJsonArray &services) {
            return jsonAnswer(QJsonObject{{"user_country_code", "DE"}, {"services", services}});
        };
        QTest::newRow("two services") << catalogue({free, premium}) << 0 << 2;
        // An empty list is still a success, and the model then has one row. A missing list, in the
        // next row, is error 1107 and leaves no rows.
        QTest::newRow("empty services") << catalogue({}) << 0 << 1;
        QTest::newRow("no services") << jsonBytesAnswer(R"({"user_country_code":"DE"})") << 1107 << 0;
        QTest::newRow("gateway error") << StubAnswer::withStatus(500) << 1100 << 0;
    }

    void catalogueFill()
    {
        QFETCH(StubAnswer, reply);
        QFETCH(int, code);
        QFETCH(int, rows);
        m_gateway.useTransport();
        m_gateway.stub->script("POST", "/v1/services", {reply});
        ServicesCatalogController catalogue(m_gateway.appSettings());
        ApiServicesModel model;
        ServicesCatalogUiController controller(&catalogue, &model);
        // Index 5 lies beyond every catalogue used here, so the checks below pass only if the fill
        // sets the selection itself.
        model.setServiceIndex(5);
        QSignalSpy failed(&controller, &ServicesCatalogUiController::errorOccurred);

        QCOMPARE(controller.fillAvailableServices(), code == 0);
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(failed.count(), code == 0 ? 0 : 1);
        if (code != 0) {
            QCOMPARE(failed.first().first().value<ErrorCode>(), ErrorCode(code));
            // After a failure the model is empty and there is no selected service to ask about.
            return;
        }
        // The first row is selected, whatever was selected before.
        QCOMPARE(controller.getCountryCode(), QStringLiteral("DE"));
        // Only this case has a real first service. Free is listed before premium, so its name and
        // type show that row 0 is selected.
        if (rows == 2) {
            QCOMPARE(controller.getSelectedServiceName(), QStringLiteral("Free"));
            QCOMPARE(controller.getSelectedServiceType(), QStringLiteral("corvel-free"));
        }
    }

    void catalogueWithoutTransport()
    {
        ServicesCatalogController catalogue(m_gateway.appSettings());
        ApiServicesModel model;
        ServicesCatalogUiController controller(&catalogue, &model);
        QSignalSpy failed(&controller, &ServicesCatalogUiController::errorOccurred);
        // No transport is set, so the failure is there when the call returns and the model has not
        // been touched.
        QVERIFY(!controller.fillAvailableServices());
        QCOMPARE(failed.first().first().value<ErrorCode>(), ErrorCode::ApiNotFoundError);
        QCOMPARE(model.rowCount(), 0);
    }

    // The nine getters answer what the model says of its selected row.
    void gettersForward()
    {
        const QJsonObject service{{"service_type", "corvel-premium"},
                                  {"service_protocol", "vless"},
                                  {"store_endpoint", "https://store.example.invalid"},
                                  {"service_info", QJsonObject{{"k", 1}}},
                                  {"available_countries", QJsonArray{QJsonObject{{"server_country_code", "NL"}}}},
                                  {"service_description", QJsonObject{{"service_name", "Premium"}}}};
        ApiServicesModel model;
        // Fills the model directly, without a request. The catalogue controller below is only
        // needed to construct the window controller.
        model.updateModel(QJsonObject{{"user_country_code", "DE"}, {"services", QJsonArray{service}}});
        // No fill runs here to select the first row, so the test does it.
        model.setServiceIndex(0);
        ServicesCatalogController catalogue(m_gateway.appSettings());
        ServicesCatalogUiController controller(&catalogue, &model);
        QCOMPARE(controller.getSelectedServiceInfo(), model.getSelectedServiceInfo());
        // Comparing with the model alone would also pass if both sides were empty; the known value
        // rules that out. The service data below is checked twice for the same reason.
        QCOMPARE(controller.getSelectedServiceInfo().value("k").toInt(), 1);
        QCOMPARE(controller.getSelectedServiceType(), QStringLiteral("corvel-premium"));
        QCOMPARE(controller.getSelectedServiceProtocol(), QStringLiteral("vless"));
        // The name lies one level down, as service_name inside service_description, and is also
        // what the key "name" answers below.
        QCOMPARE(controller.getSelectedServiceName(), QStringLiteral("Premium"));
        QCOMPARE(controller.getSelectedServiceCountries().size(), 1);
        QCOMPARE(controller.getCountryCode(), QStringLiteral("DE"));
        QCOMPARE(controller.getStoreEndpoint(), QStringLiteral("https://store.example.invalid"));
        QCOMPARE(controller.getSelectedServiceData("name"), model.getSelectedServiceData("name"));
        QCOMPARE(controller.getSelectedServiceData("name").toString(), QStringLiteral("Premium"));
    }
};

QTEST_GUILESS_MAIN(TestNewsAndCatalogue)
#include "tst_newsandcatalogue.moc"
