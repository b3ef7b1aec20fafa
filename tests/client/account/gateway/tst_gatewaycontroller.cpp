/*
 * Exercises gateway requests end to end against a local HTTPS stub, plus the helpers that build
 * the common JSON payload. One stub host is started for the whole run and shared by the slots,
 * which Qt Test runs in declaration order. The first test needs a process with no transport
 * installed and a stub that has recorded no request, so it comes before the table-driven test that
 * installs transports and leaves requests behind. The payload tests use no network: one reads
 * settings through a keyring fixture, the others work on plain JSON values.
 */
#include <QTest>

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>

#include "client/account/gateway/gatewaycontroller.h"
#include "client/account/gateway/gatewayrequestpayload.h"
#include "client/account/gateway/gatewaytransport.h"
#include "common/settings/secureappsettingsrepository.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"
#include "tests/client/account/support/stubgatewaytransport.h"

using namespace corvel;

// The gateway controller sends nothing unless a transport is installed; the
// common payload says who asks; the test transport maps the stub's answers
// by one table.
class TestGatewayController : public QObject
{
    Q_OBJECT

    StubGatewayHost m_host;
    // Borrowed from m_host, which owns the server; null until initTestCase has started the host.
    StubHttpsServer *m_stub = nullptr;

private slots:
    void initTestCase()
    {
        const QString error = m_host.start();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        m_stub = &m_host.stub();
    }

    void withoutTransportNothingIsSent()
    {
        QVERIFY(!installedGatewayTransport());
        // The endpoint is the live stub, so a request that slipped out would be recorded there and
        // fail the last check of this test.
        GatewayController gateway(m_stub->origin() + QLatin1Char('/'), false, GatewayController::kRequestTimeoutMs,
                                  false, nullptr);
        // Starts non-empty so that the check below proves sendRequest clears the caller's buffer
        // even when it fails early.
        QByteArray reply("left over");
        QCOMPARE(gateway.sendRequest(QStringLiteral("%1v1/config"), QJsonObject{{"a", 1}}, reply),
                 ErrorCode::ApiNotFoundError);
        QVERIFY(reply.isEmpty());
        QVERIFY(!gateway.lastRequestAnswered());

        // The asynchronous path must report the same error through a future that is already
        // finished, with exactly one result, so a caller reading result() does not block.
        const QFuture<std::pair<ErrorCode, QByteArray>> future =
            gateway.sendRequestAsync(QStringLiteral("%1v1/renewal_link"), QJsonObject());
        QVERIFY(future.isStarted());
        QVERIFY(future.isFinished());
        QCOMPARE(future.resultCount(), 1);
        QCOMPARE(future.result().first, ErrorCode::ApiNotFoundError);
        QVERIFY(future.result().second.isEmpty());

        // A watcher attached to an already finished future still has to signal. The signal is
        // delivered through the event loop, so the spy is connected before setFuture and wait()
        // runs the loop.
        QFutureWatcher<std::pair<ErrorCode, QByteArray>> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(future);
        QVERIFY(finished.wait());
        QVERIFY(m_stub->requests().isEmpty());
    }

    void payloadNamesTheClient()
    {
        KeyringSettings settings;
        if (!settings.available())
            KY_FIXTURE_UNAVAILABLE(settings.unavailableReason());
        SecureAppSettingsRepository repository(settings.store());
        repository.setAppLanguage(QLocale(QLocale::German, QLocale::Germany));
        // No identifier exists yet; the check pins the starting state so that the one found later
        // must come from building the payload.
        QVERIFY(repository.getInstallationUuid(false).isEmpty());

        const QJsonObject payload = gatewayRequestPayload(&repository);
        QCOMPARE(payload.value("os_version").toString(), QSysInfo::productType());
        QCOMPARE(payload.value("app_version").toString(), QStringLiteral("5.0.2.323"));
        QCOMPARE(payload.value("cli_name").toString(), QStringLiteral("Kestrel Yard"));
        QCOMPARE(payload.value("distribution").toString(), QStringLiteral("github"));
        // Only the language part of the locale is sent: German for Germany gives "de", without the
        // country.
        QCOMPARE(payload.value("app_language").toString(), QStringLiteral("de"));
        QCOMPARE(appLanguageCode(&repository), QStringLiteral("de"));
        const QString uuid = payload.value("installation_uuid").toString();
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QCOMPARE(repository.getInstallationUuid(false), uuid); // created and stored
        QCOMPARE(payload.size(), 6);
    }

    void payloadWithoutRepository()
    {
        // Must be registered before the call. The text has to match exactly, and the test also
        // fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "SecureAppSettingsRepository is null, skip app language and installation uuid");
        const QJsonObject payload = gatewayRequestPayload(nullptr);
        QVERIFY(!payload.contains("app_language"));
        QVERIFY(!payload.contains("installation_uuid"));
        // Four of the six fields remain; the language and the installation identifier are the two
        // that need a repository.
        QCOMPARE(payload.size(), 4);
        QVERIFY(appLanguageCode(nullptr).isEmpty());
    }

