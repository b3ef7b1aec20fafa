/*
 * Checks the account controllers end to end: the tests call a controller method, a stub gateway
 * answers the HTTP request, and the result is compared with the error code, the request body in
 * the stub's log and the stored record. The stub starts once for the whole run, while the
 * fixture's state and the controller are renewed before every test row, so rows don't see each
 * other's records. A test stores its record first and calls useTransport() before it expects
 * traffic; without that call nothing reaches the stub. Time comes from a fixed clock, which keeps
 * the expiry cases repeatable.
 */
#include <QTest>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "client/account/controllers/servicescatalogcontroller.h"
#include "client/account/controllers/storecontroller.h"
#include "client/account/controllers/subscriptioncontroller.h"
#include "common/model/gatewayvpnkey.h"
#include "common/model/serverconfigtype.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "tests/client/account/support/gatewayrecords.h"
#include "tests/client/account/support/gatewayfixture.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;
using namespace gatewayrecords;

namespace {

// Stands in an expected body for a key the test can't know beforehand. requestBodies() checks that
// the key really sent is a well-formed UUID and then puts it in place of this marker.
const QString kNewUuid = QStringLiteral("<new uuid>");
// Handed to the controller as its clock in init(). The expiry rows are set around it, some only a
// second away, so moving it means moving their dates too.
const QDateTime kNow = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Takes a list of pairs and not a map, because some rows need the same country code twice, with
// different protocols, in a given order.
QJsonArray countries(std::initializer_list<std::pair<QString, QJsonArray>> entries)
{
    QJsonArray array;
    for (const auto &[code, protocols] : entries)
        array.append(QJsonObject{{"server_country_code", code}, {"available_protocols", protocols}});
    return array;
}

} // namespace

// The subscription, catalogue and store controllers against the stub
// gateway over loopback TLS (through the test transport) and without any
// transport (the product), on the real repositories and keyring.
class TestSubscriptionController : public QObject
{
    Q_OBJECT

    GatewayFixture m_gateway;
    // Built in init() on the fixture's repositories and destroyed in cleanup() before the fixture
    // lets go of them.
    std::unique_ptr<SubscriptionController> m_controller;

    // Gives an empty object when the repository has no API V2 record under the id, so a comparison
    // with a real record fails instead of dereferencing nothing. The default id is the one store()
    // uses when it is given none.
    QJsonObject stored(const QString &id = QStringLiteral("gw")) const
    {
        const auto record = m_gateway.servers()->apiV2Server(id);
        return record ? record->toJson() : QJsonObject();
    }

    // The single scripted answer goes on serving later requests to the same path; the captcha and
    // deactivation tests script once and call more than once.
    void answer(const QString &path, const StubAnswer &answer) { m_gateway.stub->script("POST", path, {answer}); }

