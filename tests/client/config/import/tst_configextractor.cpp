/*
 * Feeds links, keys, documents and QR payloads to one extractor and compares the error, format,
 * record and warning that come back. Small builders make the inputs, and the table rows vary them
 * by replacing pieces of their text, so changing a builder's wording can quietly turn a row into
 * another case. The text table serves twice: once for the results and once for the diagnostics
 * files an import leaves behind. Those files are written on another thread, so a test waits for
 * the writer before it reads or removes them.
 */
#include "client/config/import/configextractor.h"
#include "client/config/import/diagnosticswriter.h"
#include "client/config/import/importattemptdiagnostics.h"
#include "client/config/import/qrchunkseries.h"
#include "common/model/gatewayvpnkey.h"
#include "common/vpnkey/vpnkey.h"

#include "qrframes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

using corvel::ConfigFormat;
using corvel::ErrorCode;
using corvel::ExtractedConfig;

// Makes the enum known to Qt's meta-type system, which the table columns and QFETCH use to store
// and fetch values.
Q_DECLARE_METATYPE(corvel::ConfigFormat)

namespace {

// Appears in every input; the diagnostics must never show it.
const QString kCanary = QStringLiteral("c4n4ry-5ecret");
// The same for a VLESS user id, which is a UUID.
const QString kCanaryId = QStringLiteral("c4a4e7d0-5ec7-4e70-8c4a-ae7d05ec7e70");

QString vlessLink(const QString &host)
{
    return "vless://" + kCanaryId + "@" + host
           + ":443?type=tcp&security=reality&sni=example.com&fp=chrome&pbk=" + kCanary
           + "&sid=ab12&flow=xtls-rprx-vision#My%20Alias";
}

// The method and password are encoded together, so the canary is not readable in the link itself;
// it would show up in the diagnostics only if decoded data leaked there. Host and name stay in
// plain text because rows replace them.
QString ssLink()
{
    const QByteArray userInfo = QByteArray("aes-256-gcm:" + kCanary.toUtf8()).toBase64(QByteArray::Base64UrlEncoding
                                                                                       | QByteArray::OmitTrailingEquals);
    return "ss://" + QString::fromLatin1(userInfo) + "@203.0.113.9:8388#Shadow";
}

// The server entries hold nothing but a host. Port, cipher and password stand once on the group,
// so a reader has to take them from there.
QString ssdLinkTo(const QStringList &servers)
{
    QJsonArray list;
    for (const QString &server : servers)
        list.append(QJsonObject{{"server", server}});
    const QJsonObject group{{"airport", "Group"}, {"port", 8388}, {"encryption", "aes-256-gcm"},
                            {"password", kCanary}, {"servers", list}};
    return "ssd://" + QString::fromLatin1(QJsonDocument(group).toJson(QJsonDocument::Compact).toBase64(
                          QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Two servers are needed here: with one, a test could not tell taking the first from taking the
// last.
QString ssdLink()
{
    return ssdLinkTo({"203.0.113.10", "203.0.113.11"});
}

// Uses the standard Base64 alphabet with padding, unlike the ss and ssd builders, which use the
// URL-safe alphabet without it.
QString vmessLink()
{
    const QJsonObject vmess{{"v", "2"}, {"ps", "vm"}, {"add", "203.0.113.12"}, {"port", "443"},
                            {"id", "1b7f4d4e-8c1e-4b5e-9a7e-000000000000"}, {"aid", "0"}, {"net", "tcp"},
                            {"type", "none"}, {"tls", ""}};
    return "vmess://" + QString::fromLatin1(QJsonDocument(vmess).toJson(QJsonDocument::Compact).toBase64());
}

// Returns the indented JSON text, not an object, since the rows edit it as text. The second
// outbound, "freedom", sends traffic out directly and is no proxy, so the document has a single
// proxy server; a row turns it into a second proxy by replacing that word.
QString xrayDocument(const QString &address)
{
    const QJsonObject vnext{{"address", address}, {"port", 443},
                            {"users", QJsonArray{QJsonObject{{"id", kCanaryId}, {"encryption", "none"}}}}};
    const QJsonObject outbound{{"protocol", "vless"}, {"settings", QJsonObject{{"vnext", QJsonArray{vnext}}}}};
    const QJsonObject document{{"inbounds", QJsonArray{}},
                               {"outbounds", QJsonArray{outbound, QJsonObject{{"protocol", "freedom"}}}}};
    return QString::fromUtf8(QJsonDocument(document).toJson());
}

// Carries the canary as key material and ends with a line that runs a script. The remote stands on
// a line of its own, which the row with the commented-out remote relies on.
QString openVpnText()
{
    return "client\ndev tun\nremote vpn.example.org 1194\n<key>\n" + kCanary + "\n</key>\nup /etc/evil.sh\n";
}

// The plain accepted record most key rows start from. They change one field and leave the rest, so
// a refusal points at the changed field. Its host differs from the hosts used in the embedded
// documents, which shows where a result's host was taken from.
QJsonObject selfHostedRecord()
{
    return QJsonObject{{"hostName", "203.0.113.20"}, {"userName", "root"}, {"password", kCanary}, {"port", 22},
                       {"containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}}}},
                       {"defaultContainer", "corvel-xray"}, {"description", "Mine"}};
}

// Has neither a host nor a container list, unlike the self-hosted record: what it carries is the
// account data and the service description. The canary is the account key.
QJsonObject gatewayRecord()
{
    return QJsonObject{{"config_version", 2},
                       {"name", "Premium"},
                       {"api_config", QJsonObject{{"service_type", "corvel-premium"}, {"service_protocol", "vless"}}},
                       {"auth_data", QJsonObject{{"api_key", kCanary}}}};
}

// The container is named twice, in the list and as the default, so a check on either place sees
// it.
QJsonObject recordWithContainer(const char *container)
{
    return QJsonObject{{"hostName", "203.0.113.21"},
                       {"containers", QJsonArray{QJsonObject{{"container", container}}}},
                       {"defaultContainer", container}};
}

// Declared ahead because the record builder below needs it before its definition.
QString compact(const QJsonObject &object);

// A record of the system's own with an OpenVPN client part that runs a script.
QJsonObject openVpnSystemRecordWith(const QString &profile)
{
    // The profile lies two layers down: it is the "config" member of a JSON text, and that text is
    // stored as a string under "last_config". Storing an object there instead would be a different
    // record shape.
    const QJsonObject openVpn{{"last_config", compact({{"config", profile}})}};
    return QJsonObject{{"hostName", "h"},
                       {"containers", QJsonArray{QJsonObject{{"container", "corvel-openvpn"}, {"openvpn", openVpn}}}}};
}

// This profile has no remote line. The row that uses it still expects success, with the host taken
// from the record's own "hostName".
QJsonObject openVpnSystemRecord()
{
    return openVpnSystemRecordWith("client\nup /tmp/x.sh\n");
}

// Writes no white space between members, so rows can replace an exact quoted piece such as
// "Premium" and can append to a text with a known end.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The arrays sit inside one object, so the whole nests one level deeper than the argument: 63
// gives 64 levels, 64 gives 65.
QString nestedJson(int depth)
{
    return R"({"containers": )" + QString(depth, '[') + QString(depth, ']') + "}";
}

// The location depends on the test mode of QStandardPaths, so it must not be asked for before
// initTestCase() has switched that on.
QString diagnosticsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// A file that is absent or cannot be opened reads as empty. The diagnostics test uses this to tell
// that no failure was recorded.
QByteArray readDiagnostics(const char *name)
{
    corvel::waitForImportDiagnostics(); // written on the writer's thread
    QFile file(QDir(diagnosticsFolder()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order they are declared and fills a table from the slot of
// the same name with "_data" added. The extractor is a member, so it lives through all tests of
// the run, as does the diagnostics folder; init() removes the two files so that rows do not see
// each other's results.
class TestConfigExtractor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void extractsFromText_data();
    void extractsFromText();
    void gatewayRecordKeepsItsSource();
    void backendKeyIsRead();
    void exportedKeyReadsBackEqual();
    void fileNameIsKeptOnlyWhenRecognised();
    void ssdTakesTheFirstServer();
    void qrPayloads_data();
    void qrPayloads();
    void qrSeries();
    void diagnosticsHoldStructureOnly_data();
    void diagnosticsHoldStructureOnly();
    void diagnosticsOfARefusedPeer();
    void diagnosticsFilesAreReplacedWhole();

private:
    // The callback supplies the name for inputs that bring none. "Server 7" in the tables
    // therefore means that the extractor asked for a name, as it does for OpenVPN files, Xray
    // documents and ssd links.
    corvel::ConfigExtractor m_extractor{[] { return QStringLiteral("Server 7"); }};
};

void TestConfigExtractor::initTestCase()
{
    // Must come first. Without test mode the next line would resolve to the real application data
    // folder and delete it with its contents.
    QStandardPaths::setTestModeEnabled(true);
    QDir(diagnosticsFolder()).removeRecursively();
}

// Runs before each test and each table row, so a file found later was written by that row.
void TestConfigExtractor::init()
{
    // Let pending writes finish first; a late one would bring a removed file back and be taken for
    // the next row's output.
    corvel::waitForImportDiagnostics();
    QFile::remove(QDir(diagnosticsFolder()).filePath(corvel::kImportLastAttemptFile));
    QFile::remove(QDir(diagnosticsFolder()).filePath(corvel::kImportLastFailureFile));
}

// The error and format columns are compared for every row, the three after them for successes
// only, so refused rows leave these empty. The format matters on failure too: a refused link ends
// as Invalid, while a refused document or record mostly keeps the format it was recognised as.
void TestConfigExtractor::extractsFromText_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<ErrorCode>("error");
    QTest::addColumn<ConfigFormat>("format");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("warning");

    const auto ok = ErrorCode::NoError;
    const auto invalid = ErrorCode::ImportInvalidConfigError;

    // The name column holds the decoded fragment: "My%20Alias" becomes "My Alias".
    QTest::newRow("vless link") << vlessLink("203.0.113.7") << ok << ConfigFormat::Xray << "corvel-xray"
                                << "203.0.113.7" << "My Alias" << false;
    QTest::newRow("vless link pasted with white space around")
        << " \t" + vlessLink("203.0.113.7") + "\r\n" << ok << ConfigFormat::Xray << "corvel-xray" << "203.0.113.7"
        << "My Alias" << false;
    // Host names are expected back in lower case, whatever case the link uses.
    QTest::newRow("vless link to a host name") << vlessLink("VPN.example.net") << ok << ConfigFormat::Xray
                                               << "corvel-xray" << "vpn.example.net" << "My Alias" << false;
    // Well formed apart from its server: a loopback host is no remote peer.
    // diagnosticsOfARefusedPeer() looks at the reasons recorded for this same link.
    QTest::newRow("vless link to loopback") << vlessLink("127.0.0.1") << invalid << ConfigFormat::Invalid << ""
                                            << "" << "" << false;
    // A URL parser would read these as 203.0.113.8, 8.0.0.1, 203.0.113.7
    // and 203.0.113.9: another server than the one written.
    for (const char *host : {"203.0.113.010", "010.0.0.1", "3405803783", "0xCB.0.113.9", "203.0.113.8.", "10.1"}) {
        // In the usual loose reading a leading 0 means octal, so 010 is 8, and a lone number is
        // the whole address: 203 * 16777216 + 113 * 256 + 7 = 3405803783. The short "10.1" fills
        // the middle with zeros. The rows want a refusal, not a corrected host.
        QTest::newRow(qPrintable(QStringLiteral("vless link to %1").arg(QLatin1String(host))))
            << vlessLink(QLatin1String(host)) << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
        // The host stands outside the encoded part of the link, so a plain text replacement
        // changes the server and nothing else.
        QTest::newRow(qPrintable(QStringLiteral("ss link to %1").arg(QLatin1String(host))))
            << QString(ssLink()).replace("203.0.113.9", QLatin1String(host)) << invalid << ConfigFormat::Invalid << ""
            << "" << "" << false;
        // The same hosts in a record's own "hostName". The expected format stays Corvel: the key
        // is recognised, then refused for its content.
        QJsonObject record = selfHostedRecord();
        record.insert("hostName", QLatin1String(host));
        QTest::newRow(qPrintable(QStringLiteral("key to %1").arg(QLatin1String(host))))
            << corvel::exportVpnKey(record) << invalid << ConfigFormat::Corvel << "" << "" << "" << false;
        // In a document the host is the "address" of the outbound, and the refused result keeps
        // the Xray format.
        QTest::newRow(qPrintable(QStringLiteral("Xray document to %1").arg(QLatin1String(host))))
            << xrayDocument(QLatin1String(host)) << invalid << ConfigFormat::Xray << "" << "" << "" << false;
        // The same host check for a server of an OpenVPN file, pasted or
        // as the document inside a key.
        const QString openVpn = QString(openVpnText()).replace("vpn.example.org", QLatin1String(host));
        // Replaces the host inside the remote line. No warning is expected, though the text still
        // has its script line: a refused import carries none.
        QTest::newRow(qPrintable(QStringLiteral("OpenVPN file to %1").arg(QLatin1String(host))))
            << openVpn << invalid << ConfigFormat::OpenVpn << "" << "" << "" << false;
        // A key can wrap a whole OpenVPN text instead of a record. The format reported is that of
        // the wrapped text, not of the key.
        QTest::newRow(qPrintable(QStringLiteral("key holding an OpenVPN file to %1").arg(QLatin1String(host))))
            << corvel::encodeVpnKey(openVpn.toUtf8(), corvel::VpnKeyForm::Export) << invalid << ConfigFormat::OpenVpn
            << "" << "" << "" << false;
    }
    // Here the record's own host stays valid and the host under test is in the document stored
    // inside it, so a refusal can come only from looking into that document.
    for (const char *host : {"203.0.113.8", "010.0.0.1", "3405803783", "10.1"}) {
        // The view compares characters; comparing the two char pointers directly would compare
        // where they are stored.
        const bool canonical = QByteArrayView(host) == "203.0.113.8";
        QJsonObject record = selfHostedRecord();
        const QJsonObject xray{{"last_config", xrayDocument(QLatin1String(host))}};
        record.insert("containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}, {"xray", xray}}});
        // The accepted row expects the record's host ending in .20, not the document's ending in
        // .8: the embedded document is checked but does not replace the record's fields.
        QTest::newRow(qPrintable(QStringLiteral("key of a record whose proxy document's server is %1").arg(host)))
            << corvel::exportVpnKey(record) << (canonical ? ok : invalid) << ConfigFormat::Corvel
            << (canonical ? "corvel-xray" : "") << (canonical ? "203.0.113.20" : "") << (canonical ? "Mine" : "")
            << false;
    }
    // A key's record is held to the rules a link is: the user id of its proxy
    // document (raw or in the configurator's wrapper) and its name.
    for (const bool wrapped : {false, true}) {
        // One id that is no UUID and one that is, both tried in a raw and in a wrapped document,
        // which makes four rows.
        for (const char *id : {"drEwvgYhS15C", "5b5fdd3a-93f1-4f8e-9a31-53c7e1e3a1b2"}) {
            // Enough to tell the two ids apart: the first has 12 characters, a hyphenated UUID has
            // 32 digits and 4 hyphens, so 36. It is no general UUID test.
            const bool uuid = QByteArrayView(id).size() == 36;
            const QString document = xrayDocument("203.0.113.8").replace(kCanaryId, QLatin1String(id));
            // The wrapper is a JSON text with the document as a string in "config", the same
            // layout the OpenVPN record uses. The id check has to unwrap it, or a bad id would
            // pass in this form.
            const QJsonObject xray{
                {"last_config", wrapped ? compact({{"config", document}}) : document}};
            QJsonObject record = selfHostedRecord();
            record.insert("containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}, {"xray", xray}}});
            QTest::newRow(qPrintable(QStringLiteral("key of a record whose %1proxy document's user id is %2")
                                         .arg(wrapped ? "wrapped " : "", QLatin1String(id))))
                << corvel::exportVpnKey(record) << (uuid ? ok : invalid) << ConfigFormat::Corvel
                << (uuid ? "corvel-xray" : "") << (uuid ? "203.0.113.20" : "") << (uuid ? "Mine" : "") << false;
        }
    }
    // Apart from the description this is the record that the "export key" row accepts, so the name
    // alone causes the refusal.
    QJsonObject namedWithALink = selfHostedRecord();
    namedWithALink.insert("description", "Mine,vless://c1f2a3b4-5d6e-4f70-8a9b-0c1d2e3f4a5b@203.0.113.2:443");
    QTest::newRow("key of a record whose name holds a link")
        << corvel::exportVpnKey(namedWithALink) << invalid << ConfigFormat::Corvel << "" << "" << "" << false;
    // Only the first letter is full-width, U+FF36 for V; the rest is plain ASCII. A search for the
    // scheme has to fold such letters as well as the case.
    namedWithALink.insert("description", QString::fromUtf8("Mine \uff36LESS://x"));
    QTest::newRow("key of a record whose name holds a link in full-width letters")
        << corvel::exportVpnKey(namedWithALink) << invalid << ConfigFormat::Corvel << "" << "" << "" << false;
    // Replaced in the JSON text with the quotes included, so that "corvel-premium" in the service
    // type is left alone. Gateway records keep their name in "name", not in "description", so this
    // reaches a different field than the rows above.
    QTest::newRow("key of a gateway record whose name holds a link")
        << corvel::encodeVpnKey(compact(gatewayRecord()).replace("\"Premium\"", "\"P ss://x\"").toUtf8(),
                                corvel::VpnKeyForm::Gateway)
        << invalid << ConfigFormat::Corvel << "" << "" << "" << false;
    // The record's host "h" is accepted in the row two below, so the refusal comes from the remote
    // line inside the stored profile.
    QTest::newRow("key of a record whose OpenVPN profile's server is 010.0.0.1")
        << corvel::exportVpnKey(openVpnSystemRecordWith("client\ndev tun\nremote 010.0.0.1 1194\n")) << invalid
        << ConfigFormat::Corvel << "" << "" << "" << false;
    // The profile names one server at the top and another inside a connection block. It is refused
    // rather than one of the two being picked, since the server shown could differ from the one
    // connected to.
    QTest::newRow("key of a record whose OpenVPN profile OpenVPN reads otherwise")
        << corvel::exportVpnKey(openVpnSystemRecordWith(
               "client\ndev tun\nremote 203.0.113.8 1194\n<connection>\nremote 203.0.113.9 1194\n</connection>\n"))
        << invalid << ConfigFormat::Corvel << "" << "" << "" << false;
    // The description is expected to stay empty: a record without a name does not get "Server 7".
    // The warning is expected although this profile has no script line, so the flag does not
    // depend on one.
    QTest::newRow("key of a record with an OpenVPN profile")
        << corvel::exportVpnKey(openVpnSystemRecordWith("client\ndev tun\nremote 203.0.113.8 1194\n")) << ok
        << ConfigFormat::Corvel << "corvel-openvpn" << "h" << "" << true;
    // The odd host is the sole entry, so there is no other server the import could fall back on.
    QTest::newRow("ssd link whose only server is 010.0.0.1")
        << ssdLinkTo({"010.0.0.1"}) << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    // One import stores one server: a paste of several links is refused, and
    // no link's name ever holds another link or a line break.
    // (UTF-16 texts taken as they are: a reader of UTF-8 or UTF-16 drops a
    // leading byte order mark.)
    for (const char16_t *separator : {u"\r\n", u"\n", u"\r", u" ", u"\t", u"\u2028", u",", u";", u"|", u", ", u" | ",
                                      u"\u200b", u"\u2060", u"\ufeff"}) {
        const QString text = QStringView(separator).toString();
        // The row name shows the separator as hex of its UTF-8 bytes, since many are blank or
        // invisible: a carriage return with line feed gives 0d0a, U+200B gives e2808b. This keeps
        // the names readable and distinct.
        QTest::newRow(qPrintable("two vless links apart by " + text.toUtf8().toHex()))
            << vlessLink("203.0.113.7") + text + vlessLink("203.0.113.8") << invalid << ConfigFormat::Invalid << ""
            << "" << "" << false;
    }
    // A second link joined to the first where no separator is seen lands in
    // the first one's name, its user id included: a name that holds a link
    // scheme, in any case and once decoded, is refused.
    for (const char16_t *joint : {u"&", u"%2C", u"%2c", u"\uff0c", u"%EF%BC%8C", u"\u180e", u"%E1%A0%8E", u"",
                                  u"%20", u"\u00a0", u"\u3000"}) {
        const QString text = QStringView(joint).toString();
        QTest::newRow(qPrintable("two vless links joined by " + text.toUtf8().toHex()))
            << vlessLink("203.0.113.7") + text + vlessLink("203.0.113.8") << invalid << ConfigFormat::Invalid << ""
            << "" << "" << false;
    }
    // Tries the schemes in several spellings, including ones that are refused on their own, such
    // as Vmess and Trojan: what counts is that the name holds a link, not that the link could be
    // imported.
    for (const char *second : {"VLESS://", "Vmess://", "TROJAN://", "ss://", "Ss://", "vpn://", "ssd://"}) {
        QTest::newRow(qPrintable(QStringLiteral("vless link and a link to %1 joined by nothing").arg(QLatin1String(second))))
            << vlessLink("203.0.113.7") + QLatin1String(second) + kCanary + "@203.0.113.8:443" << invalid
            << ConfigFormat::Invalid << "" << "" << "" << false;
    }
    QTest::newRow("ss link and a vless link joined by nothing")
        << ssLink() + vlessLink("203.0.113.7") << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    // The scheme's colon and slashes are percent-encoded, so they appear only after decoding. The
    // id follows them, so the diagnostics test also checks that a refused name leaves no trace of
    // it.
    QTest::newRow("vless name holding an encoded link")
        << QString(vlessLink("203.0.113.7")).replace("My%20Alias", "My%20vless%3A%2F%2F" + kCanaryId) << invalid
        << ConfigFormat::Invalid << "" << "" << "" << false;
    // Here the colon and both slashes are full-width too, so folding the letters alone would not
    // find the scheme.
    QTest::newRow("vless name holding a link in full-width letters")
        << QString(vlessLink("203.0.113.7")).replace("My%20Alias", QString::fromUtf8("My\uff56\uff4c\uff45\uff53\uff53\uff1a\uff0f\uff0f"))
        << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    QTest::newRow("vless name holding a link broken by an unseen character")
        << QString(vlessLink("203.0.113.7")).replace("My%20Alias", "My%20vl%E2%80%8Bess://x") << invalid
        << ConfigFormat::Invalid << "" << "" << "" << false;
    QTest::newRow("vless name holding a web address")
        << QString(vlessLink("203.0.113.7")).replace("My%20Alias", "see%20https%3A%2F%2Fvpn.test%2F") << ok
        << ConfigFormat::Xray << "corvel-xray" << "203.0.113.7" << "see https://vpn.test/" << false;
    // Only the second link's scheme is changed to upper case, so this fails if further links are
    // looked for in lower case alone.
    QTest::newRow("vless link and an upper-case VLESS link")
        << vlessLink("203.0.113.7") + " " + QString(vlessLink("203.0.113.8")).replace("vless://", "VLESS://") << invalid
        << ConfigFormat::Invalid << "" << "" << "" << false;
    // The second link is of a kind that cannot be imported. It must still count as a second link
    // instead of being taken into the first one's name.
    QTest::newRow("vless link and a Trojan link written in mixed case")
        << vlessLink("203.0.113.7") + "," + "Trojan://" + kCanary + "@203.0.113.13:443?security=tls#t" << invalid
        << ConfigFormat::Invalid << "" << "" << "" << false;
    // Both keys hold the same record, and the paste is refused even so: equal keys are not merged
    // into one.
    QTest::newRow("two keys apart by a comma")
        << corvel::exportVpnKey(selfHostedRecord()) + "," + corvel::exportVpnKey(selfHostedRecord()) << invalid
        << ConfigFormat::Invalid << "" << "" << "" << false;
    // The separator cannot be seen, so the paste looks like a single long key.
    QTest::newRow("two keys apart by a zero-width space")
        << corvel::exportVpnKey(selfHostedRecord()) + QString::fromUtf8("\u200b")
               + corvel::exportVpnKey(selfHostedRecord())
        << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    // URL schemes are read in any letter case; unseen characters around a
    // link are no part of it.
    QTest::newRow("upper-case VLESS link") << QString(vlessLink("203.0.113.7")).replace("vless://", "VLESS://") << ok
                                           << ConfigFormat::Xray << "corvel-xray" << "203.0.113.7" << "My Alias"
                                           << false;
    // The same character that separates two links above is harmless at the ends of a single link,
    // where it is dropped like white space.
    QTest::newRow("vless link between zero-width spaces")
        << QString::fromUtf8("\u200b") + vlessLink("203.0.113.7") + QString::fromUtf8("\u200b") << ok
        << ConfigFormat::Xray << "corvel-xray" << "203.0.113.7" << "My Alias" << false;
    // A comma is no separator by itself. It leads to a refusal only when another link follows it.
    QTest::newRow("vless name with a comma")
        << QString(vlessLink("203.0.113.7")).replace("My%20Alias", "Tokyo,%20JP") << ok << ConfigFormat::Xray
        << "corvel-xray" << "203.0.113.7" << "Tokyo, JP" << false;
    QTest::newRow("vless link and an ss link")
        << vlessLink("203.0.113.7") + "\n" + ssLink() << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    QTest::newRow("ss link and a vless link")
        << ssLink() + "\r\n" + vlessLink("203.0.113.7") << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    // A second line is enough for a refusal, even when it holds no link.
    QTest::newRow("vless link with a second line")
        << vlessLink("203.0.113.7") + "\nnote" << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    // The name has a raw space instead of %20. Text after a space is part of the name as long as
    // it starts no other link.
    QTest::newRow("vless name with a space") << QString(vlessLink("203.0.113.7")).replace("My%20Alias", "My Alias")
                                             << ok << ConfigFormat::Xray << "corvel-xray" << "203.0.113.7"
                                             << "My Alias" << false;
    // The four encoded line-break characters become one space and the tab at the end is dropped,
    // which leaves "My Alias".
    QTest::newRow("vless name with an encoded line break")
        << QString(vlessLink("203.0.113.7")).replace("My%20Alias", "My%0D%0A%0D%0AAlias%09") << ok
        << ConfigFormat::Xray << "corvel-xray" << "203.0.113.7" << "My Alias" << false;
    QTest::newRow("ss name with an encoded line break") << QString(ssLink()).replace("#Shadow", "#Sha%0Adow") << ok
                                                        << ConfigFormat::ShadowSocks << "corvel-ssxray"
                                                        << "203.0.113.9" << "Sha dow" << false;
    // vmess and trojan links are refused on their own with the general import error, as text that
    // matches no format.
    QTest::newRow("vmess link") << vmessLink() << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    QTest::newRow("trojan link") << "trojan://" + kCanary + "@203.0.113.13:443?security=tls#t" << invalid
                                 << ConfigFormat::Invalid << "" << "" << "" << false;
    QTest::newRow("ss link") << ssLink() << ok << ConfigFormat::ShadowSocks << "corvel-ssxray" << "203.0.113.9"
                             << "Shadow" << false;
    QTest::newRow("ss link with plugin") << ssLink() + "?plugin=obfs-local" << invalid << ConfigFormat::Invalid
                                         << "" << "" << "" << false;
    // The group's name "Group" is not used for the server: the name comes from the callback, and
    // the host is that of the first entry.
    QTest::newRow("ssd link") << ssdLink() << ok << ConfigFormat::ShadowSocks << "corvel-ssxray" << "203.0.113.10"
                              << "Server 7" << false;
    // The text also holds "containers", the mark of a record. The backup has to be noticed first,
    // so that the user gets the error that points to restoring.
    QTest::newRow("backup") << R"({"Servers/serversList": "x", "containers": []})"
                            << ErrorCode::ImportBackupFileUseRestoreInstead << ConfigFormat::Backup << "" << "" << ""
                            << false;
    // Native WireGuard text gets its own error, so the user learns that the platform is the reason
    // and not a damaged file.
    QTest::newRow("native WireGuard") << "[Interface]\nPrivateKey = " + kCanary + "\n[Peer]\n"
                                      << ErrorCode::NotSupportedOnThisPlatform << ConfigFormat::Invalid << "" << ""
                                      << "" << false;
    // The section names stand inside the record's description. If the WireGuard check came before
    // the record check, a valid record would be refused for its name.
    QTest::newRow("record wins over WireGuard markers")
        << compact(selfHostedRecord()).replace("Mine", "[Interface] [Peer]") << ok << ConfigFormat::Corvel
        << "corvel-xray" << "203.0.113.20" << "[Interface] [Peer]" << false;
    QTest::newRow("OpenVPN file") << openVpnText() << ok << ConfigFormat::OpenVpn << "corvel-openvpn"
                                  << "vpn.example.org" << "Server 7" << true;
    // The host comes from the first block. There is no remote outside the blocks, unlike the
    // refused key above that has both.
    QTest::newRow("OpenVPN file with connection blocks")
        << "client\ndev tun\n<connection>\nremote first.example 1194 udp\n</connection>\n<connection>\n"
           "remote 203.0.113.30 443 tcp-client\n</connection>\n"
        << ok << ConfigFormat::OpenVpn << "corvel-openvpn" << "first.example" << "Server 7" << true;
    // The leading line break keeps the replacement to the start of a line. With its one remote
    // commented out the profile names no server and cannot be imported.
    QTest::newRow("OpenVPN file whose remote is commented out")
        << QString(openVpnText()).replace("\nremote ", "\n# remote ") << invalid << ConfigFormat::OpenVpn << "" << ""
        << "" << false;
    QTest::newRow("Xray document") << xrayDocument("203.0.113.8") << ok << ConfigFormat::Xray << "corvel-xray"
                                   << "203.0.113.8" << "Server 7" << false;
    // Turns the direct outbound into a proxy. With two proxies it would be unclear which server
    // the import stands for, so the document is refused.
    QTest::newRow("Xray document, second proxy")
        << xrayDocument("203.0.113.8").replace("freedom", "vmess") << invalid << ConfigFormat::Xray << "" << ""
        << "" << false;
    QTest::newRow("Xray document, empty user id")
        << xrayDocument("203.0.113.8").replace(kCanaryId, "") << invalid << ConfigFormat::Xray << "" << "" << "" << false;
    // The quotes are replaced together with the id, so the JSON holds the number 7 instead of a
    // string. Reading it as text would give an empty id, which has to be refused as well.
    QTest::newRow("Xray document, user id that is no text")
        << xrayDocument("203.0.113.8").replace("\"" + kCanaryId + "\"", "7") << invalid << ConfigFormat::Xray << "" << ""
        << "" << false;
    QTest::newRow("Xray document, user id with a space")
        << xrayDocument("203.0.113.8").replace(kCanaryId, "a b") << invalid << ConfigFormat::Xray << "" << "" << ""
        << false;
    QTest::newRow("Xray document, UUID user id")
        << xrayDocument("203.0.113.8").replace(kCanaryId, "5b5fdd3a-93f1-4f8e-9a31-53c7e1e3a1b2") << ok
        << ConfigFormat::Xray << "corvel-xray" << "203.0.113.8" << "Server 7" << false;
    // The engine here (Debian's v2ray) starts with nothing but a UUID as the
    // id, in either of the forms it reads.
    for (const char *id : {"5B5FDD3A-93F1-4F8E-9A31-53C7E1E3A1B2", "5b5fdd3a93f14f8e9a3153c7e1e3a1b2"}) {
        // The two accepted forms: upper-case digits with hyphens, and 32 digits with no hyphens at
        // all.
        QTest::newRow(qPrintable(QStringLiteral("Xray document, user id %1").arg(QLatin1String(id))))
            << xrayDocument("203.0.113.8").replace(kCanaryId, QLatin1String(id)) << ok << ConfigFormat::Xray
            << "corvel-xray" << "203.0.113.8" << "Server 7" << false;
    }
    // Near misses: plain text, braces around a UUID, two characters too many, a leading hyphen,
    // one hyphen left out, and a "g" among the hex digits. QUuid reads the braced form, so parsing
    // with it alone would be too lenient.
    for (const char *id : {"my-secret-user", "{5b5fdd3a-93f1-4f8e-9a31-53c7e1e3a1b2}",
                           "5b5fdd3a-93f1-4f8e-9a31-53c7e1e3a1b2XX", "-5b5fdd3a-93f1-4f8e-9a31-53c7e1e3a1b2",
                           "5b5fdd3a-93f14f8e-9a31-53c7e1e3a1b2", "5b5fdd3g-93f1-4f8e-9a31-53c7e1e3a1b2"}) {
        QTest::newRow(qPrintable(QStringLiteral("Xray document, user id %1").arg(QLatin1String(id))))
            << xrayDocument("203.0.113.8").replace(kCanaryId, QLatin1String(id)) << invalid << ConfigFormat::Xray << ""
            << "" << "" << false;
    }
    // The id rule holds for links too, but a refused link ends as Invalid where a refused document
    // keeps the Xray format.
    QTest::newRow("vless link whose user id is no UUID")
        << QString(vlessLink("203.0.113.7")).replace(kCanaryId, "my-secret-user") << invalid << ConfigFormat::Invalid
        << "" << "" << "" << false;
    // Both words are there, so the text is recognised as Xray, but their values are numbers. Code
    // that takes them for arrays must cope with empty ones.
    QTest::newRow("Xray text without arrays") << R"({"inbounds": 1, "outbounds": 2})" << invalid
                                              << ConfigFormat::Xray << "" << "" << "" << false;
    QTest::newRow("self-hosted record") << compact(selfHostedRecord()) << ok << ConfigFormat::Corvel
                                        << "corvel-xray" << "203.0.113.20" << "Mine" << false;
    QTest::newRow("record with WireGuard") << compact(recordWithContainer("corvel-wireguard"))
                                           << ErrorCode::NotSupportedOnThisPlatform << ConfigFormat::Invalid << ""
                                           << "" << "" << false;
    // The container list is empty, so the unsupported kind can be found only through the default
    // container's name.
    QTest::newRow("record with CorvelWG default only")
        << compact(QJsonObject{{"containers", QJsonArray{}}, {"defaultContainer", "corvel-cwg2"}})
        << ErrorCode::NotSupportedOnThisPlatform << ConfigFormat::Invalid << "" << "" << "" << false;
    // Has the version and the account key but no "api_config", so nothing says which service the
    // key is for.
    QTest::newRow("gateway key with only account data")
        << corvel::encodeVpnKey(compact(QJsonObject{{"config_version", 2}, {"auth_data", QJsonObject{{"api_key", kCanary}}}})
                                    .toUtf8(),
                                corvel::VpnKeyForm::Gateway)
        << invalid << ConfigFormat::Corvel << "" << "" << "" << false;
    // Version 1 has an error of its own, apart from the general one, and the record is still
    // reported as Corvel.
    QTest::newRow("legacy gateway record") << compact(QJsonObject{{"config_version", 1}, {"auth_data", QJsonObject()}})
                                           << ErrorCode::LegacyApiV1NotSupportedError << ConfigFormat::Corvel << ""
                                           << "" << "" << false;
    // Recognition goes by the text, not by a finished parse: the opening is enough for the Corvel
    // format, and the parse then fails.
    QTest::newRow("record that does not parse") << R"({"containers": [)" << invalid << ConfigFormat::Corvel << ""
                                                << "" << "" << false;
    QTest::newRow("export key") << corvel::exportVpnKey(selfHostedRecord()) << ok << ConfigFormat::Corvel
                                << "corvel-xray" << "203.0.113.20" << "Mine" << false;
    QTest::newRow("key of an OpenVPN record warns") << corvel::exportVpnKey(openVpnSystemRecord()) << ok
                                                    << ConfigFormat::Corvel << "corvel-openvpn" << "h" << "" << true;
    // Holds the bare JSON with no compression and no length in front. The reader has to accept
    // this form besides the compressed one.
    QTest::newRow("key of an uncompressed record")
        << "vpn://" + QString::fromLatin1(compact(selfHostedRecord()).toUtf8().toBase64(QByteArray::Base64UrlEncoding))
        << ok << ConfigFormat::Corvel << "corvel-xray" << "203.0.113.20" << "Mine" << false;
    QTest::newRow("key of a WireGuard record") << corvel::exportVpnKey(recordWithContainer("corvel-cwg"))
                                               << ErrorCode::NotSupportedOnThisPlatform << ConfigFormat::Invalid
                                               << "" << "" << "" << false;
    // The wrapped text gives the same host, name and warning as the pasted file in the "OpenVPN
    // file" row.
    QTest::newRow("key of an OpenVPN file")
        << corvel::encodeVpnKey(openVpnText().toUtf8(), corvel::VpnKeyForm::Export) << ok << ConfigFormat::OpenVpn
        << "corvel-openvpn" << "vpn.example.org" << "Server 7" << true;
    QTest::newRow("empty") << "" << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    QTest::newRow("garbage") << "hello " + kCanary << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    // Has the key prefix, but the text after it starts with characters that are outside the Base64
    // alphabet.
    QTest::newRow("broken key") << "vpn://!!!" + kCanary << invalid << ConfigFormat::Invalid << "" << "" << ""
                                << false;

    // Bad input: each ends in the import error, bounded in time and memory.
    QTest::newRow("10 MiB paste of a record") << compact(selfHostedRecord()) + QString(10 << 20, ' ') << invalid
                                              << ConfigFormat::Invalid << "" << "" << "" << false;
    // 10 << 20 is 10,485,760 characters. They are all in the Base64 alphabet, so the size is what
    // sets this key apart from a merely broken one.
    QTest::newRow("10 MiB key") << "vpn://" + QString(10 << 20, 'A') << invalid << ConfigFormat::Invalid << ""
                                << "" << "" << false;
    // qCompress puts the uncompressed size in front of the stream as four bytes, high byte first.
    // The row overwrites them and keeps the stream intact.
    QByteArray forged = qCompress(QJsonDocument(selfHostedRecord()).toJson(), 8);
    forged.replace(0, 4, QByteArray("\x7F\xFF\xFF\xFF", 4));
    // Claims 2,147,483,647 bytes for a small record and must still be read. The claimed size may
    // be neither a reason to refuse nor the amount of memory to set aside.
    QTest::newRow("forged length 0x7FFFFFFF")
        << "vpn://" + QString::fromLatin1(forged.toBase64(QByteArray::Base64UrlEncoding)) << ok
        << ConfigFormat::Corvel << "corvel-xray" << "203.0.113.20" << "Mine" << false;
    // The same false size before 64 equal bytes that are no zlib stream, so inflating has to fail
    // early and cleanly.
    QByteArray forgedGarbage = QByteArray("\x7F\xFF\xFF\xFF", 4) + QByteArray(64, '\x5A');
    QTest::newRow("forged length, garbage stream")
        << "vpn://" + QString::fromLatin1(forgedGarbage.toBase64(QByteArray::Base64UrlEncoding)) << invalid
        << ConfigFormat::Invalid << "" << "" << "" << false;
    // 64 << 20 is 67,108,864 spaces, which compress to a small key. Inflated whole, the text would
    // open like a record; the Invalid format expected here, unlike in the row that does not parse,
    // shows that it is given up before it is recognised.
    const QByteArray bomb = qCompress(QByteArray(R"({"containers": [)") + QByteArray(64 << 20, ' '), 9);
    QTest::newRow("zlib bomb") << "vpn://" + QString::fromLatin1(bomb.toBase64(QByteArray::Base64UrlEncoding))
                               << invalid << ConfigFormat::Invalid << "" << "" << "" << false;
    // The explicit count keeps the zero characters, which a C string would end at.
    QTest::newRow("NUL bytes") << QString(1000, QChar(0)) << invalid << ConfigFormat::Invalid << "" << "" << ""
                               << false;
    // Decoding puts replacement characters in place of the bad bytes, but the word "containers"
    // survives and marks the text as a record, so the format is Corvel.
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("\xff\xfe\xc3\x28 containers \xed\xa0\x80") << invalid
                                   << ConfigFormat::Corvel << "" << "" << "" << false;
    // Deep enough to exhaust the stack of a reader that recurses without a limit.
    QTest::newRow("JSON nested 10,000 deep") << nestedJson(10000) << invalid << ConfigFormat::Corvel << "" << ""
                                             << "" << false;
    // The deepest nesting that is accepted: one object and 63 arrays. Container, host and name are
    // empty because the list's first entry is an array, not an object.
    QTest::newRow("record nested 64 deep") << nestedJson(63) << ok << ConfigFormat::Corvel << "" << "" << "" << false;
    QTest::newRow("record nested 65 deep") << nestedJson(64) << invalid << ConfigFormat::Corvel << "" << "" << ""
                                           << false;
    // Adds a member of 64 nested arrays before "inbounds"; with the document's own object that
    // makes 65 levels, one more than is accepted.
    QTest::newRow("Xray text nested 65 deep")
        << xrayDocument("203.0.113.5").replace("\"inbounds\"", "\"x\": " + QString(64, '[') + QString(64, ']')
                                                                    + ", \"inbounds\"")
        << invalid << ConfigFormat::Xray << "" << "" << "" << false;
}

// Checks one row of the table. The checks before the early return hold for successes and failures
// alike.
void TestConfigExtractor::extractsFromText()
{
    QFETCH(QString, data);
    QFETCH(ErrorCode, error);
    QFETCH(ConfigFormat, format);
    QFETCH(QString, container);
    QFETCH(QString, hostName);
    QFETCH(QString, description);
    QFETCH(bool, warning);

    const ExtractedConfig result = m_extractor.extractFromData(data, "file.conf");
    QCOMPARE(result.errorCode, error);
    QCOMPARE(result.format, format);
    // Holds both ways: a failure must not hand out a partly filled record, and a success must not
    // hand out an empty one.
    QCOMPARE(result.config.isEmpty(), error != ErrorCode::NoError);
    QCOMPARE(result.maliciousWarningText.isEmpty(), !warning);
    // Expected false in all rows, including the WireGuard ones, which end in an error instead of a
    // flagged result.
    QVERIFY(!result.isNativeWireGuardConfig);
    if (error != ErrorCode::NoError)
        return;

    const QJsonArray containers = result.config.value("containers").toArray();
    // Stops here on an empty list, since at(0) below needs an entry.
    QVERIFY(!containers.isEmpty());
    QCOMPARE(containers.at(0).toObject().value("container").toString(), container);
    QCOMPARE(result.config.value("hostName").toString(), hostName);
    QCOMPARE(result.config.value("description").toString(), description);
    if (format != ConfigFormat::Corvel) {
        // Imported client configurations are flagged as another provider's.
        QCOMPARE(containers.size(), 1);
        QCOMPARE(result.config.value("defaultContainer").toString(), container);
        // The flag lies in the container's protocol part, whose key differs by kind: "xray" for
        // VLESS, "ssxray" for Shadowsocks, and "openvpn" for what is left.
        const QString protocolKey = containers.at(0).toObject().keys().contains("xray") ? "xray"
                                    : containers.at(0).toObject().keys().contains("ssxray") ? "ssxray"
                                                                                            : "openvpn";
        QVERIFY(containers.at(0).toObject().value(protocolKey).toObject().value("isThirdPartyConfig").toBool());
    }
}

// A gateway record has to remember the text it came from. The key and the bare JSON are both
// tried, and in either case the stored text is the input itself, not a key built anew.
void TestConfigExtractor::gatewayRecordKeepsItsSource()
{
    const QString key = corvel::encodeVpnKey(QJsonDocument(gatewayRecord()).toJson(QJsonDocument::Compact),
                                             corvel::VpnKeyForm::Gateway);
    for (const QString &input : {key, compact(gatewayRecord())}) {
        const ExtractedConfig result = m_extractor.extractFromData(input, QString());
        QCOMPARE(result.errorCode, ErrorCode::NoError);
        QCOMPARE(result.format, ConfigFormat::Corvel);
        QCOMPARE(result.config.value("api_config").toObject().value("vpn_key").toString(), input);
        // Takes the source text out of a copy again; what is left must equal the record put in, so
        // nothing else was added or changed. QJsonObject hands out nested objects by value, so the
        // inner one has to be put back after the change.
        QJsonObject withoutKey = result.config;
        QJsonObject apiConfig = withoutKey.value("api_config").toObject();
        apiConfig.remove("vpn_key");
        withoutKey.insert("api_config", apiConfig);
        QCOMPARE(withoutKey, gatewayRecord());
    }
}

// Reads a key made by buildVpnKeyForApiConfig() instead of encodeVpnKey(), so the two ends cannot
// drift apart unnoticed.
void TestConfigExtractor::backendKeyIsRead()
{
    const QString key = corvel::buildVpnKeyForApiConfig(gatewayRecord());
    // An empty key would fail further down too, but with a message about the reader instead of the
    // builder.
    QVERIFY(!key.isEmpty());
    const ExtractedConfig result = m_extractor.extractFromData(key, QString());
    QCOMPARE(result.errorCode, ErrorCode::NoError);
    QCOMPARE(result.config.value("auth_data").toObject().value("api_key").toString(), kCanary);
    QCOMPARE(result.config.value("api_config").toObject().value("vpn_key").toString(), key);
}

// Compares the whole record, so this fails if the export drops a field or the import adds one,
// which the single-field checks of the table would miss.
void TestConfigExtractor::exportedKeyReadsBackEqual()
{
    const ExtractedConfig result = m_extractor.extractFromData(corvel::exportVpnKey(selfHostedRecord()), QString());
    QCOMPARE(result.config, selfHostedRecord());
}

// The name is kept for an OpenVPN text and a record, and dropped when the text is empty or matches
// no format.
void TestConfigExtractor::fileNameIsKeptOnlyWhenRecognised()
{
    QCOMPARE(m_extractor.extractFromData(openVpnText(), "office.ovpn").configFileName, QString("office.ovpn"));
    QCOMPARE(m_extractor.extractFromData(compact(selfHostedRecord()), "a.json").configFileName, QString("a.json"));
    QCOMPARE(m_extractor.extractFromData("", "empty.txt").configFileName, QString());
    QCOMPARE(m_extractor.extractFromData("nonsense", "x.txt").configFileName, QString());
}

void TestConfigExtractor::ssdTakesTheFirstServer()
{
    const ExtractedConfig result = m_extractor.extractFromData(ssdLink(), QString());
    QCOMPARE(result.config.value("hostName").toString(), QString("203.0.113.10"));
    const QString document = result.config.value("containers").toArray().at(0).toObject().value("ssxray")
                                 .toObject().value("last_config").toString();
    // The host alone would not show it if the second server had been written into the generated
    // document as well.
    QVERIFY(!document.contains("203.0.113.11"));
}

// Payloads are bytes as scanned, so compressed data can come raw, as unprefixed Base64 or inside a
// frame. The columns hold no host or name; the text table covers those.
void TestConfigExtractor::qrPayloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<ErrorCode>("error");
    QTest::addColumn<ConfigFormat>("format");
    QTest::addColumn<bool>("warning");

    const QByteArray recordJson = QJsonDocument(selfHostedRecord()).toJson();
    const QByteArray compressed = qCompress(recordJson, 8);

    QTest::newRow("record JSON") << recordJson << ErrorCode::NoError << ConfigFormat::Corvel << false;
    QTest::newRow("OpenVPN text") << openVpnText().toUtf8() << ErrorCode::NoError << ConfigFormat::OpenVpn << true;
    QTest::newRow("compressed record") << compressed << ErrorCode::NoError << ConfigFormat::Corvel << false;
    QTest::newRow("key without prefix") << compressed.toBase64(QByteArray::Base64UrlEncoding) << ErrorCode::NoError
                                        << ConfigFormat::Corvel << false;
    // The record is short enough to fit one frame of 850 bytes, so its first frame is the whole
    // series and can be read without collecting others.
    QTest::newRow("one-frame series of a key") << qrSeriesTexts(compressed).first() << ErrorCode::NoError
                                               << ConfigFormat::Corvel << false;
    // Level 0 stores the data without shrinking it, so more than 2000 bytes remain and need at
    // least three frames. The first one alone is a valid frame of an unfinished series and must
    // not pass as a whole.
    QTest::newRow("first frame of a longer series")
        << qrSeriesTexts(qCompress(QByteArray(2000, 'x') + recordJson, 0)).first()
        << ErrorCode::ImportInvalidConfigError << ConfigFormat::Invalid << false;
    // The same key is accepted without its prefix above; on the QR path the text with the prefix
    // is refused.
    QTest::newRow("key text with prefix")
        << corvel::exportVpnKey(selfHostedRecord()).toUtf8() << ErrorCode::ImportInvalidConfigError
        << ConfigFormat::Invalid << false;
    QTest::newRow("compressed WireGuard record")
        << qCompress(QJsonDocument(recordWithContainer("corvel-wireguard")).toJson())
        << ErrorCode::NotSupportedOnThisPlatform << ConfigFormat::Invalid << false;
    // Every path gets the same checks as text.
    QTest::newRow("compressed legacy record")
        << qCompress(QJsonDocument(QJsonObject{{"config_version", 1}, {"hostName", "h"}}).toJson())
        << ErrorCode::LegacyApiV1NotSupportedError << ConfigFormat::Invalid << false;
    // The warning has to survive the compressed path, or a scanned profile would come in without
    // the notice a pasted one gets.
    QTest::newRow("compressed OpenVPN record warns") << qCompress(QJsonDocument(openVpnSystemRecord()).toJson()) << ErrorCode::NoError
                                                     << ConfigFormat::Corvel << true;
    QTest::newRow("empty") << QByteArray() << ErrorCode::ImportInvalidConfigError << ConfigFormat::Invalid << false;
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\x04\x05\x06", 6) << ErrorCode::ImportInvalidConfigError
                            << ConfigFormat::Invalid << false;
    // As in the text table, a false length before an intact stream must not stop the import.
    QByteArray forged = compressed;
    forged.replace(0, 4, QByteArray("\x7F\xFF\xFF\xFF", 4));
    QTest::newRow("forged length") << forged << ErrorCode::NoError << ConfigFormat::Corvel << false;
    QTest::newRow("zlib bomb") << qCompress(QByteArray(64 << 20, ' '), 9) << ErrorCode::ImportInvalidConfigError
                               << ConfigFormat::Invalid << false;
    QTest::newRow("10 MiB") << QByteArray(10 << 20, 'A') << ErrorCode::ImportInvalidConfigError
                            << ConfigFormat::Invalid << false;
}

void TestConfigExtractor::qrPayloads()
{
    QFETCH(QByteArray, payload);
    QFETCH(ErrorCode, error);
    QFETCH(ConfigFormat, format);
    QFETCH(bool, warning);

    const ExtractedConfig result = m_extractor.extractFromQr(payload);
    QCOMPARE(result.errorCode, error);
    QCOMPARE(result.format, format);
    QCOMPARE(result.config.isEmpty(), error != ErrorCode::NoError);
    QCOMPARE(result.maliciousWarningText.isEmpty(), !warning);
    // No file name is passed in for a QR payload, so none may appear in the result.
    QVERIFY(result.configFileName.isEmpty());
}

void TestConfigExtractor::qrSeries()
{
    QJsonObject record = selfHostedRecord();
    // A description that does not compress keeps the data long enough for several frames.
    QString description;
    // The fixed seed gives the same letters on each run, and so the same number of frames.
    QRandomGenerator generator(5);
    // A random letter out of 26 carries about 4.7 bits, so 3000 of them need about 1760 bytes even
    // when compressed. That is over two frames of 850 bytes, so a third is needed.
    for (int i = 0; i < 3000; ++i)
        description += QChar('a' + generator.bounded(26));
    record.insert("description", description);
    const QByteArray compressed = qCompress(QJsonDocument(record).toJson(), 8);
    QList<QByteArray> texts = qrSeriesTexts(compressed);
    QVERIFY(texts.size() > 2);
    // Adds the frames last to first, so the series has to go by the index in each frame and not by
    // the order of arrival. The frame held back below is thus the one with index 0.
    std::reverse(texts.begin(), texts.end());

    corvel::QrChunkSeries series;
    for (int i = 0; i < texts.size() - 1; ++i)
        series.addPayload(texts.at(i));
    // All frames but one are in. The missing part must give an error and an empty record instead
    // of whatever the frames so far contain.
    const ExtractedConfig truncated = m_extractor.extractFromQrSeries(series);
    QCOMPARE(truncated.errorCode, ErrorCode::ImportInvalidConfigError);
    QVERIFY(truncated.config.isEmpty());

    // Goes into the same series object, so an attempt to extract too early must not have used up
    // or dropped the frames already collected.
    series.addPayload(texts.last());
    const ExtractedConfig complete = m_extractor.extractFromQrSeries(series);
    QCOMPARE(complete.errorCode, ErrorCode::NoError);
    QCOMPARE(complete.config, record);
}

void TestConfigExtractor::diagnosticsHoldStructureOnly_data()
{
    // Calling the other slot directly adds its columns and rows to this test's table, so a new
    // text row gets the diagnostics check as well.
    extractsFromText_data();
}

void TestConfigExtractor::diagnosticsHoldStructureOnly()
{
    QFETCH(QString, data);
    QFETCH(ErrorCode, error);
    QFETCH(ConfigFormat, format);

    // The file name carries the canary too, since a name can tell as much as the content.
    const ExtractedConfig result = m_extractor.extractFromData(data, "secret-" + kCanary + ".conf");
    const QByteArray attempt = readDiagnostics(corvel::kImportLastAttemptFile);
    const QByteArray failure = readDiagnostics(corvel::kImportLastFailureFile);
    QVERIFY(!attempt.isEmpty());
    // The failure file must exist exactly when the import failed. This relies on init() having
    // removed the one from the row before.
    QCOMPARE(failure.isEmpty(), error == ErrorCode::NoError);
    if (!failure.isEmpty())
        QCOMPARE(failure, attempt);

    for (const QByteArray &file : {attempt, failure}) {
        // On success the failure text is empty and passes these checks trivially; the attempt text
        // is the one that counts then.
        QVERIFY(!file.contains(kCanary.toUtf8()));
        QVERIFY(!file.contains(kCanaryId.toUtf8()));
        // The shared start of the IPv4 hosts in most rows, so one search covers them whatever
        // their last number is; the next line does the same for the example host names.
        QVERIFY(!file.contains("203.0.113"));
        QVERIFY(!file.contains("example"));
    }

    const QJsonObject record = QJsonDocument::fromJson(attempt).object();
    QCOMPARE(record.value("schemaVersion").toInt(), 1);
    // Error and format are stored as numbers, so renumbering either enum changes the meaning of
    // recorded files.
    QCOMPARE(record.value("nativeErrorCode").toInt(), int(error));
    QCOMPARE(record.value("resultFormat").toInt(), int(format));
    QCOMPARE(record.value("resultEmpty").toBool(), result.config.isEmpty());
    QVERIFY(record.value("inputShape").isObject());
    // Parses the time strictly as ISO with milliseconds; an empty or otherwise written time gives
    // an invalid date.
    QVERIFY(QDateTime::fromString(record.value("startedAtUTC").toString(), Qt::ISODateWithMs).isValid());
    QVERIFY(QDateTime::fromString(record.value("finishedAtUTC").toString(), Qt::ISODateWithMs).isValid());
    // Every value is a number, a flag, a stage name, a time or a shape.
    for (auto it = record.begin(); it != record.end(); ++it)
        QVERIFY2(!it.value().isString() || it.key().endsWith("UTC") || it.key() == "stage"
                     || it.key().endsWith("Reject"),
                 qPrintable(it.key()));
}

// Uses a link that is well formed but points at loopback, so that a specific reason is followed by
// the general one.
void TestConfigExtractor::diagnosticsOfARefusedPeer()
{
    m_extractor.extractFromData(vlessLink("127.0.0.1"), QString());
    const QJsonObject record = QJsonDocument::fromJson(readDiagnostics(corvel::kImportLastFailureFile)).object();
    // The first reason says what was wrong, the last is the general result after no reader took
    // the text. If only the last were kept, the cause would be lost.
    QCOMPARE(record.value("firstReject").toString(), QString("xray_peer_rejected"));
    QCOMPARE(record.value("lastReject").toString(), QString("invalid_format"));
    QCOMPARE(record.value("stage").toString(), QString("invalid_format"));
    // 0 is QJsonParseError::NoError: the link was refused without a JSON parse failing.
    QCOMPARE(record.value("nativeJsonParseError").toInt(), 0);
    QCOMPARE(record.value("classifiedFormat").toInt(), int(ConfigFormat::Invalid));
    QCOMPARE(record.value("decodedFormat").toInt(), int(ConfigFormat::Invalid));
    const QJsonObject shape = record.value("xrayUtf8Shape").toObject();
    QCOMPARE(shape.value("vlessCount").toInt(), 1);
    // The record says what kind of host it was through a flag, without giving the host itself.
    QCOMPARE(shape.value("peerAddressLoopback").toBool(), true);
    QCOMPARE(shape.value("validUniqueVlessIpv4Peer").toBool(), false);
}

// Runs a failure, a success and another failure in a row, with the first failure file held open
// throughout.
void TestConfigExtractor::diagnosticsFilesAreReplacedWhole()
{
    m_extractor.extractFromData("nonsense", QString());
    // The file must have been written before it can be opened, and the writer runs on its own
    // thread.
    corvel::waitForImportDiagnostics();
    QFile before(QDir(diagnosticsFolder()).filePath(corvel::kImportLastFailureFile));
    QVERIFY(before.open(QIODevice::ReadOnly));

    m_extractor.extractFromData(compact(selfHostedRecord()), QString());
    // A success leaves the last failure as it was.
    const QByteArray failure = readDiagnostics(corvel::kImportLastFailureFile);
    // The success in between wrote an attempt file, but the failure file still holds the error of
    // "nonsense".
    QCOMPARE(QJsonDocument::fromJson(failure).object().value("nativeErrorCode").toInt(),
             int(ErrorCode::ImportInvalidConfigError));

    m_extractor.extractFromData("more nonsense", QString());
    // The open handle still reads the old file: the new one was put in its place, not written into it.
    corvel::waitForImportDiagnostics();
    // This is the first read from the handle opened at the start. Had the new failure been written
    // into the same file, the text would differ from the copy read before it, since each attempt
    // records its own times.
    QCOMPARE(before.readAll(), failure);
    // The listing is sorted by name, so the expected list has to be in that order. A temporary
    // file left over from a replacement would show up as an extra entry.
    const QStringList leftovers = QDir(diagnosticsFolder()).entryList(QDir::Files);
    QCOMPARE(leftovers, QStringList({corvel::kImportLastAttemptFile, corvel::kImportLastFailureFile}));
}

// Creates a core application without a GUI, so the test runs with no display. The include after it
// is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestConfigExtractor)
#include "tst_configextractor.moc"
