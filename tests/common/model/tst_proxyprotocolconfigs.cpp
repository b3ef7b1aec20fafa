// The messenger proxies' settings comparison and the proxy configurations'
// reading rules.

#include <QJsonArray>
#include <QTest>

#include "common/model/mtproxyprotocolconfig.h"
#include "common/model/sftpprotocolconfig.h"
#include "common/model/telemtprotocolconfig.h"
#include "common/model/tproxyprotocolconfig.h"
#include "modeltestjson.h"
#include "protocolsamples.h"

using namespace corvel;
using namespace modeltest;

namespace {

// Lays each change over the same base object, reads both results and tells whether their server
// settings compare equal. An empty change leaves the base as it is, so a row can test one key
// against the full sample.
template<typename Config>
bool equalAfterChange(const QJsonObject &base, const QJsonObject &changeA, const QJsonObject &changeB)
{
    QJsonObject a = base;
    QJsonObject b = base;
    // insert() overwrites an existing key, so a change replaces the sample's value and leaves the
    // other keys alone.
    for (auto it = changeA.begin(); it != changeA.end(); ++it)
        a.insert(it.key(), it.value());
    for (auto it = changeB.begin(); it != changeB.end(); ++it)
        b.insert(it.key(), it.value());
    const bool forward = Config::fromJson(a).hasEqualServerSettings(Config::fromJson(b));
    const bool backward = Config::fromJson(b).hasEqualServerSettings(Config::fromJson(a));
    // Both directions have to agree. QVERIFY returns without a value and so can't be used in a
    // function returning bool; qFatal() ends the whole run instead of failing one row.
    if (forward != backward)
        qFatal("settings comparison is not symmetric");
    return forward;
}

} // namespace

class TestProxyProtocolConfigs : public QObject
{
    Q_OBJECT

private:
    // The names are used again in QFETCH and QTEST, so renaming a column means changing the three
    // comparison tests too.
    void addComparisonColumns()
    {
        QTest::addColumn<QJsonObject>("a");
        QTest::addColumn<QJsonObject>("b");
        QTest::addColumn<bool>("equal");
    }

private slots:
    // Rows starting with an empty object compare the full sample with a changed copy of it.
    // Expecting false there works only while the sample holds another value: if its
    // mtproxy_workers became "9", the workers row would fail.
    void mtProxyComparison_data()
    {
        addComparisonColumns();
        // Additional secrets compare without regard to order and with empty entries dropped, so
        // both lists come down to aa and bb. Case still counts, as the next row shows.
        QTest::newRow("secrets reordered, extra empty")
            << json(R"({"mtproxy_additional_secrets":["aa","bb"]})")
            << json(R"({"mtproxy_additional_secrets":["bb","","aa"]})") << true;
        QTest::newRow("secret case differs") << json(R"({"mtproxy_additional_secrets":["aa","bb"]})")
                                             << json(R"({"mtproxy_additional_secrets":["AA","bb"]})") << false;
        QTest::newRow("secret missing") << json(R"({"mtproxy_additional_secrets":["aa","bb"]})")
                                        << json(R"({"mtproxy_additional_secrets":["aa"]})") << false;
        QTest::newRow("empty port is 443") << json(R"({"port":""})") << json(R"({"port":"443"})") << true;
        // Counterpart of the row above: the empty port matches 443 because it stands for it, not
        // because ports are ignored.
        QTest::newRow("port differs") << json(R"({"port":""})") << json(R"({"port":"444"})") << false;
        QTest::newRow("empty mode is standard") << json(R"({"mtproxy_transport_mode":""})")
                                                << json(R"({"mtproxy_transport_mode":"standard"})") << true;
        QTest::newRow("empty workers mode is auto") << json(R"({"mtproxy_workers_mode":""})")
                                                    << json(R"({"mtproxy_workers_mode":"auto"})") << true;
        QTest::newRow("workers") << QJsonObject() << json(R"({"mtproxy_workers":"9"})") << false;
        QTest::newRow("nat internal") << QJsonObject() << json(R"({"mtproxy_nat_internal_ip":"1.1.1.1"})") << false;
        QTest::newRow("nat external") << QJsonObject() << json(R"({"mtproxy_nat_external_ip":"1.1.1.1"})") << false;
        QTest::newRow("nat enabled") << QJsonObject() << json(R"({"mtproxy_nat_enabled":false})") << false;
        QTest::newRow("enabled") << QJsonObject() << json(R"({"mtproxy_is_enabled":true})") << false;
        QTest::newRow("tls domain") << QJsonObject() << json(R"({"mtproxy_tls_domain":"x"})") << false;
        QTest::newRow("tag") << QJsonObject() << json(R"({"mtproxy_tag":"x"})") << false;
        QTest::newRow("public host") << QJsonObject() << json(R"({"mtproxy_public_host":"x"})") << false;
        QTest::newRow("secret") << QJsonObject() << json(R"({"mtproxy_secret":"x"})") << false;
        // Both links may change without making the settings unequal, while the public host and the
        // secret count.
        QTest::newRow("links") << QJsonObject() << json(R"({"mtproxy_tg_link":"x","mtproxy_tme_link":"y"})") << true;
        // Texts compare as they are, so a trailing space makes a difference.
        QTest::newRow("untrimmed") << json(R"({"mtproxy_tag":"x"})") << json(R"({"mtproxy_tag":"x "})") << false;
    }
    void mtProxyComparison()
    {
        QFETCH(QJsonObject, a);
        QFETCH(QJsonObject, b);
        QTEST(equalAfterChange<MtProxyProtocolConfig>(fullMtProxy(), a, b), "equal");
    }