    // Turns the asynchronous call into a plain one, so the link can be checked like the results of
    // the other operations.
    std::pair<ErrorCode, QString> renewalLink(const QString &id)
    {
        QFuture<std::pair<ErrorCode, QString>> future = m_controller->getRenewalLink(id);
        // QTRY_VERIFY runs the event loop while it waits, which lets the request make progress. On
        // failure it expands to a bare return, which wouldn't compile in a function returning a
        // pair, hence the lambda around it.
        [&] { QTRY_VERIFY(future.isFinished()); }();
        return future.result();
    }

private slots:
    void initTestCase()
    {
        // Starting the stub is done once for all tests; what has to be fresh for each row is left
        // to renew() in init().
        if (const QString error = m_gateway.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
    }

    void init()
    {
        // QTest calls init() before every data row, not just once per test function, so each row
        // begins with renewed fixture state.
        if (const QString error = m_gateway.renew(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        // Has to follow renew(), since the controller is given the repositories the fixture holds
        // at this moment.
        m_controller = std::make_unique<SubscriptionController>(m_gateway.servers(), m_gateway.appSettings());
        m_controller->setClock([] { return kNow; });
    }

    void cleanup()
    {
        // The controller goes first because it works on the repositories that release() gives up.
        m_controller.reset();
        m_gateway.release();
    }

    // What each operation sends: its path and members, read from the stub's
    // log. Unscripted paths answer 404, which the transport gives as 1109.
    void requestBodies_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("path"); // empty: nothing is sent
        // Holds the expected body without the members common to all requests. A row names
        // installation_uuid only where it must differ from this installation's own.
        QTest::addColumn<QJsonObject>("members");
        QTest::addColumn<int>("code");

        const QJsonObject auth{{"api_key", "key-1"}};
        const QJsonObject premiumXray = premiumRecord("xray");
        // These values match what premiumRecord() stores, so they are expected in every request
        // made on behalf of a stored record.
        const QJsonObject accountMembers{{"user_country_code", "DE"}, {"service_type", "corvel-premium"},
                                         {"auth_data", auth}};
        // Takes the base object by value, so accountMembers stays unchanged for the next row. A
        // key present in both ends up with the value from the second object.
        auto with = [](QJsonObject object, const QJsonObject &more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                object.insert(it.key(), it.value());
            return object;
        };

        // An import has no stored account yet, so no auth_data is expected. The result is 1109
        // because the path isn't scripted; only the request matters here.
        QTest::newRow("import vless") << "import vless" << QJsonObject() << "/v1/config"
                                      << QJsonObject{{"user_country_code", "DE"}, {"service_type", "corvel-premium"},
                                                     {"service_protocol", "vless"}, {"public_key", kNewUuid}}
                                      << 1109;
        // This protocol is refused with 104 before any request is made, hence the empty path.
        QTest::newRow("import cwg") << "import cwg" << QJsonObject() << "" << QJsonObject() << 104;
        // The solution is typed as full-width 1 and 2, a space, full-width 3, then "4x". Digits
        // are folded to ASCII and the rest is dropped, which leaves "1234".
        QTest::newRow("captcha in full-width digits")
            << "import captcha full-width" << QJsonObject() << "/v1/config"
            << QJsonObject{{"user_country_code", "DE"}, {"service_type", "corvel-free"}, {"service_protocol", "xray"},
                           {"captcha_id", "cap-1"}, {"captcha_solution", "1234"}}
            << 1109;
        // With no digit to keep, the text is sent trimmed rather than emptied: "  ab c \n" becomes
        // "ab c", inner space included.
        QTest::newRow("captcha without digits")
            << "import captcha letters" << QJsonObject() << "/v1/config"
            << QJsonObject{{"user_country_code", "DE"}, {"service_type", "corvel-free"}, {"service_protocol", "xray"},
                           {"captcha_id", "cap-1"}, {"captcha_solution", "ab c"}}
            << 1109;
        // The record's own protocol is cwg, and NL is listed twice, with cwg only in the second
        // entry. The request must still ask for vless, from the first entry, and so needs a new
        // client key.
        QTest::newRow("refresh to a vless country")
            << "refresh NL" << premiumRecord("cwg", countries({{"NL", {"vless", "xray"}}, {"NL", {"cwg"}}}))
            << "/v1/config"
            << with(accountMembers, {{"server_country_code", "NL"}, {"service_protocol", "vless"},
                                     {"public_key", kNewUuid}, {"is_connect_event", false}})
            << 1109;
        // An empty country leaves server_country_code out of the body altogether, and xray sends
        // no public_key. The final comparison is exact, so sending either as an empty string would
        // fail.
        QTest::newRow("refresh without a country")
            << "refresh on connect" << premiumXray << "/v1/config"
            << with(accountMembers, {{"service_protocol", "xray"}, {"is_connect_event", true}}) << 1109;
        // The retry after a captcha keeps the record's vless although FR lists only xray, and
        // sends the client id it was handed instead of making a new one. The solution, a
        // full-width 7 between spaces, arrives as "7".
        QTest::newRow("refresh with captcha")
            << "refresh captcha" << premiumRecord("vless", countries({{"FR", {"xray"}}})) << "/v1/config"
            << with(accountMembers, {{"server_country_code", "FR"}, {"service_protocol", "vless"},
                                     {"public_key", "client-id-1"}, {"captcha_id", "cap-2"},
                                     {"captcha_solution", "7"}, {"is_connect_event", false}})
            << 1109;
        // The unscripted path answers 404 here as well, yet the result is 0: a device the gateway
        // doesn't know counts as deactivated. The country comes from the record.
        QTest::newRow("deactivate") << "deactivate" << premiumXray << "/v1/revoke_config"
                                    << with(accountMembers, {{"server_country_code", "NL"}}) << 0;
        // Both the device id and the country come from the arguments here, not from this
        // installation or its record.
        QTest::newRow("deactivate another device")
            << "deactivate other" << premiumXray << "/v1/revoke_config"
            << with(accountMembers, {{"installation_uuid", "other-device"}, {"server_country_code", "FR"}}) << 0;
        // Native configurations are requested as cwg whatever the record holds; this record is an
        // xray one.
        QTest::newRow("native export") << "export native" << premiumXray << "/v1/native_config"
                                       << with(accountMembers, {{"server_country_code", "FR"},
                                                                {"service_protocol", "cwg"}})
                                       << 1109;
        QTest::newRow("native revocation") << "revoke native" << premiumXray << "/v1/revoke_native_config"
                                           << with(accountMembers, {{"server_country_code", "FR"},
                                                                    {"service_protocol", "cwg"}})
                                           << 0;
        // Expected with the account info and renewal link requests only. The other rows compare
        // the whole body too, so they would fail if these members turned up there.
        const QJsonObject statusMembers{{"cli_version", "5.0.2.323"}, {"subscription_status", "active"}};
        QTest::newRow("account info") << "account info" << premiumXray << "/v1/account_info"
                                      << with(accountMembers, statusMembers) << 1109;
        QTest::newRow("renewal link") << "renewal link" << premiumXray << "/v1/renewal_link"
                                      << with(accountMembers, statusMembers) << 1109;
        // The catalogue is asked for without an account, so once the common members are taken out
        // the body must be empty.
        QTest::newRow("catalogue") << "services" << QJsonObject() << "/v1/services" << QJsonObject() << 1109;
    }

    // Runs one operation against unscripted paths and then takes the sent body apart: members that
    // vary with the machine are checked and removed first, and what remains must equal the row's
    // members exactly.
    void requestBodies()
    {
        QFETCH(QString, operation);
        QFETCH(QJsonObject, record);
        QFETCH(QString, path);
        QFETCH(QJsonObject, members);
        QFETCH(int, code);
        // Import and catalogue rows carry an empty record and start with no server stored.
        if (!record.isEmpty())
            QCOMPARE(m_gateway.store(record), QStringLiteral("gw"));
        m_gateway.useTransport();

        CaptchaChallenge challenge;
        // Receives the client keys: the import row fills it before the call, and the refresh to NL
        // passes its address so the controller can hand back the keys it made.
        ProtocolKeyData sent;
        QString text;
        QJsonObject object;
        ErrorCode result = ErrorCode::UnknownError;
        if (operation == "import vless") {
            sent = makeProtocolData("vless");
            result = m_controller->importService("DE", "corvel-premium", "vless", sent, challenge);
        } else if (operation == "import cwg") {
            result = m_controller->importService("DE", "corvel-premium", "cwg", makeProtocolData("cwg"), challenge);
        } else if (operation == "import captcha full-width") {
            // The string literal is split before "4x" because a hex escape takes in every hex
            // digit that follows, so \x93 would otherwise swallow the 4.
            result = m_controller->importServiceWithCaptcha("DE", "corvel-free", "xray", {}, "cap-1",
                                                            QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92 \xEF\xBC\x93" "4x"));
        } else if (operation == "import captcha letters") {
            result = m_controller->importServiceWithCaptcha("DE", "corvel-free", "xray", {}, "cap-1", "  ab c \n");
        } else if (operation == "refresh NL") {
            result = m_controller->refreshServiceConfig("gw", "NL", false, &challenge, &sent);
        } else if (operation == "refresh on connect") {
            result = m_controller->refreshServiceConfig("gw", "", true);
        } else if (operation == "refresh captcha") {
            ProtocolKeyData data;
            // Plays the part of the keys that came back with an earlier challenge; the body must
            // repeat this id as public_key.
            data[protocolkey::kXrayClientId] = "client-id-1";
            result = m_controller->refreshServiceConfigWithCaptcha("gw", "FR", false, data, "cap-2",
                                                                   QString::fromUtf8(" \xEF\xBC\x97 "));
        } else if (operation == "deactivate") {
            result = m_controller->deactivateDevice("gw");
        } else if (operation == "deactivate other") {
            result = m_controller->deactivateExternalDevice("gw", "other-device", "FR");
        } else if (operation == "export native") {
            result = m_controller->exportNativeConfig("gw", "FR", text);
        } else if (operation == "revoke native") {
            result = m_controller->revokeNativeConfig("gw", "FR");
        } else if (operation == "account info") {
            result = m_controller->getAccountInfo("gw", object);
        } else if (operation == "renewal link") {
            result = renewalLink("gw").first;
        } else if (operation == "services") {
            result = ServicesCatalogController(m_gateway.appSettings()).fetchServices(object);
        }
        QCOMPARE(int(result), code);

        // With no request logged there is no body to read, so the row ends here.
        if (path.isEmpty()) {
            QVERIFY(m_gateway.stub->requests().isEmpty());
            return;
        }
        // Exactly one request also shows that a 404 isn't retried.
        QCOMPARE(m_gateway.stub->requests().size(), 1);
        QCOMPARE(QString::fromUtf8(m_gateway.stub->requests().constFirst().path()), path);
        QJsonObject body = m_gateway.lastBody();
        // The values depend on the build and the machine, so only their presence is checked. The
        // same four are dropped further down, before the exact comparison.
        for (const char *common : {"os_version", "app_version", "cli_name", "distribution"})
            QVERIFY2(body.contains(common), common);
        // take() removes the member as it reads it, which keeps it out of the final comparison.
        QCOMPARE(body.take("app_language").toString(), appLanguageCodeOfTest());
        const QString ownUuid = m_gateway.appSettings()->getInstallationUuid(false);
        // toString() falls back to its argument when the row has no installation_uuid, so most
        // rows expect this installation's own id and "deactivate another device" expects
        // "other-device".
        QCOMPARE(body.take("installation_uuid").toString(), members.value("installation_uuid").toString(ownUuid));
        members.remove("installation_uuid");
        for (const char *common : {"os_version", "app_version", "cli_name", "distribution"})
            body.remove(common);
        // Swaps the marker for the key that was sent, but only after proving it is a UUID. Where
        // the caller holds the keys, the key sent must also be the one the caller holds, or the
        // issued configuration would belong to a key nobody has.
        if (members.value("public_key") == kNewUuid) {
            const QString key = body.value("public_key").toString();
            QVERIFY2(!QUuid::fromString(key).isNull(), qPrintable(key));
            if (!sent[protocolkey::kXrayClientId].isEmpty())
                QCOMPARE(key, sent[protocolkey::kXrayClientId]);
            members.insert("public_key", key);
        }
        // Compares whole objects, so a member too many fails just like a missing one.
        QCOMPARE(body, members);
    }

    // The same configuration, compressed in a key or plain in URL-safe
    // Base64, is stored as the same record.
    void compressedAndPlainConfigStoreTheSameRecord()
    {
        m_gateway.useTransport();
        QList<QJsonObject> records;
        // Both rounds import the same configuration and differ only in how the reply encodes it.
        for (const bool compressed : {true, false}) {
            answer("/v1/config", StubAnswer::withBody(configReply(issuedConfig("vless"), compressed), "application/json"));
            CaptchaChallenge challenge;
            QCOMPARE(m_controller->importService("DE", "corvel-premium", "vless", makeProtocolData("vless"), challenge),
                     ErrorCode::NoError);
            QCOMPARE(m_gateway.servers()->serversCount(), 1);
            // The import picks the id itself, so it has to be looked up.
            const QString id = m_gateway.servers()->serverIdAt(0);
            records << stored(id);
            // The record must go before the second round: the count of 1 above and serverIdAt(0)
            // rely on an empty list.
            QVERIFY(m_gateway.servers()->removeServer(id));
        }
        QCOMPARE(records.at(0), records.at(1));
        // The api_config members come from different places, the service and country from the
        // import's arguments and service_info from the gateway's side, and must all end up in one
        // stored record.
        const QJsonObject apiConfig = records.at(0).value("api_config").toObject();
        QCOMPARE(apiConfig.value("service_type").toString(), QStringLiteral("corvel-premium"));
        QCOMPARE(apiConfig.value("service_protocol").toString(), QStringLiteral("vless"));
        QCOMPARE(apiConfig.value("user_country_code").toString(), QStringLiteral("DE"));
        QCOMPARE(apiConfig.value("service_info").toObject().value("is_renewal_available"), QJsonValue(true));
        QCOMPARE(records.at(0).value("hostName").toString(), QStringLiteral("fresh.gw.example"));
    }

    // Follows a cwg reply into the container of the stored record, where the interface values are
    // expected as separate members.
    void cwgReplyMergesInterfaceValues()
    {
        m_gateway.store(premiumRecord("cwg"));
        m_gateway.useTransport();
        answer("/v1/config", StubAnswer::withBody(configReply(issuedConfig("cwg")), "application/json"));
        QCOMPARE(m_controller->refreshServiceConfig("gw", "", false), ErrorCode::NoError);

        const QJsonObject record = stored();
        // Searches the whole record as text, so the key placeholder can't survive in a nested
        // configuration string either.
        QVERIFY(!compact(record).contains("$WIREGUARD_CLIENT_PRIVATE_KEY"));
        const QJsonObject cwg = record.value("containers").toArray().first().toObject().value("cwg").toObject();
        QCOMPARE(cwg.value("Jc").toString(), QStringLiteral("4")); // the last configuration's value wins
        QCOMPARE(cwg.value("H1").toString(), QStringLiteral("1234"));
        QCOMPARE(cwg.value("DisableCookies").toString(), QStringLiteral("on"));
        QCOMPARE(cwg.value("port").toString(), QStringLiteral("55424"));
        // A missing member and an empty one both pass, since toString() gives an empty string for
        // either.
        for (const char *absent : {"Jmin", "S1", "I5", "Other"})
            QVERIFY2(cwg.value(absent).toString().isEmpty(), absent);
    }

    // Starts from a record that the user renamed and the server marked as expired. A successful
    // refresh must drop the mark but leave the name alone.
    void refreshKeepsUserNameAndClearsTheMark()
    {
        QJsonObject record = withApiConfig(premiumRecord("vless"), "subscription_expired_by_server", true);
        record.insert("name", "My own name");
        record.insert("nameOverriddenByUser", true);
        m_gateway.store(record);
        m_gateway.useTransport();
        answer("/v1/config", StubAnswer::withBody(configReply(issuedConfig("vless")), "application/json"));
        QCOMPARE(m_controller->refreshServiceConfig("gw", "", false), ErrorCode::NoError);

        const auto fresh = m_gateway.servers()->apiV2Server("gw");
        QVERIFY(fresh);
        QCOMPARE(fresh->name, QStringLiteral("My own name"));
        QCOMPARE(fresh->displayName, QStringLiteral("My own name"));
        QVERIFY(fresh->nameOverriddenByUser);
        QVERIFY(!fresh->apiConfig.subscriptionExpiredByServer);
        // The refresh takes the connection from the reply, as the new hostName shows, but must
        // carry over the account's own values. Losing the API key would leave later requests
        // without the account's auth_data.
        QCOMPARE(fresh->apiConfig.vpnKey, QStringLiteral("vpn://stored-key"));
        QCOMPARE(fresh->apiKey, QStringLiteral("key-1"));
        QCOMPARE(fresh->crc, 4242);
        QCOMPARE(fresh->hostName, QStringLiteral("fresh.gw.example"));
        QCOMPARE(fresh->apiConfig.userCountryCode, QStringLiteral("DE"));
    }

    // A refused request hands the caller both the challenge and the keys it was made with, so that
    // the retry with the solution can use the same client key.
    void captchaChallengeTravelsWithTheKeys()
    {
        m_gateway.store(premiumRecord("vless"));
        m_gateway.useTransport();
        const QJsonObject challengeBody{{"error_code", 1117}, {"captcha_id", "cap-9"},
                                        {"captcha_image", "iVBORw0KGgo="}, {"hint", "Type the digits"}};
        // The code in the body decides the result: 1117 comes out as the captcha error, not as a
        // plain failure for status 403.
        answer("/v1/config", jsonAnswer(challengeBody, 403));
        // Taken as raw bytes, so the later comparison notices any rewrite of the list, not just
        // changes in members the test thinks of.
        const QByteArray before = m_gateway.storedServersList();

        CaptchaChallenge challenge;
        ProtocolKeyData keys;
        QCOMPARE(m_controller->refreshServiceConfig("gw", "", false, &challenge, &keys),
                 ErrorCode::ApiCaptchaRequiredError);
        QVERIFY(challenge.isPresent);
        QCOMPARE(challenge.captchaId, QStringLiteral("cap-9"));
        QCOMPARE(challenge.captchaImage, QStringLiteral("iVBORw0KGgo="));
        QCOMPARE(challenge.hint, QStringLiteral("Type the digits"));
        // The id given to the caller has to be the one the gateway has seen; a new one on the
        // retry would no longer match the first request.
        QCOMPARE(keys[protocolkey::kXrayClientId], m_gateway.lastBody().value("public_key").toString());
        QVERIFY(!keys[protocolkey::kXrayClientId].isEmpty());
        QCOMPARE(m_gateway.storedServersList(), before);

        // An import meets the same scripted answer. It reports the challenge too and must not
        // leave a half-made server behind, so the count stays at the one stored above.
        CaptchaChallenge importChallenge;
        QCOMPARE(m_controller->importService("DE", "corvel-free", "xray", {}, importChallenge),
                 ErrorCode::ApiCaptchaRequiredError);
        QCOMPARE(importChallenge.captchaId, QStringLiteral("cap-9"));
        QCOMPARE(m_gateway.servers()->serversCount(), 1);
    }

    void expiryAnswerMarksTheRecord_data()
    {
        QTest::addColumn<bool>("inApp");
        QTest::newRow("bought outside the app") << false;
        QTest::newRow("in-app purchase") << true;
    }

    // Error 1112 marks the record as expired only if the subscription was bought outside the app.
    // The caller gets the same error code in both cases.
    void expiryAnswerMarksTheRecord()
    {
        QFETCH(bool, inApp);
        m_gateway.store(withApiConfig(premiumRecord("xray"), "is_in_app_purchase", inApp));
        m_gateway.useTransport();
        answer("/v1/config", jsonAnswer({{"error_code", 1112}}, 402));
        QCOMPARE(m_controller->refreshServiceConfig("gw", "", false), ErrorCode::ApiSubscriptionExpiredError);
        const auto record = m_gateway.servers()->apiV2Server("gw");
        QCOMPARE(record->apiConfig.subscriptionExpiredByServer, !inApp);
        // The status follows the mark and not the answer: an in-app purchase still reads as active
        // right after the gateway called it expired.
        QCOMPARE(m_controller->subscriptionStatus(record->apiConfig),
                 inApp ? QStringLiteral("active") : QStringLiteral("expired"));
        QCOMPARE(record->containers.size(), 1); // only the mark changed
    }

    void validateConfig_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("hasVpnContainers");
        QTest::addColumn<bool>("refreshes");
        const QJsonObject premium = premiumRecord("xray");
        // With no gateway record under the id there is nothing to validate, which counts as
        // success, not as an error.
        QTest::newRow("no gateway record") << QJsonObject() << false << false;
        // A missing container alone is enough for a refresh, whatever the expiry says.
        QTest::newRow("no VPN container") << premium << false << true;
        // Just over twelve hours before the fixed clock, so the stored key has run out and is
        // refreshed even though a container exists.
        QTest::newRow("past expiry") << withApiConfig(premium, "public_key", QJsonObject{{"expires_at", "2026-05-31T23:59:59Z"}})
                                     << true << true;
        // One second after the fixed clock is still valid. The milliseconds also check that this
        // form of the date is understood, since the row above has none.
        QTest::newRow("future expiry") << withApiConfig(premium, "public_key", QJsonObject{{"expires_at", "2026-06-01T12:00:01.000Z"}})
                                       << true << false;
        QTest::newRow("no expiry") << premium << true << false;
    }

    void validateConfig()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, hasVpnContainers);
        QFETCH(bool, refreshes);
        if (!record.isEmpty())
            m_gateway.store(record);
        m_gateway.useTransport();
        const ErrorCode code = m_controller->validateConfig("gw", hasVpnContainers);
        // The path isn't scripted, so a refresh that was tried shows up as the not-found error;
        // success here means no refresh was attempted.
        QCOMPARE(code, refreshes ? ErrorCode::ApiNotFoundError : ErrorCode::NoError);
        QCOMPARE(m_gateway.stub->requests().size(), refreshes ? 1 : 0);
        // A refresh started by validation must tell the gateway that it belongs to a connection
        // attempt.
        if (refreshes)
            QCOMPARE(m_gateway.lastBody().value("is_connect_event"), QJsonValue(true));
    }

