/*
 * Feeds fixed texts to the clients table's functions and compares what comes back: rows read from
 * JSON, rows rebuilt from certificate and peer lists, statistics merged from wg output, verdicts
 * on client ids, and configurations with one peer cut out. The data-driven tests come in pairs,
 * where the _data method fills a table and the method of the same name runs once for each of its
 * rows. Column names and types must agree within a pair. No test depends on the result of another.
 */
#include <QJsonDocument>
#include <QTest>

#include "client/servers/controllers/clientstable.h"

using namespace corvel;
using namespace corvel::clientstable;

namespace {

// Both are 44 base64 characters ending in one "=", the form of a 32-byte WireGuard key. They
// differ in the eleventh character alone, so a comparison of just the beginning or the end would
// take one for the other.
const QString kKeyA = QStringLiteral("Y2xpZW50LWEta2V5LW9mLXRoaXJ0eS10d28tYnl0ZXM=");
const QString kKeyB = QStringLiteral("Y2xpZW50LWIta2V5LW9mLXRoaXJ0eS10d28tYnl0ZXM=");

QJsonObject row(const QString &id, const QJsonObject &userData = {})
{
    return QJsonObject{{"clientId", id}, {"userData", userData}};
}

} // namespace

// The clients table's file forms and the server texts it is built from,
// without a server.
class TestClientsTable : public QObject
{
    Q_OBJECT

private slots:
    void tableFile_data()
    {
        // The same bytes go through both readers. At most one of the two id columns is filled in a
        // row: a file in one form has to come out empty from the reader of the other.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("olderIds");
        QTest::newRow("empty") << QByteArray() << QStringList() << QStringList();
        QTest::newRow("empty array") << QByteArray("[]") << QStringList() << QStringList();
        QTest::newRow("rows") << QByteArray(R"([{"clientId":"a","userData":{"clientName":"A"}},{"clientId":"b"}])")
                              << QStringList{"a", "b"} << QStringList();
        // The keys of the object become the ids. QJsonObject keeps its keys sorted, so zed, abc, m
        // come out as abc, m, zed. The entry "m" keeps its id although its value is no object.
        QTest::newRow("older form, sorted")
            << QByteArray(R"({"zed":{"clientName":"Z"},"abc":{"clientName":"A"},"m":3})") << QStringList()
            << QStringList{"abc", "m", "zed"};
        QTest::newRow("non-objects dropped") << QByteArray(R"([1,"x",null,[],{"clientId":"k"}])")
                                             << QStringList{"k"} << QStringList();
        // The element is an object, so it stays in the table; its id is no string and reads as
        // empty.
        QTest::newRow("number as id") << QByteArray(R"([{"clientId":5}])") << QStringList{""} << QStringList();
        QTest::newRow("invalid JSON") << QByteArray("[{\"clientId\":") << QStringList() << QStringList();
        // Valid JSON, but the top level is a string whose content merely looks like an array.
        QTest::newRow("text") << QByteArray("\"[]\"") << QStringList() << QStringList();
        // Nesting this deep is past the limit of Qt's JSON parser, so it counts as a parse error
        // and gives an empty table, not a crash. The next row does the same with an object
        // outside, for the reader of the older form.
        QTest::newRow("10000 deep") << QByteArray(10000, '[') + QByteArray(10000, ']') << QStringList()
                                    << QStringList();
        QTest::newRow("10000 deep object")
            << QByteArray("{\"a\":") + QByteArray(10000, '[') + QByteArray(10000, ']') + "}" << QStringList()
            << QStringList();
    }