    void telemtComparison_data()
    {
        addComparisonColumns();
        // Worker count, worker mode and internal NAT address don't count for Telemt, though for
        // MtProxy a changed worker count or internal address makes the settings differ. Copying
        // those rows between the two tests would give wrong expectations.
        QTest::newRow("workers") << QJsonObject() << json(R"({"telemt_workers":"9"})") << true;
        QTest::newRow("workers mode") << QJsonObject() << json(R"({"telemt_workers_mode":"auto"})") << true;
        QTest::newRow("nat internal") << QJsonObject() << json(R"({"telemt_nat_internal_ip":"9.9.9.9"})") << true;
        QTest::newRow("links") << QJsonObject() << json(R"({"telemt_tg_link":"x","telemt_tme_link":"y"})") << true;
        QTest::newRow("nat external") << QJsonObject() << json(R"({"telemt_nat_external_ip":"9.9.9.9"})") << false;
        QTest::newRow("user") << QJsonObject() << json(R"({"telemt_user_name":"v"})") << false;
        QTest::newRow("mask") << QJsonObject() << json(R"({"telemt_mask_enabled":true})") << false;
        QTest::newRow("emulation") << QJsonObject() << json(R"({"telemt_tls_emulation":false})") << false;
        QTest::newRow("middle proxy") << QJsonObject() << json(R"({"telemt_use_middle_proxy":true})") << false;
        QTest::newRow("nat enabled") << QJsonObject() << json(R"({"telemt_nat_enabled":false})") << false;
        QTest::newRow("enabled") << QJsonObject() << json(R"({"telemt_is_enabled":true})") << false;
        QTest::newRow("empty port is 443") << json(R"({"port":""})") << json(R"({"port":"443"})") << true;
        QTest::newRow("empty mode is standard") << json(R"({"telemt_transport_mode":""})")
                                                << json(R"({"telemt_transport_mode":"standard"})") << true;
        QTest::newRow("secrets reordered") << json(R"({"telemt_additional_secrets":["a","b"]})")
                                           << json(R"({"telemt_additional_secrets":["b","a",""]})") << true;
    }
    void telemtComparison()
    {
        QFETCH(QJsonObject, a);
        QFETCH(QJsonObject, b);
        QTEST(equalAfterChange<TelemtProtocolConfig>(fullTelemt(), a, b), "equal");
    }