    // Deactivation counts as done when the gateway agreed or answered that
    // the device is gone already; never when nothing was sent.
    void deactivation_data()
    {
        QTest::addColumn<QString>("serviceType");
        QTest::addColumn<int>("transport"); // 0 none, 1 the stub
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        // True when the record must lose its containers; a deactivation that didn't count must
        // leave it whole.
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<int>("requests");
        // A free record has no device to deactivate at the gateway: success without a request, and
        // the containers stay.
        QTest::newRow("free record") << "corvel-free" << 1 << 200 << QByteArray("{}") << 0 << false << 0;
        QTest::newRow("gateway agrees") << "corvel-premium" << 1 << 200 << QByteArray("{}") << 0 << true << 1;
        // Says "gone" in the body's error code, while the next row says it by the bare status.
        // Both count as done and clear the record.
        QTest::newRow("gateway: already gone") << "external-premium" << 1 << 404 << QByteArray(R"({"error_code":1109})")
                                               << 0 << true << 1;
        QTest::newRow("gateway: not found") << "corvel-premium" << 1 << 404 << QByteArray() << 0 << true << 1;
        QTest::newRow("gateway fails") << "corvel-premium" << 1 << 500 << QByteArray() << 1100 << false << 1;
        // The code is 1109, the same as for a device the gateway doesn't know, but nothing was
        // sent. Deciding by the code alone would clear the record while the device is still
        // active.
        QTest::newRow("no transport") << "corvel-premium" << 0 << 200 << QByteArray("{}") << 1109 << false << 0;
    }

