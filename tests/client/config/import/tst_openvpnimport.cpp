#include "client/config/import/openvpnimport.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/openvpn/openvpnreading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

const QString kIntro = "This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious "
                       "scripts, so only add it if you fully trust the provider of this config. ";
const QString kRemote = "remote vpn.example 1194\n";
const QString kFound = "<br>In the imported configuration, potentially dangerous lines were found:";

QString pem(const char *label)
{
    return QStringLiteral("-----BEGIN %1-----\nTUlJQmtUQ0NBVGVnQXdJQkFn\n-----END %1-----\n").arg(QLatin1String(label));
}

QString inlineBlock(const char *name, const char *label)
{
    return QStringLiteral("<%1>\n").arg(QLatin1String(name)) + pem(label) + QStringLiteral("</%1>\n").arg(QLatin1String(name));
}

// What OpenVPN needs besides, so that it lists the servers it reads.
QString withKeys(const QString &text)
{
    return text + inlineBlock("ca", "CERTIFICATE") + inlineBlock("cert", "CERTIFICATE") + inlineBlock("key", "PRIVATE KEY");
}

} // namespace

class TestOpenVpnImport : public QObject
{
    Q_OBJECT

private slots:
    void record_data();
    void record();
    void noRemoteIsNoRecord_data();
    void noRemoteIsNoRecord();
    void serversOpenVpnReadsOtherwiseAreNoRecord_data();
    void serversOpenVpnReadsOtherwiseAreNoRecord();
    void hostIsTheServerOpenVpnReads_data();
    void hostIsTheServerOpenVpnReads();
    void warning_data();
    void warning();
    void longListsAreCutShort_data();
    void longListsAreCutShort();
    void warningNeedsAnOpenVpnContainer();
    void laterContainerReplacesEarlierWarning();
};

void TestOpenVpnImport::record_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("dns1");
    QTest::addColumn<QString>("dns2");

    QTest::newRow("full") << "client\ndev tun\nremote vpn.example.org 1194\nremote other 1\n"
                             "dhcp-option DNS 10.0.0.1\ndhcp-option DNS 10.0.0.2\ndhcp-option DNS 10.0.0.3\n"
                          << "vpn.example.org" << "10.0.0.1" << "10.0.0.2";
    QTest::newRow("remote in a comment is no host")
        << "# remote commented.example 1\nclient\ndev tun\nremote real.example 1194\n" << "real.example" << "" << "";
    // Debian's sample client profile.
    QTest::newRow("sample client")
        << "# You can have multiple remote entries\n# to load balance between the servers.\n"
           ";remote my-server-2 1194\nremote my-server-1 1194\n" << "my-server-1" << "" << "";
    // Debian's sample server profile: only commented-out DNS lines.
    QTest::newRow("commented DNS lines")
        << "remote 10.1.1.1 1194\n# dhcp-option DNS 208.67.222.222\n;push \"dhcp-option DNS 208.67.220.220\"\n"
           "#dhcp-option DNS 208.67.220.220\n" << "10.1.1.1" << "" << "";
    QTest::newRow("inline block is no directive")
        << "<ca>\nremote inside.example 1\ndhcp-option DNS 9.9.9.9\n</ca>\nremote outside.example 1\n"
        << "outside.example" << "" << "";
    QTest::newRow("tabs and a carriage return")
        << "remote\tvpn.example\t1194\r\ndhcp-option  DNS 8.8.8.8\r\n" << "vpn.example" << "8.8.8.8" << "";
    QTest::newRow("DNS that is no IPv4 address")
        << "remote a 1\ndhcp-option DNS resolver\ndhcp-option DNS 8.8.8.8\n" << "a" << "8.8.8.8" << "";
    // Providers' files list their servers in connection blocks, tried in order.
    QTest::newRow("connection blocks")
        << "client\ndev tun\n<connection>\n# primary\nremote first.example 1194 udp\n</connection>\n"
           "<connection>\r\nremote 198.51.100.7 443 tcp-client\r\n</connection>\ndhcp-option DNS 10.8.0.1\n"
        << "first.example" << "10.8.0.1" << "";
    // A block starts from the top's transport; the host is the first block's.
    QTest::newRow("proto at the top before the blocks")
        << "client\nproto tcp\n<connection>\nremote block.example 1194\n</connection>\n" << "block.example" << ""
        << "";
    QTest::newRow("DNS is no connection option")
        << "<connection>\nremote a.example 1\ndhcp-option DNS 9.9.9.9\n</connection>\n" << "a.example" << "" << "";
    // Words as OpenVPN reads them: quotes, comments after the words.
    QTest::newRow("DNS in quotes, a comment after the words")
        << "remote 'vpn.example' 1194 # the first\ndhcp-option DNS \"10.0.0.1\"\ndhcp-option DNS 10.0.0.2 ;second\n"
        << "vpn.example" << "10.0.0.1" << "10.0.0.2";
    QTest::newRow("tls-crypt after the blocks")
        << "client\ndev tun\n<connection>\nremote block.example 1194\n</connection>\n"
               + inlineBlock("tls-crypt", "OpenVPN Static key V1")
        << "block.example" << "" << "";
}