    void insertIfNotEmpty_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("inserted");
        QTest::newRow("empty string") << QJsonValue(QString()) << false;
        QTest::newRow("empty array") << QJsonValue(QJsonArray()) << false;
        QTest::newRow("empty object") << QJsonValue(QJsonObject()) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        // Inserting an undefined value into a QJsonObject removes the key, so without the guard
        // "key" would vanish and the size would drop to 1.
        QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << false;
        // False and zero are real values, not emptiness, and must be written.
        QTest::newRow("false") << QJsonValue(false) << true;
        QTest::newRow("zero") << QJsonValue(0) << true;
        QTest::newRow("text") << QJsonValue("x") << true;
        QTest::newRow("array") << QJsonValue(QJsonArray{1}) << true;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"k", 1}}) << true;
    }

    void insertIfNotEmpty()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, inserted);
        QJsonObject payload{{"key", "before"}, {"other", 1}};
        // The namespace is spelled out because this slot has the same name and would hide the free
        // function.
        QJsonObject &chained = corvel::insertIfNotEmpty(payload, "key", value);
        QCOMPARE(&chained, &payload);
        // A skipped value leaves the earlier entry alone rather than erasing it: an empty string
        // keeps "before", while zero replaces it. The size stays 2 either way.
        QCOMPARE(payload.value("key"), inserted ? value : QJsonValue("before"));
        QCOMPARE(payload.size(), 2);
    }

    // The test transport's table, which every gateway test relies on.
    void transportMapsAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("ending"); // StubAnswer::Ending
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("keepsBody");
        QTest::newRow("200") << 200 << QByteArray(R"({"config":"x"})") << 0 << true << 0 << true;
        // A code in the body counts only with a failing status: 1117 under 200 yields 0, under 403
        // it yields 1117.
        QTest::newRow("200 naming a code") << 200 << QByteArray(R"({"error_code":1117})") << 0 << true << 0 << true;
        QTest::newRow("captcha") << 403 << QByteArray(R"({"error_code":1117,"captcha_id":"c"})") << 0 << true << 1117
                                 << true;
        QTest::newRow("expired") << 402 << QByteArray(R"({"error_code":1112})") << 0 << true << 1112 << true;
        QTest::newRow("404 naming a code") << 404 << QByteArray(R"({"error_code":1118})") << 0 << true << 1118 << true;
        // Without a code in the body the status decides, and the body is dropped; the row above
        // has the same status but its own code, 1118, wins.
        QTest::newRow("404") << 404 << QByteArray("gone") << 0 << true << 1109 << false;
        // 1200 is not accepted as a code, so the result is 1100, the same as for a bare 500.
        QTest::newRow("code out of range") << 500 << QByteArray(R"({"error_code":1200})") << 0 << true << 1100 << false;
        QTest::newRow("500") << 500 << QByteArray() << 0 << true << 1100 << false;
        QTest::newRow("time-out") << 200 << QByteArray("{}") << int(StubAnswer::Ending::Hang) << true << 1103 << false;
        QTest::newRow("untrusted") << 200 << QByteArray("{}") << 0 << false << 1104 << false;
    }

    void transportMapsAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, ending);
        QFETCH(bool, trusted);
        QFETCH(int, code);
        QFETCH(bool, keepsBody);
        StubAnswer answer = StubAnswer::withBody(body, "application/json", status);
        answer.ending = StubAnswer::Ending(ending);
        m_stub->setSingleUseConnections(true);
        m_stub->script("POST", "/v1/probe", {answer});
        m_stub->clearRequests();
        // An empty certificate list makes the TLS handshake fail, which produces the untrusted
        // row.
        auto transport = std::make_shared<StubGatewayTransport>(
            m_stub->origin(), trusted ? m_host.authority().certificates() : QList<QSslCertificate>());
        // The short limit lets the hanging row end quickly; the others get ample time so a slow
        // machine does not turn them into time-outs.
        transport->setTimeoutMs(answer.ending == StubAnswer::Ending::Hang ? 300 : 20000);
        ScopedGatewayTransport installed(transport);

        GatewayController gateway(QString(), false, GatewayController::kRequestTimeoutMs, false, nullptr);
        QByteArray reply("left over");
        QCOMPARE(int(gateway.sendRequest(QStringLiteral("%1v1/probe"), QJsonObject{{"n", 7}}, reply)), code);
        // Holds for every row, time-out and untrusted included, unlike the case with no transport.
        QVERIFY(gateway.lastRequestAnswered());
        // The controller's requested limit is recorded but does not replace the one set above: the
        // hanging row runs with 300 and still reports 12000.
        QCOMPARE(transport->lastRequestedTimeoutMs(), 12000);
        QCOMPARE(reply, keepsBody ? body : QByteArray());
        // An untrusted connection fails before any HTTP request is sent, so there is nothing to
        // count. Otherwise the count is polled, as the server may record the request slightly
        // later than the client returns.
        if (trusted) {
            QTRY_COMPARE(m_stub->requestCount("POST", "/v1/probe"), 1);
            QCOMPARE(m_stub->requests().constLast().body, QByteArray(R"({"n":7})"));
        }
        m_stub->clearScript(); // ends a held connection
    }
};

// Supplies a core application without a GUI, whose event loop the future watcher test needs.
QTEST_GUILESS_MAIN(TestGatewayController)
#include "tst_gatewaycontroller.moc"
