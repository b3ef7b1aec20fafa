/*
 * Checks what is accepted from a reply describing the owned adapter, given as a variant map or as
 * JSON. The full validation takes a map and returns a state: an accepted reply has its values
 * carried over unchanged, a refused one leaves the state at its defaults. Two smaller readers take
 * a JSON object and return only the GUID or only the link of a ready adapter, or an empty string.
 * Most rows start from a good reply and spoil one thing, so a failing row points at the rule
 * concerned.
 */
#include <QTest>

#include "common/ownedadapter/ownedadapterstate.h"

using namespace corvel;

namespace {

// The accepted form is 38 characters long, braces included. The rows below cut and extend this
// text by position, so its length matters to them.
const QString kGuid = QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}");
// A lease id is exactly 32 lower-case hexadecimal digits.
const QString kLease = QStringLiteral("0123456789abcdef0123456789abcdef");

// The two flags are variants and not booleans so that rows can pass text or a number in their
// place.
QVariantMap reply(const QVariant &hasOwner, const QVariant &ready, const QString &leaseId, const QString &guid)
{
    return { { "schema", QString::fromLatin1(kOwnedTapSchema) }, { "hasOwner", hasOwner }, { "ready", ready },
             { "leaseId", leaseId }, { "guid", guid } };
}

// The map is taken by value, so the shared good reply stays as it is for the next row. Passing {}
// gives an invalid variant, which removes the key instead of storing an empty value.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    return map;
}

} // namespace

// What client and service accept of the owned adapter tool's answer.
class TestOwnedAdapterState : public QObject
{
    Q_OBJECT
private slots:
    void validation_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<bool>("valid");

        const QVariantMap ready = reply(true, true, kLease, kGuid);
        QTest::newRow("owned and ready") << ready << true;
        // Letter case is free for the GUID but not for the lease. The GUID is also handed on in
        // the case it came in.
        QTest::newRow("upper-case GUID") << reply(true, true, kLease, kGuid.toUpper()) << true;
        // An owned adapter may lack a GUID until it is ready; once ready is true, the GUID is
        // required.
        QTest::newRow("owned, not ready, no GUID") << reply(true, false, kLease, {}) << true;
        QTest::newRow("owned, not ready, GUID") << reply(true, false, kLease, kGuid) << true;
        QTest::newRow("no owner") << reply(false, false, {}, {}) << true;
        QTest::newRow("extra keys pass") << with(ready, "padding", "  ") << true;

