/*
 * Checks which format corvel::checkConfigFormat assigns to a text, with one data row per case. The
 * rows pin down the words that select a format, the order of precedence when a text fits several,
 * and the texts that fit none. The data slot fills the table, and QtTest then runs the test slot
 * once for every row.
 */
#include "client/config/import/configformat.h"

#include <QTest>

using corvel::ConfigFormat;

// Needed so that the enum can travel through a QVariant from the data table to QFETCH.
Q_DECLARE_METATYPE(corvel::ConfigFormat)

class TestConfigFormat : public QObject
{
    Q_OBJECT

private slots:
    void classification_data();
    void classification();
};

void TestConfigFormat::classification_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ConfigFormat>("format");

    QTest::newRow("backup") << R"({"Servers/serversList": "x"})" << ConfigFormat::Backup;
    // Together the "wins over" rows fix the order in which formats are tried: Backup, Corvel,
    // WireGuard, Xray, OpenVPN.
    QTest::newRow("backup wins over containers") << R"({"Servers/serversList": 1, "containers": []})"
                                                 << ConfigFormat::Backup;
    QTest::newRow("containers") << R"({"containers": []})" << ConfigFormat::Corvel;
    QTest::newRow("api_key") << R"({"api_key": "k"})" << ConfigFormat::Corvel;
    QTest::newRow("auth_data") << R"({"auth_data": {}})" << ConfigFormat::Corvel;
    QTest::newRow("credentials") << R"({"hostName": "h", "userName": "u", "password": "p"})"
                                 << ConfigFormat::Corvel;
    QTest::newRow("credentials without password") << R"({"hostName": "h", "userName": "u"})"
                                                  << ConfigFormat::Invalid;
    // The text is not JSON, and the word stands behind a comment sign, yet it decides: the match
    // is on the text, not on its structure.
    QTest::newRow("containers wins over WireGuard") << "[Interface]\n[Peer]\n# containers" << ConfigFormat::Corvel;
    QTest::newRow("WireGuard") << "[Interface]\nPrivateKey = x\n[Peer]\nEndpoint = y" << ConfigFormat::WireGuard;
    QTest::newRow("WireGuard wins over Xray") << "[Interface] [Peer] inbounds outbounds" << ConfigFormat::WireGuard;
    QTest::newRow("Xray") << R"({"inbounds": [], "outbounds": []})" << ConfigFormat::Xray;
    QTest::newRow("Xray wins over OpenVPN") << "client\ndev tun\ninbounds outbounds" << ConfigFormat::Xray;
    QTest::newRow("OpenVPN dev tun") << "client\ndev tun\nremote a 1194" << ConfigFormat::OpenVpn;
    QTest::newRow("OpenVPN dev tap") << "client\ndev tap\n" << ConfigFormat::OpenVpn;
    QTest::newRow("capital Client") << "Client\ndev tap\n" << ConfigFormat::Invalid;
    QTest::newRow("client without dev") << "client\nremote a" << ConfigFormat::Invalid;
    QTest::newRow("dev tun without client") << "dev tun\n" << ConfigFormat::Invalid;
    QTest::newRow("case matters") << R"({"Containers": []})" << ConfigFormat::Invalid;
    QTest::newRow("empty") << "" << ConfigFormat::Invalid;
    // A key shows none of the marks while it is encoded, so it is Invalid here.
    QTest::newRow("key") << "vpn://eJzT0yMA" << ConfigFormat::Invalid;
    // Built from a count, because a plain literal would end at its first NUL.
    QTest::newRow("NUL bytes") << QString(16, QChar(0)) << ConfigFormat::Invalid;
}

void TestConfigFormat::classification()
{
    QFETCH(QString, text);
    QFETCH(ConfigFormat, format);
    QCOMPARE(corvel::checkConfigFormat(text), format);
}

QTEST_APPLESS_MAIN(TestConfigFormat)
#include "tst_configformat.moc"