    void tableFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, olderIds);
        QStringList got;
        for (const QJsonValue &element : parseTable(bytes))
            got << clientIdOf(element);
        QCOMPARE(got, ids);
        QStringList older;
        const QJsonArray converted = convertOlderForm(bytes);
        for (const QJsonValue &element : converted)
            older << clientIdOf(element);
        QCOMPARE(older, olderIds);
        // Shows that the user data moved along with the id. A new row with older ids needs "A" as
        // the name of its first id in sorted order, or this check fails.
        if (!olderIds.isEmpty())
            QCOMPARE(converted.first().toObject().value("userData").toObject().value("clientName").toString(), "A");
    }

    void rebuildSources()
    {
        // The ".crt" ending is cut off, the blank line gives no name, and CorvelReq is left out of
        // the clients.
        QCOMPARE(issuedCertificateNames("CorvelReq.crt\nalpha.crt\n\nbeta.crt\n"), (QStringList{"alpha", "beta"}));
        QCOMPARE(wireGuardPublicKeys("[Interface]\nPrivateKey = p=\n\n[Peer]\nPublicKey = " + kKeyA
                                     + "\nAllowedIPs = 10.8.1.2/32\n[Peer]\nPublicKey = " + kKeyB + "\n"),
                 (QStringList{kKeyA, kKeyB}));
        QJsonArray table{row("alpha", {{"clientName", "Mine"}})};
        int counter = 0;
        // alpha is in the table already, and the second beta meets the one just appended, so two
        // rows are added. The counter is used for the name before it is raised: "Client 0", then
        // "Client 1", which leaves it at 2.
        appendMissing(table, {"alpha", "beta", "gamma", "beta"}, counter);
        QCOMPARE(table.size(), 3);
        QCOMPARE(counter, 2);
        QCOMPARE(table.at(1).toObject().value("userData").toObject().value("clientName").toString(), "Client 0");
        QCOMPARE(table.at(2).toObject().value("userData").toObject().value("clientName").toString(), "Client 1");
    }

    void units_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("abbreviated");
        QTest::newRow("minute and seconds") << "1 minute, 5 seconds ago" << "1m, 5s ago";
        QTest::newRow("all plural") << "2 days, 3 hours, 4 minutes, 5 seconds ago" << "2d, 3h, 4m, 5s ago";
        QTest::newRow("all singular") << "1 day, 1 hour, 1 minute, 1 second ago" << "1d, 1h, 1m, 1s ago";
        // A text without units has to pass through unchanged.
        QTest::newRow("Now") << "Now" << "Now";
    }

    void units()
    {
        QFETCH(QString, text);
        QFETCH(QString, abbreviated);
        QCOMPARE(abbreviateUnits(text), abbreviated);
    }

    void wgShowAndMerge()
    {
        const QString output = "interface: wg0\n"
                               "  public key: c2VydmVy\n"
                               "  listening port: 51820\n"
                               "\n"
                               "peer: " + kKeyA + "\n"
                               "  preshared key: (hidden)\n"
                               "  endpoint: 10.0.0.2:40000\n"
                               "  allowed ips: 10.8.1.2/32\n"
                               "  latest handshake: 1 minute, 5 seconds ago\n"
                               "  transfer: 1.20 MiB received, 300 KiB sent\n"
                               "\n"
                               "peer: " + kKeyB + "\n"
                               "  allowed ips: 10.8.1.3/32\n"
                               "peer: unlisted\n"
                               "  transfer: odd\n";
        const QList<WgShowData> peers = parseWgShow(output, "wg");
        // The interface block gives no entry although it has a public key. The third peer follows
        // the second without a blank line, so the "peer:" line itself has to begin a new record.
        QCOMPARE(peers.size(), 3);
        QCOMPARE(peers.at(0).clientId, kKeyA);
        QCOMPARE(peers.at(0).latestHandshake, "1m, 5s ago");
        // The directions are swapped on purpose: wg speaks for the server, so the 1.20 MiB it
        // received are what the client sent.
        QCOMPARE(peers.at(0).dataReceived, "300 KiB");
        QCOMPARE(peers.at(0).dataSent, "1.20 MiB");
        QCOMPARE(peers.at(0).allowedIps, "10.8.1.2/32");
        // A transfer line that does not have the received and sent parts leaves the figures empty.
        QVERIFY(peers.at(2).dataReceived.isEmpty());

        // B has no transfer line: its earlier figures stay. The first row of
        // a repeated id takes the figures.
        QJsonArray table{row(kKeyB, {{"clientName", "B"}, {"dataReceived", "9 KiB"}, {"dataSent", "8 KiB"}}),
                         row(kKeyA, {{"clientName", "A"}}), row(kKeyA, {{"clientName", "A again"}})};
        // The figures are put into the existing user data next to the name, not in place of it.
        // The allowed addresses go under "allowed_ips", while the other keys are in camel case.
        mergeStatistics(table, peers);
        const QJsonObject a = table.at(1).toObject().value("userData").toObject();
        QCOMPARE(a.value("clientName").toString(), "A");
        QCOMPARE(a.value("latestHandshake").toString(), "1m, 5s ago");
        QCOMPARE(a.value("dataReceived").toString(), "300 KiB");
        QCOMPARE(a.value("dataSent").toString(), "1.20 MiB");
        QCOMPARE(a.value("allowed_ips").toString(), "10.8.1.2/32");
        QVERIFY(!table.at(2).toObject().value("userData").toObject().contains("dataSent"));
        const QJsonObject b = table.at(0).toObject().value("userData").toObject();
        QCOMPARE(b.value("dataReceived").toString(), "9 KiB");
        QCOMPARE(b.value("dataSent").toString(), "8 KiB");
        QCOMPARE(b.value("allowed_ips").toString(), "10.8.1.3/32");
    }

    void clientIds_data()
    {
        // The container decides the form of a valid id: a certificate name for OpenVPN, a base64
        // key for the WireGuard family, a UUID for Xray.
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        const auto openVpn = DockerContainer::OpenVpn;
        const auto wg = DockerContainer::WireGuard;
        const auto xray = DockerContainer::Xray;
        QTest::newRow("certificate name") << openVpn << "Ab9_x.y-z" << true;
        // 64 characters is the longest name accepted; the next row is one over.
        QTest::newRow("certificate of 64") << openVpn << QString(64, 'a') << true;
        QTest::newRow("certificate of 65") << openVpn << QString(65, 'a') << false;
        QTest::newRow("empty") << openVpn << "" << false;
        QTest::newRow("single quote") << openVpn << "a'b" << false;
        QTest::newRow("double quote") << openVpn << "a\"b" << false;
        QTest::newRow("command") << openVpn << "$(reboot)" << false;
        QTest::newRow("backticks") << openVpn << "`id`" << false;
        QTest::newRow("line break") << openVpn << "a\nb" << false;
        QTest::newRow("space") << openVpn << "a b" << false;
        // The dot is an allowed character, but "." and ".." as file names mean directories and are
        // refused. Three dots are an ordinary name.
        QTest::newRow("dot") << openVpn << "." << false;
        QTest::newRow("two dots") << openVpn << ".." << false;
        QTest::newRow("three dots") << openVpn << "..." << true;
        // In a regular expression "$" also matches before a final line feed, so a check anchored
        // that way would let this through.
        QTest::newRow("trailing line feed") << openVpn << "client\n" << false;
        QTest::newRow("trailing CR LF") << openVpn << "client\r\n" << false;
        // The NUL is added as a QChar, because a plain C string would end there and the row would
        // test "client" alone.
        QTest::newRow("trailing NUL") << openVpn << QStringLiteral("client") + QChar(u'\0') << false;
        QTest::newRow("uuid with line feed") << xray << "1f0e6a52-2b0c-4c7e-9d3a-6f4e8b2c1a90\n" << false;
        QTest::newRow("key") << wg << kKeyA << true;
        QTest::newRow("key for Cwg2") << DockerContainer::Cwg2 << kKeyB << true;
        // 31 bytes also encode to 44 characters, with "==" at the end, so a check of the length of
        // the text would not tell this from a real key.
        QTest::newRow("key of 31 bytes") << wg << QString::fromLatin1(QByteArray(31, 'k').toBase64()) << false;
        QTest::newRow("key with line break") << wg << kKeyA + "\n" << false;
        QTest::newRow("empty key") << wg << "" << false;
        // The length stays 44 and just the first character is wrong.
        QTest::newRow("key with quote") << wg << "'" + kKeyA.mid(1) << false;
        QTest::newRow("uuid") << xray << "1f0e6a52-2b0c-4c7e-9d3a-6f4e8b2c1a90" << true;
        QTest::newRow("uuid with braces") << xray << "{1f0e6a52-2b0c-4c7e-9d3a-6f4e8b2c1a90}" << false;
        QTest::newRow("uuid with command") << xray << "1f0e6a52-2b0c-4c7e-9d3a-$(reboot)" << false;
        // "abc" would do as a certificate name; it is refused because of the kind.
        QTest::newRow("no ids for Sftp") << DockerContainer::Sftp << "abc" << false;
    }

    void clientIds()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(isValidClientId(container, id), valid);
    }

    void peerRemoval_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString interface = "[Interface]\nPrivateKey = c2VydmVy=\nAddress = 10.8.1.1/24\n\n";
        const QString peerA = "[Peer]\nPublicKey = " + kKeyA + "\nPresharedKey = cHNr=\nAllowedIPs = 10.8.1.2/32\n\n";
        // The comment line holds the key of A inside the section of B, so a plain text search for
        // the key would remove the wrong peer as well.
        const QString peerB = "[Peer]\n# mentions " + kKeyA + "\nPublicKey = " + kKeyB + "\nAllowedIPs = 10.8.1.3/32\n";
        QTest::newRow("first peer") << interface + peerA + peerB << kKeyA << interface + peerB;
        QTest::newRow("last peer") << interface + peerA + peerB << kKeyB << interface + peerA;
        QTest::newRow("unknown key: unchanged") << interface + peerB << kKeyA << interface + peerB;
        QTest::newRow("empty key: unchanged") << interface + peerA << "" << interface + peerA;
        // The first 20 characters of a key must not match it; the comparison is of the whole
        // value.
        QTest::newRow("key as a part") << interface + peerA << kKeyA.left(20) << interface + peerA;
        QTest::newRow("no spaces around =")
            << interface + "[Peer]\nPublicKey=" + kKeyA + "\n" + peerB << kKeyA << interface + peerB;
        QTest::newRow("key in [Interface] only") << "[Interface]\nPublicKey = " + kKeyA + "\n" << kKeyA
                                                 << "[Interface]\nPublicKey = " + kKeyA + "\n";
        // The section is cut to the end of the text even when its last line is not closed.
        QTest::newRow("no final line break") << interface + peerB.chopped(1) << kKeyB << interface;
    }

    void peerRemoval()
    {
        QFETCH(QString, config);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        bool found = false;
        QCOMPARE(removePeerSection(config, key, &found), expected);
        // The flag has to be true exactly when the text was changed, so the unchanged rows also
        // check that it stays false.
        QCOMPARE(found, config != expected);
    }
};

QTEST_GUILESS_MAIN(TestClientsTable)
#include "tst_clientstable.moc"