        QTest::newRow("other schema") << with(ready, "schema", "ky.windows.owned-tap.v2") << false;
        QTest::newRow("no schema") << with(ready, "schema", {}) << false;
        // QVariant would convert the text "true" or the number 1 to a true boolean, so the type
        // itself has to be checked before the value is used.
        QTest::newRow("hasOwner as text") << reply("true", true, kLease, kGuid) << false;
        QTest::newRow("ready as text") << reply(true, "true", kLease, kGuid) << false;
        QTest::newRow("ready as number") << reply(true, 1, kLease, kGuid) << false;
        QTest::newRow("hasOwner absent") << with(ready, "hasOwner", {}) << false;
        QTest::newRow("ready without GUID") << reply(true, true, kLease, {}) << false;
        QTest::newRow("upper-case lease") << reply(true, true, kLease.toUpper(), kGuid) << false;
        QTest::newRow("lease of 31 digits") << reply(true, true, kLease.left(31), kGuid) << false;
        QTest::newRow("lease of 33 digits") << reply(true, true, kLease + "0", kGuid) << false;
        QTest::newRow("owner without lease") << reply(true, false, {}, {}) << false;
        // Skipping the first character and taking 36 drops both braces and nothing else.
        QTest::newRow("GUID without braces") << reply(true, true, kLease, kGuid.mid(1, 36)) << false;
        // The first 36 characters plus "g}" make 38 again, so the length and braces are right and
        // only the digit is wrong.
        QTest::newRow("GUID with a stray character") << reply(true, true, kLease, kGuid.left(36) + "g}") << false;
        // Without an owner, the ready flag, lease, GUID and link must all be unset; the rows below
        // try them one at a time.
        QTest::newRow("no owner but ready") << reply(false, true, {}, {}) << false;
        QTest::newRow("no owner with lease") << reply(false, false, kLease, {}) << false;
        QTest::newRow("no owner with GUID") << reply(false, false, {}, kGuid) << false;
        QTest::newRow("empty") << QVariantMap() << false;
        QTest::newRow("owned link") << with(ready, "link", "kytap0003") << true;
        QTest::newRow("link of another name") << with(ready, "link", "eth0") << false;
        QTest::newRow("link in upper case") << with(ready, "link", "KYTAP0003") << false;
        QTest::newRow("link with a line feed") << with(ready, "link", "kytap0003\n") << false;
        QTest::newRow("no owner with a link") << with(reply(false, false, {}, {}), "link", "kytap0003") << false;
        // The GUID is passed on as it stands: nothing may trail it.
        for (const auto &[name, suffix] : { std::pair { "line feed", "\n" }, std::pair { "CR LF", "\r\n" } }) {
            // In a regular expression, $ also matches just before a final line feed, so a pattern
            // anchored that way would let these values through.
            QTest::addRow("GUID with a %s", name) << reply(true, true, kLease, kGuid + suffix) << false;
            QTest::addRow("lease with a %s", name) << reply(true, true, kLease + suffix, kGuid) << false;
        }
        // The NUL is appended as a QChar because a C string would end at it and leave the value
        // unchanged.
        QTest::newRow("GUID with a NUL") << reply(true, true, kLease, kGuid + QChar(u'\0')) << false;
        QTest::newRow("lease with a NUL") << reply(true, true, kLease + QChar(u'\0'), kGuid) << false;
    }

    void validation()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(bool, valid);
        const OwnedOpenVpnAdapterState state = validateOwnedAdapterReply(reply);
        QCOMPARE(state.valid, valid);
        if (valid) {
            QCOMPARE(state.hasOwner, reply.value("hasOwner").toBool());
            QCOMPARE(state.ready, reply.value("ready").toBool());
            QCOMPARE(state.leaseId, reply.value("leaseId").toString());
            QCOMPARE(state.guid, reply.value("guid").toString());
            // Most rows have no link; the missing key then reads as an empty string, which the
            // state must hold too.
            QCOMPARE(state.link, reply.value("link").toString());
        } else {
            // Nothing of a refused answer is carried on.
            QCOMPARE(state, OwnedOpenVpnAdapterState());
        }
    }

    void readyGuid_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("guid");
        // These objects have no schema, owner or lease: this reader looks at the ready flag and
        // the GUID alone, so it does not replace the full validation.
        QTest::newRow("ready") << QByteArray(R"({"ready":true,"guid":"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"})") << kGuid;
        QTest::newRow("not ready") << QByteArray(R"({"ready":false,"guid":"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"})")
                                   << QString();
        QTest::newRow("ready as text") << QByteArray(R"({"ready":"true","guid":"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"})")
                                       << QString();
        QTest::newRow("no braces") << QByteArray(R"({"ready":true,"guid":"3f2504e0-4f89-41d3-9a0c-0305e82c3301"})")
                                   << QString();
        QTest::newRow("no GUID") << QByteArray(R"({"ready":true})") << QString();
        QTest::newRow("GUID with a line feed")
            << QByteArray(R"({"ready":true,"guid":"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}\n"})") << QString();
        QTest::newRow("GUID with CR LF")
            << QByteArray(R"({"ready":true,"guid":"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}\r\n"})") << QString();
        QTest::newRow("GUID with a NUL")
            << QByteArray(R"({"ready":true,"guid":"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}\u0000"})") << QString();
    }

    void readyGuid()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, guid);
        // The JSON is parsed first, so the flag arrives with its JSON type and the text "true"
        // remains distinct from the boolean.
        QCOMPARE(readyOwnedAdapterGuid(QJsonDocument::fromJson(json).object()), guid);
    }

    // How the service itself knows the ready adapter: by its link.
    void readyLink_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("link");
        QTest::newRow("ready") << QByteArray(R"({"ready":true,"link":"kytap0003"})") << QStringLiteral("kytap0003");
        QTest::newRow("not ready") << QByteArray(R"({"ready":false,"link":"kytap0003"})") << QString();
        QTest::newRow("ready as text") << QByteArray(R"({"ready":"true","link":"kytap0003"})") << QString();
        // A GUID does not stand in for the link: a ready reply without a link gives an empty
        // result.
        QTest::newRow("no link") << QByteArray(R"({"ready":true,"guid":"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"})")
                                 << QString();
        QTest::newRow("link of another name") << QByteArray(R"({"ready":true,"link":"eth0"})") << QString();
        QTest::newRow("link in upper case") << QByteArray(R"({"ready":true,"link":"KYTAP0003"})") << QString();
        QTest::newRow("link with a line feed") << QByteArray(R"({"ready":true,"link":"kytap0003\n"})") << QString();
        // The text ends in a valid name, so the whole of it has to match and not just its end.
        QTest::newRow("link climbing out") << QByteArray(R"({"ready":true,"link":"../kytap0003"})") << QString();
        QTest::newRow("link as a number") << QByteArray(R"({"ready":true,"link":3})") << QString();
    }

    void readyLink()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, link);
        QCOMPARE(readyOwnedAdapterLink(QJsonDocument::fromJson(json).object()), link);
    }
};

// This main creates a QCoreApplication but no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestOwnedAdapterState)
#include "tst_ownedadapterstate.moc"
