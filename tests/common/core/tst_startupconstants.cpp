/*
 * Pins constants that other programs or stored data depend on, such as the manifest path, local
 * proxy settings, share link words and the key header, and runs the validation patterns for e-mail
 * addresses, secrets and host names on good and bad texts.
 */
#include <QTest>

#include "common/core/startupconstants.h"

using namespace corvel;

class TestStartupConstants : public QObject
{
    Q_OBJECT
private slots:
    void values()
    {
        QCOMPARE(update::updateManifestUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(update::updateManifestUrl.path(), QStringLiteral("/updates/windows-x64.json"));
        // The host is only required to be present, so it can change without touching this test,
        // unlike the scheme and the path.
        QVERIFY(update::updateManifestUrl.isValid() && !update::updateManifestUrl.host().isEmpty());
        QCOMPARE(xray_defaults::localAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(xray_defaults::inboundProtocol, QStringLiteral("socks"));
        QCOMPARE(xray_defaults::tunnelInterfaceName, QStringLiteral("tun2"));
        QCOMPARE(share_links::ssdServerNamePattern.arg("A", "B", "1.5"), QStringLiteral("A - B (rate 1.5)"));
        // The lists are compared in order and with letter case, so sorting one of them fails as
        // well.
        QCOMPARE(share_links::falsyWords, QStringList({ "false", "False", "No", "Off", "0" }));
        QCOMPARE(share_links::streamNetworks, QStringList({ "tcp", "http", "ws", "kcp", "quic", "grpc" }));
        // The length must be given: without it the constructor would stop at the first zero byte
        // and yield an empty array.
        QCOMPARE(vpn_key::gatewayKeyHeader, QByteArray("\x00\x00\x00\xff", 4));
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("e-mail") << "email" << "a.b+c@mail.example.org" << true;
        QTest::newRow("e-mail without top-level domain") << "email" << "a@example" << false;
        QTest::newRow("e-mail with blank") << "email" << "a b@example.org" << false;
        QTest::newRow("e-mail, two @") << "email" << "a@b@example.org" << false;
        // A secret is 32 hex digits in either letter case. The next rows break one rule each: one
        // digit too few, and the right length with a "g" in it.
        QTest::newRow("secret") << "secret" << "0123456789abcdefABCDEF0123456789" << true;
        QTest::newRow("secret of 31") << "secret" << "0123456789abcdef0123456789abcde" << false;
        QTest::newRow("secret not hex") << "secret" << "0123456789abcdefg123456789abcdef" << false;
        QTest::newRow("host") << "host" << "proxy.example.org" << true;
        QTest::newRow("host of one character") << "host" << "a" << true;
        QTest::newRow("host upper case") << "host" << "Proxy.example.org" << false;
        QTest::newRow("host trailing dot") << "host" << "proxy.example.org." << false;
        QTest::newRow("host leading dash") << "host" << "-proxy" << false;
        QTest::newRow("host empty") << "host" << "" << false;
    }
    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // A name other than "email" and "secret" selects the host pattern, so a misspelt name in a
        // row is not reported.
        const QRegularExpression &expression = pattern == "email"  ? tproxy_validation::emailPattern
                                               : pattern == "secret" ? tproxy_validation::secretPattern
                                                                     : tproxy_validation::hostLabelPattern;
        QVERIFY(expression.isValid());
        // hasMatch() also accepts a match within a longer text, so the patterns must be anchored
        // themselves; the trailing dot and the second @ would otherwise pass.
        QCOMPARE(expression.match(text).hasMatch(), valid);
    }
};

QTEST_GUILESS_MAIN(TestStartupConstants)
#include "tst_startupconstants.moc"
