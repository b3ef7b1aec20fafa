// The backend's date tests and the key written for backend records.

#include <QTest>

#include "common/model/gatewayvpnkey.h"
#include "common/model/subscriptiondates.h"
#include "modeltestjson.h"

using namespace corvel;
using namespace modeltest;

namespace {

// Passed as the current time to the expiry checks, so their results don't depend on the day the
// test runs. Several parsing rows expect this instant too.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Builds a backend record holding more than a key carries: hostName, containers and
// server_country_code are present so that keyLayout() can show them left out. The service type
// decides whether a key is made at all, as keyOnlyForPaidKinds() checks.
QJsonObject premiumRecord(const QString &name, const QString &serviceType = QStringLiteral("corvel-premium"))
{
    QJsonObject record = json(R"({"description":"Plan","config_version":2,"hostName":"ignored",
        "api_config":{"service_type":"corvel-premium","service_protocol":"vless","user_country_code":"DE",
                      "server_country_code":"ignored"},
        "auth_data":{"api_key":"k-1"},"containers":[]})");
    record.insert("name", name);
    // toObject() gives a copy, so the changed api_config has to be inserted into the record again;
    // without that the service type would stay corvel-premium.
    QJsonObject api = record.value("api_config").toObject();
    api.insert("service_type", serviceType);
    record.insert("api_config", api);
    return record;
}

QByteArray keyBytes(const QString &key)
{
    return QByteArray::fromBase64(key.mid(6).toLatin1(), QByteArray::Base64UrlEncoding);
}

} // namespace