    void deactivation()
    {
        QFETCH(QString, serviceType);
        QFETCH(int, transport);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(bool, cleared);
        QFETCH(int, requests);
        m_gateway.store(withApiConfig(premiumRecord("xray"), "service_type", serviceType));
        // Read back from the repository rather than taken from the input, so anything storing adds
        // or normalises is on both sides of the comparison.
        const QJsonObject before = stored();
        if (transport)
            m_gateway.useTransport();
        answer("/v1/revoke_config", StubAnswer::withBody(body, "application/json", status));

        QCOMPARE(int(m_controller->deactivateDevice("gw")), code);
        QCOMPARE(m_gateway.stub->requests().size(), requests);
        // Removing the containers is the only change allowed; every other member must stay as it
        // was.
        QJsonObject expected = before;
        if (cleared)
            expected.remove("containers");
        QCOMPARE(stored(), expected);

        // Another device's deactivation never touches this record; this
        // device's own clears it as above.
        m_gateway.store(withApiConfig(premiumRecord("xray"), "service_type", serviceType), "gw2");
        // A second record is used because the first may have lost its containers by now.
        const QJsonObject second = stored("gw2");
        QCOMPARE(int(m_controller->deactivateExternalDevice("gw2", "other-device", "FR")), code);
        QCOMPARE(stored("gw2"), second);
        // With this installation's own id the external call must act like deactivateDevice() and
        // clear the record in the same cases.
        const QString ownUuid = m_gateway.appSettings()->getInstallationUuid(true);
        QCOMPARE(int(m_controller->deactivateExternalDevice("gw2", ownUuid, "FR")), code);
        // Checks only the containers: they are gone where the row says cleared and still there for
        // the free, failing and unsent cases.
        QCOMPARE(stored("gw2").contains("containers"), !cleared);
    }