void TestOpenVpnImport::noRemoteIsNoRecord_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no remote") << "client\ndev tap\n";
    QTest::newRow("only DNS") << "client\ndev tun\ndhcp-option DNS 8.8.8.8";
    QTest::newRow("remote only in a comment") << "# remote commented.example 1\nclient\n";
    QTest::newRow("remote without host") << "remote\n";
    QTest::newRow("remote inside a certificate block") << "client\n<ca>\nremote inside.example 1\n</ca>\n";
}

void TestOpenVpnImport::noRemoteIsNoRecord()
{
    QFETCH(QString, text);
    QVERIFY(corvel::processOpenVpnConfig(text, "S").isEmpty());
}

// A file OpenVPN reads other than written (lines it ignores beside
// connection blocks) or whose server is a number form of an address is
// refused, as the connection's check refuses it: the stored host would not
// be the server OpenVPN tries.
void TestOpenVpnImport::serversOpenVpnReadsOtherwiseAreNoRecord_data()
{
    QTest::addColumn<QString>("text");
    const QString block = "<connection>\nremote block.example 1194\n</connection>\n";
    QTest::newRow("top-level remote before the blocks") << "client\nremote top.example 1194\n" + block;
    QTest::newRow("top-level remote after the blocks") << "client\n" + block + "remote top.example 1194\n";
    QTest::newRow("proto after the blocks") << "client\n" + block + "proto tcp\n";
    QTest::newRow("mssfix after the blocks") << "client\n" + block + "mssfix 1400\n";
    for (const char *host : {"010.0.0.1", "203.0.113.010", "3405803783", "0xCB.0.113.9", "10.1", "203.0.113.8."}) {
        QTest::newRow(qPrintable(QStringLiteral("remote %1").arg(QLatin1String(host))))
            << QStringLiteral("client\ndev tun\nremote %1 1194\n").arg(QLatin1String(host));
        QTest::newRow(qPrintable(QStringLiteral("a further remote %1").arg(QLatin1String(host))))
            << QStringLiteral("client\ndev tun\nremote 203.0.113.8 1194\nremote %1 1194\n").arg(QLatin1String(host));
        QTest::newRow(qPrintable(QStringLiteral("remote %1 in a connection block").arg(QLatin1String(host))))
            << QStringLiteral("client\ndev tun\n<connection>\nremote %1 1194\n</connection>\n").arg(QLatin1String(host));
    }
}

void TestOpenVpnImport::serversOpenVpnReadsOtherwiseAreNoRecord()
{
    QFETCH(QString, text);
    QVERIFY(corvel::processOpenVpnConfig(text, "S").isEmpty());
}