class TestGatewayBackend : public QObject
{
    Q_OBJECT

private slots:
    void parseDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("with milliseconds") << "2026-06-01T12:00:00.250Z"
                                           << QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0, 250), Qt::UTC);
        QTest::newRow("without milliseconds") << "2026-06-01T12:00:00Z" << kNow;
        QTest::newRow("offset") << "2026-06-01T14:00:00+02:00" << kNow;
        // Text without an offset is read as UTC directly. A detour through local time could shift
        // the hours below, which the local clock skips or repeats.
        QTest::newRow("no offset is UTC") << "2026-06-01T12:00:00" << kNow;
        // The hour that the test's local clock skips on 29 March 2026.
        QTest::newRow("no offset, in the local clock's gap")
            << "2026-03-29T02:30:00" << QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC);
        QTest::newRow("no offset with milliseconds, in the gap")
            << "2026-03-29T02:30:00.500" << QDateTime(QDate(2026, 3, 29), QTime(2, 30, 0, 500), Qt::UTC);
        // The hour that it runs twice on 25 October 2026.
        QTest::newRow("no offset, in the local clock's repeated hour")
            << "2026-10-25T02:30:00" << QDateTime(QDate(2026, 10, 25), QTime(2, 30), Qt::UTC);
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("garbage") << "tomorrow" << QDateTime();
    }
    void parseDateTime()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime parsed = parseGatewayDateTime(text);
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(parsed, expected);
            // QDateTime compares instants, so 14:00+02:00 equals 12:00 UTC whatever its time spec;
            // the spec needs a check of its own.
            QCOMPARE(parsed.timeSpec(), Qt::UTC);
        }
    }

    void expiry_data()
    {
        QTest::addColumn<QString>("endDate");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("soon");
        // An end date equal to the current time already counts as expired, and an expired one is
        // no longer expiring soon.
        QTest::newRow("now") << "2026-06-01T12:00:00Z" << true << false;
        QTest::newRow("a second ago") << "2026-06-01T11:59:59Z" << true << false;
        QTest::newRow("in 10 days") << "2026-06-11T12:00:00Z" << false << true;
        // The 30-day window includes its end: 1 June 12:00 plus 30 days is 1 July 12:00, still
        // soon, while a day later is not.
        QTest::newRow("in 30 days") << "2026-07-01T12:00:00Z" << false << true;
        QTest::newRow("in 31 days") << "2026-07-02T12:00:00Z" << false << false;
        QTest::newRow("past, no offset, in the local clock's gap") << "2026-03-29T02:30:00" << true << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("unparsable") << "2026-13-45" << false << false;
        QTest::newRow("unparsable time") << "2026-06-01T25:00:00" << false << false;
    }
    void expiry()
    {
        QFETCH(QString, endDate);
        QTEST(isSubscriptionExpired(endDate, kNow), "expired");
        QTEST(isSubscriptionExpiringSoon(endDate, 30, kNow), "soon");
    }

    void keyOnlyForPaidKinds_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("hasKey");
        QTest::newRow("premium") << premiumRecord("N") << true;
        QTest::newRow("external") << premiumRecord("N", "external-premium") << true;
        QTest::newRow("free") << premiumRecord("N", "corvel-free") << false;
        QTest::newRow("self-hosted") << json(R"({"hostName":"h","userName":"u","password":"p","port":22})") << false;
        QTest::newRow("legacy") << json(R"({"config_version":1})") << false;
        QTest::newRow("empty") << QJsonObject() << false;
    }
    void keyOnlyForPaidKinds()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, hasKey);
        QCOMPARE(!buildVpnKeyForApiConfig(record).isEmpty(), hasKey);
    }

    void keyLayout()
    {
        const QString key = buildVpnKeyForApiConfig(premiumRecord("N"));
        QVERIFY(key.startsWith(QStringLiteral("vpn://")));
        // The URL-safe alphabet writes - and _ for + and /; the slash check skips the prefix,
        // which has two of its own.
        QVERIFY(!key.contains(QLatin1Char('+')));
        QVERIFY(!key.mid(6).contains(QLatin1Char('/')));
        const QByteArray bytes = keyBytes(key);
        // Padding is kept, so = ends the key exactly when the byte count isn't a multiple of
        // three: 100 bytes end in ==, 99 in none.
        QVERIFY(key.endsWith(QLatin1Char('=')) == (bytes.size() % 3 != 0));
        // The explicit 4 is needed since the literal starts with zero bytes and would otherwise
        // read as empty. The prefix is 255 in big-endian order, while the text expected below has
        // 196 bytes.
        QCOMPARE(bytes.left(4), QByteArray("\x00\x00\x00\xff", 4));
        // Qt's reader takes the length only as a first guess.
        QCOMPARE(QString::fromUtf8(qUncompress(bytes)),
                 QStringLiteral("{\"name\": \"N\", \"description\": \"Plan\", \"config_version\": 2, "
                                "\"api_config\": {\"service_type\": \"corvel-premium\", "
                                "\"service_protocol\": \"vless\", \"user_country_code\": \"DE\"}, "
                                "\"auth_data\": {\"api_key\": \"k-1\"}}"));
    }

    void keyEscapes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("non-ASCII letter") << QStringLiteral("Z\u00fcrich") << "\"Z\\u00fcrich\"";
        // U+1F600 lies above U+FFFF and is written as its UTF-16 surrogate pair, d83d then de00.
        QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x9F\x98\x80") << "\"\\ud83d\\ude00\"";
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << "\"a\\\"b\\\\c\"";
        QTest::newRow("line feed and tab") << QStringLiteral("a\nb\t") << "\"a\\u000ab\\u0009\"";
        QTest::newRow("delete") << QStringLiteral("\x7f") << "\"\\u007f\"";
    }
    void keyEscapes()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        const QByteArray text = qUncompress(keyBytes(buildVpnKeyForApiConfig(premiumRecord(name))));
        QVERIFY2(text.startsWith(QStringLiteral("{\"name\": %1, ").arg(written).toUtf8()), text.constData());
        // Delete, 127, is also escaped, so the written text stays within printable ASCII, 32 to
        // 126.
        for (const char byte : text)
            QVERIFY(byte >= 32 && byte <= 126);
        const QJsonDocument parsed = QJsonDocument::fromJson(text);
        QCOMPARE(parsed.object().value("name").toString(), name);
    }
};

QTEST_APPLESS_MAIN(TestGatewayBackend)
#include "tst_gatewaybackend.moc"