    void accountAnswersPassThrough()
    {
        m_gateway.store(premiumRecord("xray"));
        m_gateway.useTransport();
        answer("/v1/native_config",
               jsonAnswer({{"config", "[Interface]\nPrivateKey = $WIREGUARD_CLIENT_PRIVATE_KEY\nAddress = 10.8.1.2/32\n"}}));
        answer("/v1/account_info", jsonAnswer({{"active_device_count", 2}, {"max_device_count", 5}}));
        answer("/v1/renewal_link", jsonAnswer({{"renewal_url", "https://pay.example/renew"}}));
        // As with devices, revoking something the gateway no longer knows counts as success.
        answer("/v1/revoke_native_config", StubAnswer::withStatus(404));

        QString native;
        QCOMPARE(m_controller->exportNativeConfig("gw", "NL", native), ErrorCode::NoError);
        // The key placeholder is replaced by nothing and the line itself stays, so the rest of the
        // text keeps its layout.
        QCOMPARE(native, QStringLiteral("[Interface]\nPrivateKey = \nAddress = 10.8.1.2/32\n"));
        QJsonObject info;
        QCOMPARE(m_controller->getAccountInfo("gw", info), ErrorCode::NoError);
        // The extra parentheses are for the preprocessor, which would otherwise split the macro's
        // arguments at the commas inside the braces.
        QCOMPARE(info, (QJsonObject{{"active_device_count", 2}, {"max_device_count", 5}}));
        QCOMPARE(renewalLink("gw"), std::make_pair(ErrorCode::NoError, QStringLiteral("https://pay.example/renew")));
        QCOMPARE(m_controller->revokeNativeConfig("gw", "NL"), ErrorCode::NoError);

        // Empties the log so that the check at the end covers only the calls with an unknown id.
        m_gateway.stub->clearRequests();
        // An unknown id fails locally with InternalError, before anything is sent; the not-found
        // code stays reserved for the gateway's answer and the missing transport.
        QCOMPARE(renewalLink("unknown"), std::make_pair(ErrorCode::InternalError, QString()));
        QString unused;
        QCOMPARE(m_controller->exportNativeConfig("unknown", "NL", unused), ErrorCode::InternalError);
        QCOMPARE(m_controller->getAccountInfo("unknown", info), ErrorCode::InternalError);
        QCOMPARE(m_controller->revokeNativeConfig("unknown", "NL"), ErrorCode::InternalError);
        QCOMPARE(m_controller->refreshServiceConfig("unknown", "", false), ErrorCode::InternalError);
        QVERIFY(m_gateway.stub->requests().isEmpty());
    }