// The stored host is the first server OpenVPN itself lists for the same
// file, each word read as OpenVPN reads it (quotes, backslashes, comments,
// a closing tag with words after it); a file OpenVPN refuses, or whose
// first server is no host name or address as OpenVPN reads it, is refused.
void TestOpenVpnImport::hostIsTheServerOpenVpnReads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hostName");    // stored; empty: refused
    QTest::addColumn<QString>("openVpnHost"); // OpenVPN's first server; empty: OpenVPN refuses the file

    const auto row = [](const char *name, const QString &text, const char *hostName, const char *openVpnHost) {
        QTest::newRow(name) << "client\ndev tun\n" + text << QString::fromLatin1(hostName) << QString::fromLatin1(openVpnHost);
    };
    row("host in double quotes", "remote \"vpn.example\" 1194\n", "vpn.example", "vpn.example");
    row("host in single quotes, a comment after the words", "remote 'vpn.example' 1194 # the first\n", "vpn.example",
        "vpn.example");
    row("a comment after ;", "remote vpn.example 1194 ;the first\n", "vpn.example", "vpn.example");
    row("the directive quoted", "\"remote\" first.example 1194\nremote second.example 1194\n", "first.example",
        "first.example");
    row("the directive written with --", "--remote first.example 1194\n", "first.example", "first.example");
    row("tls-crypt after the blocks",
        "<connection>\nremote block.example 1194\n</connection>\n" + inlineBlock("tls-crypt", "OpenVPN Static key V1"),
        "block.example", "block.example");
    row("key-direction and tls-auth after the blocks",
        "<connection>\nremote block.example 1194\n</connection>\nkey-direction 1\n"
            + inlineBlock("tls-auth", "OpenVPN Static key V1"),
        "block.example", "block.example");
    row("a quoted block tag with a comment", "\"<connection>\" # the first\nremote block.example 1194\n</connection>\n",
        "block.example", "block.example");
    row("a closing tag with words after it",
        "<connection>\nremote first.example 1194\n</connection> # end\n<connection>\nremote second.example 1194\n"
        "</connection>\n",
        "first.example", "first.example");
    row("a key block closed with words after its tag",
        "<tls-crypt>\n" + pem("OpenVPN Static key V1") + "</tls-crypt> # end\nremote outside.example 1194\n",
        "outside.example", "outside.example");
    row("a blank escaped into the host", "remote vpn.example\\ 1194\n", "", "vpn.example 1194");
    row("a comment sign inside the host", "remote vpn.example#x 1194\n", "", "vpn.example#x");
    row("a quote never closed", "remote \"vpn.example 1194\n", "", "");
    row("a backslash before a letter", "remote vpn\\.example 1194\n", "", "");
    row("a file named with single backslashes", "remote vpn.example 1194\nca C:\\keys\\ca.crt\n", "", "");
    row("a remote with words OpenVPN refuses", "remote vpn.example 1194 udp extra\n", "", "");
    // Keys of the control channel OpenVPN refuses together for a server:
    // a block with keys of its own uses those alone, any other the top's,
    // wherever written.
    const QString tlsAuth = inlineBlock("tls-auth", "OpenVPN Static key V1");
    const QString tlsCrypt = inlineBlock("tls-crypt", "OpenVPN Static key V1");
    row("tls-auth beside tls-crypt", kRemote + tlsCrypt + tlsAuth, "", "");
    row("tls-crypt before the blocks, tls-auth after",
        tlsCrypt + "<connection>\nremote block.example 1194\n</connection>\n" + tlsAuth, "", "");
    row("tls-crypt-v2 beside tls-crypt in client mode", kRemote + "tls-crypt-v2 /dev/null\n" + tlsCrypt, "", "");
    row("tls-auth and tls-crypt in one block",
        "<connection>\nremote block.example 1194\ntls-auth /dev/null\ntls-crypt /dev/null\n</connection>\n", "", "");
    row("a block's own tls-crypt beside tls-auth after the blocks",
        "<connection>\nremote block.example 1194\ntls-crypt /dev/null\n</connection>\n" + tlsAuth, "block.example",
        "block.example");
    row("a block's own tls-crypt beside both at the top",
        tlsAuth + "<connection>\nremote block.example 1194\ntls-crypt /dev/null\n</connection>\n" + tlsCrypt,
        "block.example", "block.example");
}

void TestOpenVpnImport::hostIsTheServerOpenVpnReads()
{
    QFETCH(QString, text);
    QFETCH(QString, hostName);
    QFETCH(QString, openVpnHost);

    const QJsonObject record = corvel::processOpenVpnConfig(text, "S");
    QCOMPARE(record.value("hostName").toString(), hostName);
    QCOMPARE(record.isEmpty(), hostName.isEmpty());

    QString failure;
    const auto openVpn = corvel::testsupport::readWithOpenVpn(withKeys(text), failure);
    if (!openVpn)
        KY_FIXTURE_UNAVAILABLE(failure);
    QCOMPARE(openVpn->refused, openVpnHost.isEmpty());
    if (!openVpn->refused)
        QCOMPARE(openVpn->profiles.first().host, openVpnHost);
}

void TestOpenVpnImport::record()
{
    QFETCH(QString, text);
    QFETCH(QString, hostName);
    QFETCH(QString, dns1);
    QFETCH(QString, dns2);

    const QJsonObject record = corvel::processOpenVpnConfig(text, "Server 3");
    QCOMPARE(record.value("description").toString(), QString("Server 3"));
    QCOMPARE(record.value("defaultContainer").toString(), QString("corvel-openvpn"));
    QCOMPARE(record.value("hostName").toString(), hostName);
    QCOMPARE(record.contains("dns1"), !dns1.isEmpty());
    QCOMPARE(record.contains("dns2"), !dns2.isEmpty());
    QCOMPARE(record.value("dns1").toString(), dns1);
    QCOMPARE(record.value("dns2").toString(), dns2);

    const QJsonArray containers = record.value("containers").toArray();
    QCOMPARE(containers.size(), 1);
    const QJsonObject entry = containers.at(0).toObject();
    QCOMPARE(entry.value("container").toString(), QString("corvel-openvpn"));
    const QJsonObject protocol = entry.value("openvpn").toObject();
    QCOMPARE(protocol.value("isThirdPartyConfig").toBool(), true);
    const QString lastConfig = protocol.value("last_config").toString();
    QCOMPARE(lastConfig, QString::fromUtf8(QJsonDocument(QJsonObject{{"config", text}}).toJson()));
}