    void tproxyComparison_data()
    {
        addComparisonColumns();
        // Each empty value equals the one it falls back to: one worker, HTTP port 80, carrier
        // https and port 443. Changing such a fallback makes its row fail.
        QTest::newRow("empty workers is 1") << json(R"({"tproxy_workers":""})") << json(R"({"tproxy_workers":"1"})")
                                            << true;
        QTest::newRow("empty http port is 80") << json(R"({"tproxy_http_port":""})")
                                               << json(R"({"tproxy_http_port":"80"})") << true;
        QTest::newRow("empty carrier is https") << json(R"({"tproxy_carrier_mode":""})")
                                                << json(R"({"tproxy_carrier_mode":"https"})") << true;
        QTest::newRow("empty port is 443") << json(R"({"port":""})") << json(R"({"port":"443"})") << true;
        QTest::newRow("hostname") << QJsonObject() << json(R"({"tproxy_hostname":"x"})") << false;
        QTest::newRow("secret") << QJsonObject() << json(R"({"tproxy_secret":"x"})") << false;
        QTest::newRow("acme") << QJsonObject() << json(R"({"tproxy_acme_email":"x"})") << false;
        QTest::newRow("enabled") << QJsonObject() << json(R"({"tproxy_is_enabled":true})") << false;
        QTest::newRow("links") << QJsonObject() << json(R"({"tproxy_tg_link":"x","tproxy_tme_link":"y"})") << true;
    }
    void tproxyComparison()
    {
        QFETCH(QJsonObject, a);
        QFETCH(QJsonObject, b);
        QTEST(equalAfterChange<TProxyProtocolConfig>(fullTProxy(), a, b), "equal");
    }

    void missingFlagsReadTheirDefaults()
    {
        // Only the port is given, so both flags come from the defaults: enabled true, NAT false.
        // They are written out too, so the saved object has three keys.
        const MtProxyProtocolConfig mtProxy = MtProxyProtocolConfig::fromJson(json(R"({"port":"443"})"));
        QVERIFY(mtProxy.isEnabled);
        COMPARE_JSON(mtProxy.toJson(),
                     json(R"({"port":"443","mtproxy_is_enabled":true,"mtproxy_nat_enabled":false})"));

        // Telemt's defaults are mixed: masking, middle proxy and the enabled flag start true, TLS
        // emulation and NAT false. A reader that took every missing flag as false would fail three
        // of these checks.
        const TelemtProtocolConfig telemt = TelemtProtocolConfig::fromJson({});
        QVERIFY(telemt.maskEnabled);
        QVERIFY(!telemt.tlsEmulation);
        QVERIFY(telemt.useMiddleProxy);
        QVERIFY(!telemt.natEnabled);
        QVERIFY(telemt.isEnabled);

        QVERIFY(TProxyProtocolConfig::fromJson({}).isEnabled);
    }

    void secretsListDropsEmptyAndNonTextElements()
    {
        // The empty text and the number 5 are both dropped, which leaves no secrets, and an empty
        // list is then not written as a key at all.
        const MtProxyProtocolConfig config =
            MtProxyProtocolConfig::fromJson(json(R"({"mtproxy_additional_secrets":["",5]})"));
        QVERIFY(config.additionalSecrets.isEmpty());
        QVERIFY(!config.toJson().contains(QStringLiteral("mtproxy_additional_secrets")));
        // Dropping null keeps the order of x and y. The parentheses around the expected list keep
        // its comma from splitting the macro's arguments.
        QCOMPARE(TelemtProtocolConfig::fromJson(json(R"({"telemt_additional_secrets":["x",null,"y"]})"))
                     .additionalSecrets,
                 (QStringList{"x", "y"}));
    }

    void numericPortIsNotAPort()
    {
        // The number 222 isn't converted to text: the port reads as empty and is left out on
        // writing, while userName in the same object survives.
        const SftpProtocolConfig config = SftpProtocolConfig::fromJson(json(R"({"port":222,"userName":"u"})"));
        QCOMPARE(config.port, QString());
        COMPARE_JSON(config.toJson(), json(R"({"userName":"u"})"));
    }
};

QTEST_APPLESS_MAIN(TestProxyProtocolConfigs)
#include "tst_proxyprotocolconfigs.moc"