    void catalogue_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("services") << QByteArray(R"({"services":[{"service_type":"corvel-free"}]})") << 0;
        QTest::newRow("no services") << QByteArray(R"({"items":[]})") << 1107;
        // The word appears in the body but the body isn't JSON, so a mere text search for it would
        // wrongly accept this reply.
        QTest::newRow("names services but no object") << QByteArray("services") << 1107;
    }

    void catalogue()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        m_gateway.useTransport();
        answer("/v1/services", StubAnswer::withBody(body, "application/json"));
        QJsonObject services;
        QCOMPARE(int(ServicesCatalogController(m_gateway.appSettings()).fetchServices(services)), code);
        // On failure the output object must stay empty, so a caller can't mistake a rejected reply
        // for a catalogue.
        QCOMPARE(services, code == 0 ? QJsonDocument::fromJson(body).object() : QJsonObject());
        // No row may yield store plans, not even the one whose catalogue was accepted.
        QVERIFY(StoreController(m_gateway.servers(), m_gateway.appSettings()).activeStorePlanIds().isEmpty());
    }

    // Without a transport every request ends on 1109 at once, nothing
    // leaves the machine and no record changes.
    void withoutTransportNothingIsSentOrStored()
    {
        // useTransport() is deliberately not called in this test. The NL entry gives the refresh
        // below a country it could really switch to.
        m_gateway.store(premiumRecord("vless", countries({{"NL", {"vless"}}})));
        const QByteArray before = m_gateway.storedServersList();
        CaptchaChallenge challenge;
        QString text;
        QJsonObject object;
        // A braced list is evaluated from left to right, so the operations run in the order
        // written, all on the same record. A step that changed it, such as a deactivation taken
        // for done, would show in the byte comparison below.
        const QList<ErrorCode> codes{
            m_controller->importService("DE", "corvel-premium", "vless", makeProtocolData("vless"), challenge),
            m_controller->importServiceWithCaptcha("DE", "corvel-premium", "vless", {}, "c", "1"),
            m_controller->refreshServiceConfig("gw", "NL", true),
            m_controller->refreshServiceConfigWithCaptcha("gw", "NL", true, {}, "c", "1"),
            m_controller->validateConfig("gw", false),
            m_controller->deactivateDevice("gw"),
            m_controller->deactivateExternalDevice("gw", m_gateway.appSettings()->getInstallationUuid(true), "NL"),
            m_controller->exportNativeConfig("gw", "NL", text),
            m_controller->revokeNativeConfig("gw", "NL"),
            m_controller->getAccountInfo("gw", object),
            renewalLink("gw").first,
            ServicesCatalogController(m_gateway.appSettings()).fetchServices(object),
        };
        for (const ErrorCode code : codes)
            QCOMPARE(code, ErrorCode::ApiNotFoundError);
        QVERIFY(!challenge.isPresent);
        QCOMPARE(m_gateway.storedServersList(), before);
        QVERIFY(m_gateway.stub->requests().isEmpty());

        // Removal still removes the record here, and says the device was not deactivated.
        QTest::ignoreMessage(QtWarningMsg, "SubscriptionController::removeServer: deactivateDevice failed (error "
                                           "1109); removing locally anyway.");
        // The warning announced above has to appear, since QTest fails a test whose ignored
        // message never comes. Unlike deactivateDevice(), removal carries on after the 1109.
        QVERIFY(m_controller->removeServer("gw"));
        QCOMPARE(m_gateway.servers()->serversCount(), 0);
    }

    void keysAndRemoval()
    {
        // The record's country is NL, which is listed second and twice, so the protocol check
        // below can tell a lookup by country from simply taking the first entry or merging them.
        const QJsonObject premium = premiumRecord("xray", countries({{"FR", {"cwg"}}, {"NL", {"xray", "vless"}},
                                                                     {"NL", {"openvpn"}}}));
        m_gateway.store(premium);
        QString key;
        QCOMPARE(m_controller->prepareVpnKeyExport("gw", key), ErrorCode::NoError);
        QCOMPARE(key, QStringLiteral("vpn://stored-key"));

        // Nested JSON objects come out as copies, so api_config is taken out, edited and inserted
        // again; removing the key from the copy alone would change nothing.
        QJsonObject withoutKey = premium;
        withoutKey.insert("api_config", [&] {
            QJsonObject api = premium.value("api_config").toObject();
            api.remove("vpn_key");
            return api;
        }());
        m_gateway.store(withoutKey, "built");
        QCOMPARE(m_controller->prepareVpnKeyExport("built", key), ErrorCode::NoError);
        // Without a stored key one is built from the record. The expected key is computed from the
        // record as stored, not from the input.
        QCOMPARE(key, buildVpnKeyForApiConfig(stored("built")));
        m_gateway.store(withApiConfig(withoutKey, "service_type", "corvel-free"), "free");
        // For a free service no key is built, so a record without one has nothing to export. An
        // unknown id gives the same error.
        QCOMPARE(m_controller->prepareVpnKeyExport("free", key), ErrorCode::ApiConfigEmptyError);
        QCOMPARE(m_controller->prepareVpnKeyExport("unknown", key), ErrorCode::ApiConfigEmptyError);

        // Only the first NL entry counts: neither cwg from FR nor openvpn from the second NL entry
        // may appear.
        QCOMPARE(m_controller->availableProtocols("gw"), (QStringList{"xray", "vless"}));
        QVERIFY(m_controller->availableProtocols("unknown").isEmpty());
        QVERIFY(!m_controller->isVlessProtocol("gw"));
        // The record was created as xray, so the two checks after this show that the choice is
        // taken from what was set and not from the original.
        m_controller->setCurrentProtocol("gw", "vless");
        QCOMPARE(m_controller->currentProtocol("gw"), QStringLiteral("vless"));
        QVERIFY(m_controller->isVlessProtocol("gw"));

        // Adds an expiry to the record so that its removal can be observed below. It starts from
        // the stored state, which already includes the protocol change.
        const QJsonObject expiring =
            withApiConfig(stored("gw"), "public_key", QJsonObject{{"expires_at", "2030-01-01T00:00:00Z"}});
        QVERIFY(m_gateway.servers()->editServer("gw", expiring, getConfigType(expiring)));
        QJsonObject expected = expiring;
        // Each member is first required to exist; otherwise a record that never had it would pass
        // without anything having been cleared.
        for (const char *cleared : {"dns1", "dns2", "containers", "hostName", "defaultContainer"}) {
            QVERIFY2(expected.contains(cleared), cleared);
            expected.remove(cleared);
        }
        QJsonObject api = expected.value("api_config").toObject();
        // Within api_config only the expiring public_key goes. The account's other values stay, so
        // the record can still be refreshed later.
        api.remove("public_key");
        expected.insert("api_config", api);
        m_controller->removeApiConfig("gw");
        QCOMPARE(stored("gw"), expected);

        // A server without api_config, which removeServer() must refuse: it handles gateway
        // records only.
        const QJsonObject selfHosted{{"hostName", "203.0.113.5"}, {"userName", "root"}, {"password", "pw"},
                                     {"port", 22}};
        QVERIFY(m_gateway.servers()->addServer("mine", selfHosted, getConfigType(selfHosted)) == "mine");
        const QByteArray before = m_gateway.storedServersList();
        QTest::ignoreMessage(QtWarningMsg, "SubscriptionController::removeServer: not an Api V2 server, id \"mine\"");
        QVERIFY(!m_controller->removeServer("mine"));
        // An empty id is refused as well, and the byte comparison below shows that neither refusal
        // touched the list.
        QVERIFY(!m_controller->removeServer(""));
        QCOMPARE(m_gateway.storedServersList(), before);
    }

    void subscriptionStatus_data()
    {
        QTest::addColumn<QString>("endDate");
        QTest::addColumn<bool>("markedByServer");
        QTest::addColumn<QString>("status");
        // Ten days ahead already counts as soon and forty doesn't; the rows leave open where
        // between them the limit lies.
        QTest::newRow("10 days ahead") << kNow.addDays(10).toString(Qt::ISODate) << false << "expire_soon";
        QTest::newRow("40 days ahead") << kNow.addDays(40).toString(Qt::ISODate) << false << "active";
        // The boundary belongs to the expired side: an end date equal to the clock is over, not in
        // its last moment.
        QTest::newRow("ends now") << kNow.toString(Qt::ISODate) << false << "expired";
        // No end date means no known end, so the subscription is active and not expired.
        QTest::newRow("no end date") << "" << false << "active";
        // The server's mark outweighs a date that is still forty days away.
        QTest::newRow("marked by the server") << kNow.addDays(40).toString(Qt::ISODate) << true << "expired";
    }

    void subscriptionStatus()
    {
        QFETCH(QString, endDate);
        QFETCH(bool, markedByServer);
        QFETCH(QString, status);
        ApiConfig apiConfig;
        apiConfig.subscriptionEndDate = endDate;
        apiConfig.subscriptionExpiredByServer = markedByServer;
        QCOMPARE(m_controller->subscriptionStatus(apiConfig), status);
    }

    // Outside input through the stub: each ends on a defined code, in
    // bounded time and memory, and stores nothing.
    void badRepliesStoreNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<int>("code");
        for (const bool refresh : {false, true}) {
            const char *prefix = refresh ? "refresh: " : "import: ";
            QTest::addRow("%snot JSON", prefix) << "not json" << refresh << 1102;
            QTest::addRow("%sconfig not base64url", prefix) << "not base64url" << refresh << 1102;
            // The two deep rows differ in where the nesting sits: here inside the encoded
            // configuration, found only after decoding, and in the next row in the reply itself.
            QTest::addRow("%sconfig nested 10000 deep", prefix) << "deep config" << refresh << 1102;
            QTest::addRow("%sreply nested 10000 deep", prefix) << "deep reply" << refresh << 1102;
            QTest::addRow("%sconfig version 1", prefix) << "version 1" << refresh << 101;
            // The code still reports a required captcha, but without an image there is nothing to
            // show, so the challenge must not be marked as present.
            QTest::addRow("%scaptcha without image", prefix) << "captcha without image" << refresh << 1117;
        }
        // Both roads read the reply alike; the large ones run once.
        QTest::newRow("import: zlib bomb") << "zlib bomb" << false << 1102;
        QTest::newRow("refresh: 20 MiB body") << "20 MiB" << true << 1102;
    }

    void badRepliesStoreNothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, refresh);
        QFETCH(int, code);
        if (refresh)
            m_gateway.store(premiumRecord("vless"));
        // For an import this is the list without the server, for a refresh the list with the
        // stored record; either must come out unchanged.
        const QByteArray before = m_gateway.storedServersList();
        m_gateway.useTransport();

        StubAnswer reply;
        if (kind == "not json") {
            reply = StubAnswer::withBody("<html>not json</html>", "text/html");
        } else if (kind == "not base64url") {
            reply = jsonAnswer({{"config", "vpn://%%%*** not base64 ***"}});
        } else if (kind == "zlib bomb") {
            // 32 << 20 is 33,554,432 spaces, 32 MiB that shrink to a small reply. The limit
            // therefore has to apply to the unpacked size, because the size of the body gives
            // nothing away.
            const QByteArray bomb = qCompress(QByteArray(32 << 20, ' '), 9);
            reply = jsonAnswer({{"config", QString::fromLatin1(bomb.toBase64(QByteArray::Base64UrlEncoding))}});
        } else if (kind == "deep config") {
            // The brackets are balanced and the version is 2, so the depth is the only thing wrong
            // with this configuration.
            const QByteArray deep = "{\"config_version\":2,\"x\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}";
            reply = jsonAnswer({{"config", corvel::encodeVpnKey(deep, corvel::VpnKeyForm::Export)}});
        } else if (kind == "deep reply") {
            reply = StubAnswer::withBody("{\"config\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}",
                                         "application/json");
        } else if (kind == "20 MiB") {
            // A whole configuration, padded past what any reply may hold.
            QFile file(QDir(m_gateway.stub->folder()).filePath("padded.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A valid reply loses its closing brace and gets a filler member of 20 << 20, or
            // 20,971,520, bytes and a new brace. It stays well-formed JSON, so only its size can
            // be the ground for refusing it.
            QByteArray body = configReply(issuedConfig("vless"));
            body.chop(1);
            body += ",\"pad\":\"" + QByteArray(20 << 20, 'x') + "\"}";
            QCOMPARE(file.write(body), body.size());
            file.close();
            reply.status = 200;
            // The stub serves this body from the file, so the padding needn't pass through the
            // script.
            reply.bodyFile = file.fileName();
        } else if (kind == "version 1") {
            // The same configuration that succeeds elsewhere, with its version set to 1, so that
            // the version alone decides the outcome.
            reply = StubAnswer::withBody(configReply(issuedConfig("vless", 1)), "application/json");
        } else if (kind == "captcha without image") {
            reply = jsonAnswer({{"error_code", 1117}, {"captcha_id", "cap-1"}}, 403);
        }
        answer("/v1/config", reply);

        CaptchaChallenge challenge;
        const ErrorCode result =
            refresh ? m_controller->refreshServiceConfig("gw", "", false, &challenge)
                    : m_controller->importService("DE", "corvel-premium", "vless", makeProtocolData("vless"), challenge);
        QCOMPARE(int(result), code);
        // Matters most for the captcha without an image: the caller gets 1117 but must not be told
        // there is a picture to show.
        QVERIFY(!challenge.isPresent);
        // A bad reply isn't asked for again.
        QCOMPARE(m_gateway.stub->requests().size(), 1);
        QCOMPARE(m_gateway.storedServersList(), before);
    }

private:
    // Gives the language part of the locale name, so "de_DE" becomes "de", the form the gateway
    // expects in app_language.
    QString appLanguageCodeOfTest() const
    {
        return m_gateway.appSettings()->getAppLanguage().name().section('_', 0, 0);
    }
};

// Runs on QCoreApplication, so no display is needed, yet there is an event loop for the
// asynchronous renewal link. The moc file is included below because a class with Q_OBJECT defined
// in a .cpp file needs its generated code in the same unit.
QTEST_GUILESS_MAIN(TestSubscriptionController)
#include "tst_subscriptioncontroller.moc"