void TestOpenVpnImport::warning_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");

    QTest::newRow("no script lines") << "client\ndev tun\n" << kIntro;
    QTest::newRow("indented capital UP keeps its spaces")
        << "client\n   UP /etc/evil.sh\ndev tun\n" << kIntro + kFound + "<br><i>   UP /etc/evil.sh</i>";
    QTest::newRow("commented directive does not match") << "client\n#up /x.sh\n;down /y.sh\n" << kIntro;
    QTest::newRow("every directive")
        << "up a\ntls-verify b\nipchange c\nclient-connect d\nroute-up e\nroute-pre-down f\n"
           "client-disconnect g\ndown h\nlearn-address i\nauth-user-pass-verify j via-env\nupdown k\n"
        << kIntro + kFound + "<br><i>up a</i><br><i>tls-verify b</i><br><i>ipchange c</i><br><i>client-connect d</i>"
               "<br><i>route-up e</i><br><i>route-pre-down f</i><br><i>client-disconnect g</i><br><i>down h</i>"
               "<br><i>learn-address i</i><br><i>auth-user-pass-verify j via-env</i>";
    QTest::newRow("markup in a line is escaped")
        << "up \"/bin/sh -c '<img src=x onerror=alert(1)>' & echo\"\n"
        << kIntro + kFound + "<br><i>up &quot;/bin/sh -c '&lt;img src=x onerror=alert(1)&gt;' &amp; echo&quot;</i>";
    QTest::newRow("tab after the directive") << "up\t/tmp/x.sh\n" << kIntro + kFound + "<br><i>up\t/tmp/x.sh</i>";
    QTest::newRow("Windows line ends") << "client\r\nup x.sh\r\n" << kIntro + kFound + "<br><i>up x.sh\r</i>";
}

void TestOpenVpnImport::warning()
{
    QFETCH(QString, text);
    QFETCH(QString, warning);
    QCOMPARE(corvel::checkForMaliciousWarning(corvel::processOpenVpnConfig(kRemote + text, "S")), warning);
}

void TestOpenVpnImport::longListsAreCutShort_data()
{
    QTest::addColumn<int>("scriptLines");
    QTest::addColumn<QString>("tail");

    QTest::newRow("eleven lines") << 11 << "<br>Further lines of this kind: 1";
    QTest::newRow("a thousand and nine") << 1009 << "<br>Further lines of this kind: 999";
    QTest::newRow("a thousand and ten") << 1010 << "<br>Further lines of this kind: at least 1000";
    // A long profile: the scan stops at the cap, the warning stays short.
    QTest::newRow("two hundred thousand") << 200000 << "<br>Further lines of this kind: at least 1000";
}

// The warning names the first ten script lines and counts the rest.
void TestOpenVpnImport::longListsAreCutShort()
{
    QFETCH(int, scriptLines);
    QFETCH(QString, tail);

    QString text = "client\ndev tun\n" + kRemote;
    for (int i = 0; i < scriptLines; ++i)
        text += i < 10 ? QStringLiteral("up /tmp/%1.sh\n").arg(i) : QStringLiteral("down /tmp/x.sh\n");
    QString listed;
    for (int i = 0; i < 10; ++i)
        listed += QStringLiteral("<br><i>up /tmp/%1.sh</i>").arg(i);

    QCOMPARE(corvel::checkForMaliciousWarning(corvel::processOpenVpnConfig(text, "S")), kIntro + kFound + listed + tail);
}

void TestOpenVpnImport::warningNeedsAnOpenVpnContainer()
{
    QJsonObject record = corvel::processOpenVpnConfig(kRemote + "up x\n", "S");
    QJsonArray containers = record.value("containers").toArray();
    QJsonObject entry = containers.at(0).toObject();
    entry.insert("container", "corvel-xray");
    containers[0] = entry;
    record.insert("containers", containers);
    QCOMPARE(corvel::checkForMaliciousWarning(record), QString());
    QCOMPARE(corvel::checkForMaliciousWarning(QJsonObject()), QString());
}

void TestOpenVpnImport::laterContainerReplacesEarlierWarning()
{
    const QJsonArray first = corvel::processOpenVpnConfig(kRemote + "up first\n", "S").value("containers").toArray();
    const QJsonArray second = corvel::processOpenVpnConfig(kRemote + "client\n", "S").value("containers").toArray();
    const QJsonObject record{{"containers", QJsonArray{first.at(0), second.at(0)}}};
    QCOMPARE(corvel::checkForMaliciousWarning(record), kIntro);
}

QTEST_APPLESS_MAIN(TestOpenVpnImport)
#include "tst_openvpnimport.moc"
