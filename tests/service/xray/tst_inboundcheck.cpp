/*
 * Checks which configuration documents pass hasOnlyClientInbounds(). The rows start from one good
 * inbound and mostly change a single member, so a rejected row points at the member that caused
 * it. changed() and withSettings() make those variants and document() wraps them with an outbound.
 * Accepted documents have no inbound, or loopback SOCKS and HTTP inbounds that ask for an account.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "service/xray/inboundcheck.h"

using corvel::hasOnlyClientInbounds;

namespace {

// The inbound the client builds once its account step ran.
QJsonObject clientInbound()
{
    // This object must itself be accepted, as the first row checks. Otherwise the rejected
    // variants built from it would prove nothing about the member they change.
    return { { "listen", "127.0.0.1" },
             { "port", 10808 },
             { "protocol", "socks" },
             { "settings", QJsonObject { { "auth", "password" }, { "udp", true },
                                         { "accounts", QJsonArray { QJsonObject { { "user", "a1b2c3d4" },
                                                                                  { "pass", "0123456789abcdef" } } } } } } };
}

// Works on its own copy of the inbound. An undefined value removes the key, which is how the rows
// express a missing member.
QJsonObject changed(QJsonObject inbound, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        inbound.remove(key);
    else
        inbound.insert(key, value);
    return inbound;
}

QJsonObject withSettings(const QString &key, const QJsonValue &value)
{
    QJsonObject inbound = clientInbound();
    // toObject() returns a copy, so the altered settings have to be put back into the inbound.
    inbound.insert("settings", changed(inbound.value("settings").toObject(), key, value));
    return inbound;
}

QJsonObject document(const QJsonArray &inbounds)
{
    return { { "inbounds", inbounds }, { "outbounds", QJsonArray { QJsonObject { { "protocol", "freedom" } } } } };
}

} // namespace

class TestInboundCheck : public QObject
{
    Q_OBJECT

private slots:
    void inbounds_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<bool>("accepted");
        // Passed as a value, this removes the key; JSON null would leave the key in place.
        const QJsonValue none = QJsonValue::Undefined;
        const QJsonArray account { QJsonObject { { "user", "u" }, { "pass", "p" } } };

        QTest::newRow("the client's inbound") << document({ clientInbound() }) << true;
        // Without an inbound the core opens no listener, so there is nothing to refuse.
        QTest::newRow("no inbounds at all") << QJsonObject { { "outbounds", QJsonArray {} } } << true;
        QTest::newRow("an empty list") << document({}) << true;
        QTest::newRow("HTTP with an account")
                << document({ QJsonObject { { "listen", "127.0.0.1" }, { "port", 8080 }, { "protocol", "http" },
                                            { "settings", QJsonObject { { "accounts", account } } } } })
                << true;
        QTest::newRow("IPv6 loopback") << document({ changed(clientInbound(), "listen", "::1") }) << true;

        QTest::newRow("every address") << document({ changed(clientInbound(), "listen", "0.0.0.0") }) << false;
        QTest::newRow("every IPv6 address") << document({ changed(clientInbound(), "listen", "::") }) << false;
        // A missing address is treated like the wildcard one and not like a default of loopback.
        QTest::newRow("no listen address: every one") << document({ changed(clientInbound(), "listen", none) }) << false;
        QTest::newRow("the uplink's address") << document({ changed(clientInbound(), "listen", "10.8.0.2") }) << false;
        // A pattern ending in $ also matches before a final line end, so this row calls for a
        // stricter comparison of the address.
        QTest::newRow("loopback with a line end") << document({ changed(clientInbound(), "listen", "127.0.0.1\n") }) << false;
        // The address must be in its usual written form; another spelling of the same loopback
        // address is refused.
        QTest::newRow("loopback with a leading zero") << document({ changed(clientInbound(), "listen", "127.0.0.01") }) << false;
        // What a name resolves to depends on the machine, so a name is refused even when it
        // usually means loopback.
        QTest::newRow("a host name") << document({ changed(clientInbound(), "listen", "localhost") }) << false;
        QTest::newRow("a Unix socket") << document({ changed(clientInbound(), "listen", "/tmp/ky.sock") }) << false;
        QTest::newRow("no authentication") << document({ withSettings("auth", "noauth") }) << false;
        QTest::newRow("no auth key") << document({ withSettings("auth", none) }) << false;
        QTest::newRow("no accounts") << document({ withSettings("accounts", none) }) << false;
        QTest::newRow("an empty account list") << document({ withSettings("accounts", QJsonArray {}) }) << false;
        QTest::newRow("an empty password")
                << document({ withSettings("accounts", QJsonArray { QJsonObject { { "user", "u" }, { "pass", "" } } }) })
                << false;
        // The first account is complete, so a check that stopped after it would accept the
        // document.
        QTest::newRow("a second account without a user")
                << document({ withSettings("accounts", QJsonArray { account.first(), QJsonObject { { "pass", "p" } } }) })
                << false;
        QTest::newRow("HTTP without an account")
                << document({ QJsonObject { { "listen", "127.0.0.1" }, { "port", 8080 }, { "protocol", "http" },
                                            { "settings", QJsonObject {} } } })
                << false;
        // The port has to be a JSON number; a string, which can name a whole range, is refused.
        QTest::newRow("a port range") << document({ changed(clientInbound(), "port", "1000-2000") }) << false;
        // This row and the next lie just outside 1 to 65535.
        QTest::newRow("port 0") << document({ changed(clientInbound(), "port", 0) }) << false;
        QTest::newRow("port 65536") << document({ changed(clientInbound(), "port", 65536) }) << false;
        // Converting to an integer first would turn 1080.5 into a valid port, so the fraction must
        // be noticed.
        QTest::newRow("a fractional port") << document({ changed(clientInbound(), "port", 1080.5) }) << false;
        QTest::newRow("a transparent inbound") << document({ changed(clientInbound(), "protocol", "dokodemo-door") }) << false;
        // Protocol names are compared with their case, so only the lower-case spelling passes.
        QTest::newRow("SOCKS in capitals") << document({ changed(clientInbound(), "protocol", "SOCKS") }) << false;
        QTest::newRow("a VLESS server") << document({ changed(clientInbound(), "protocol", "vless") }) << false;
        // The bad inbound comes second, so one good entry must not settle the answer for the list.
        QTest::newRow("a good and a bad one")
                << document({ clientInbound(), changed(clientInbound(), "listen", "0.0.0.0") }) << false;
        // QJsonValue::toArray() gives an empty array for an object, and an empty list is accepted.
        // The type therefore has to be checked before the conversion.
        QTest::newRow("not a list") << QJsonObject { { "inbounds", clientInbound() } } << false;
        QTest::newRow("an entry that is no object") << document({ 5 }) << false;
        QTest::newRow("settings that are no object") << document({ changed(clientInbound(), "settings", "x") }) << false;
    }

    void inbounds()
    {
        QFETCH(QJsonObject, config);
        QFETCH(bool, accepted);
        QCOMPARE(hasOnlyClientInbounds(config), accepted);
    }
};

QTEST_GUILESS_MAIN(TestInboundCheck)
#include "tst_inboundcheck.moc"
