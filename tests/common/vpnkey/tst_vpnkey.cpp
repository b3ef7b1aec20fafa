/*
 * Checks the conversion between a JSON record and its textual key. Keys come from exportVpnKey or
 * encodeVpnKey, from a python3 script, or are put together by hand from Base64; they then go
 * through decodeVpnKey, whose payload is compared with the bytes that went in. The file-local
 * helpers supply fixed records and undo the Base64 layer alone, so that a test can look at the
 * four length bytes in front of the compressed data. The tests share no state, so they can run in
 * any order.
 */
#include "common/vpnkey/vpnkey.h"

#include <QJsonArray>
#include <QtEndian>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include "tests/support/fixtureunavailable.h"
#include "tests/support/sourcepath.h"
#include "tests/support/process/testprocess.h"

using corvel::VpnKeyForm;

namespace {

QJsonObject sampleRecord()
{
    // last_config is JSON text kept as a string inside JSON, so its quotes and backslashes are
    // escaped a second time when the record is written.
    QJsonObject protocol{{"last_config", "{\n    \"config\": \"client\\ndev tun\\n\"\n}\n"},
                         {"isThirdPartyConfig", true}};
    // The description mixes two-byte UTF-8 characters with an emoji outside the basic plane, so
    // the payload's byte count differs from its character count.
    return QJsonObject{{"containers", QJsonArray{QJsonObject{{"container", "corvel-openvpn"}, {"openvpn", protocol}}}},
                       {"defaultContainer", "corvel-openvpn"},
                       {"description", QString::fromUtf8("Сервер ü 🚀")},
                       {"hostName", "vpn.example.org"},
                       {"dns1", "1.1.1.1"}};
}

QByteArray gatewayPayload()
{
    // Longer than 255 bytes so the fixed length field understates it.
    return R"({"name": "Premium", "description": "Gateway server with a long description to pass the length hint )"
           R"(of 255 bytes that the gateway form writes in place of the real length", "config_version": 2, )"
           R"("api_config": {"service_type": "corvel-premium", "service_protocol": "vless", )"
           R"("user_country_code": "DE"}, "auth_data": {"api_key": "k3y-0123456789abcdef"}})";
}

// Cuts the prefix off by length without checking that it is there, so the key has to start with
// it. The result is still compressed.
QByteArray keyBytes(const QString &key)
{
    return QByteArray::fromBase64(key.mid(corvel::kVpnKeyPrefix.size()).toLatin1(), QByteArray::Base64UrlEncoding);
}

// The key as python's zlib and base64 write it; empty with *missing set when
// python3 is not there, empty with *error set when the script failed.
QString runPythonKeyWriter(const QString &form, const QByteArray &payload, bool *missing, QString *error)
{
    const QString python = QStandardPaths::findExecutable("python3");
    *missing = python.isEmpty();
    // An absent interpreter is reported apart from a failed script, because the caller skips in
    // one case and fails in the other.
    if (*missing)
        return {};
    ky::test::TestProcess process;
    process.start(python, {sourceFilePath(QStringLiteral("tests/common/vpnkey/make_key.py")), form});
    process.write(payload);
    // Closing the channel gives the script its end of input; a script reading to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    // The limit is two minutes. The exit code means something only after a normal exit, so the
    // exit status is tested before it.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("make_key.py failed: ") + process.errorString() + u' '
            + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return QString::fromLatin1(process.readAllStandardOutput());
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data is called first to fill the rows
// for the slot of the same name.
class TestVpnKey : public QObject
{
    Q_OBJECT

private slots:
    void exportRoundTrip_data();
    void exportRoundTrip();
    void exportKeyUsesOnlyTheUrlAlphabet();
    void gatewayForm();
    void readsKeysWrittenOutsideQt_data();
    void readsKeysWrittenOutsideQt();
    void prefixIsRemovedEverywhere_data();
    void prefixIsRemovedEverywhere();
    void uncompressedPayloadIsKept();
    void oversizedInputIsRefused_data();
    void oversizedInputIsRefused();
};

void TestVpnKey::exportRoundTrip_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::newRow("empty record") << QJsonObject();
    QTest::newRow("openvpn record with non-ASCII description") << sampleRecord();
    QJsonObject big = sampleRecord();
    // A payload of more than 100000 bytes needs a third byte in the length field, since two bytes
    // end at 65535.
    big["description"] = QString(100000, QChar('x'));
    QTest::newRow("large record") << big;
}

void TestVpnKey::exportRoundTrip()
{
    QFETCH(QJsonObject, record);
    const QString key = corvel::exportVpnKey(record);
    QVERIFY(key.startsWith("vpn://"));
    const corvel::DecodedVpnKey decoded = corvel::decodeVpnKey(key);
    QVERIFY(!decoded.tooLarge);
    // The reader sees exactly the indented text the writer produced.
    QCOMPARE(decoded.payload, QJsonDocument(record).toJson(QJsonDocument::Indented));
    QCOMPARE(QJsonDocument::fromJson(decoded.payload).object(), record);
    // The length field is the payload's true length.
    const QByteArray bytes = keyBytes(key);
    // The field is big-endian: a payload of 300 bytes would start with 00 00 01 2C.
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData()), quint32(decoded.payload.size()));
}

void TestVpnKey::exportKeyUsesOnlyTheUrlAlphabet()
{
    // The pattern has no '=', so it also requires exported keys to come without padding.
    static const QRegularExpression urlAlphabet("^[A-Za-z0-9_-]*$");
    // The fixed seed gives the same 200 records on each run, so a failure can be repeated.
    QRandomGenerator generator(42);
    bool standardAlphabetWouldDiffer = false;
    for (int i = 0; i < 200; ++i) {
        QJsonObject record = sampleRecord();
        // The random digits vary the compressed bytes, and the growing tail varies the payload
        // length from record to record.
        record["description"] = QString::number(generator.generate64(), 36) + QString(i, QChar('z'));
        const QString key = corvel::exportVpnKey(record);
        const QString body = key.mid(corvel::kVpnKeyPrefix.size());
        QVERIFY2(urlAlphabet.match(body).hasMatch(), qPrintable(body));
        // Encodes the same bytes with the standard alphabet. The bytes FB FF, for example, become
        // "+/8=" there but "-_8" in the unpadded URL form.
        const QByteArray standard = keyBytes(key).toBase64();
        standardAlphabetWouldDiffer |= standard.contains('+') || standard.contains('/') || standard.contains('=');
    }
    // The sample is rich enough that the standard alphabet would have shown.
    QVERIFY(standardAlphabetWouldDiffer);
}

void TestVpnKey::gatewayForm()
{
    const QByteArray payload = gatewayPayload();
    const QString key = corvel::encodeVpnKey(payload, VpnKeyForm::Gateway);
    const QByteArray bytes = keyBytes(key);
    // The gateway form writes 255 whatever the real length is. The explicit size of 4 is needed
    // because the literal begins with zero bytes, where a plain C string would end.
    QCOMPARE(bytes.left(4), QByteArray("\x00\x00\x00\xFF", 4));
    // Base64 pads only when the byte count is no multiple of three: 300 bytes need no '=', 301
    // need two.
    QCOMPARE(key.endsWith('='), bytes.size() % 3 != 0);
    QCOMPARE(key, QString(corvel::kVpnKeyPrefix) + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding)));

    const corvel::DecodedVpnKey decoded = corvel::decodeVpnKey(key);
    // The payload is longer than the 255 in its length field, so a decoder that took the field as
    // a limit would fail here.
    QCOMPARE(decoded.payload, payload);
    // Without its padding the key reads the same.
    QString unpadded = key;
    while (unpadded.endsWith('='))
        unpadded.chop(1);
    QCOMPARE(corvel::decodeVpnKey(unpadded).payload, payload);
}

void TestVpnKey::readsKeysWrittenOutsideQt_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QByteArray>("payload");
    const QByteArray indented = QJsonDocument(sampleRecord()).toJson(QJsonDocument::Indented);
    QTest::newRow("export") << "export" << indented;
    QTest::newRow("gateway") << "gateway" << gatewayPayload();
    QTest::newRow("plain") << "plain" << indented;
}

void TestVpnKey::readsKeysWrittenOutsideQt()
{
    QFETCH(QString, form);
    QFETCH(QByteArray, payload);
    bool missing = false;
    QString error;
    const QString key = runPythonKeyWriter(form, payload, &missing, &error);
    // Has to come before the check for an empty key, since a missing interpreter leaves the key
    // empty as well, with no error text.
    if (missing)
        KY_FIXTURE_UNAVAILABLE("python3 is not installed");
    QVERIFY2(!key.isEmpty(), qPrintable(error));
    QCOMPARE(corvel::decodeVpnKey(key).payload, payload);
    // Same zlib, same level: the export form is byte-identical.
    if (form == "export")
        QCOMPARE(corvel::encodeVpnKey(payload, VpnKeyForm::Export), key);
    if (form == "gateway")
        QCOMPARE(corvel::encodeVpnKey(payload, VpnKeyForm::Gateway), key);
}

void TestVpnKey::prefixIsRemovedEverywhere_data()
{
    QTest::addColumn<QString>("text");
    const QString key = corvel::exportVpnKey(sampleRecord());
    const QString body = key.mid(corvel::kVpnKeyPrefix.size());
    QTest::newRow("once") << key;
    QTest::newRow("twice") << "vpn://" + key;
    // The letters v, p and n are Base64 digits themselves, so a prefix left in the body would
    // shift the data after it instead of being skipped.
    QTest::newRow("in the middle") << body.left(10) + "vpn://" + body.mid(10);
    QTest::newRow("missing") << body;
    // Stands for a key pasted from wrapped text: a break after 30 characters and another at the
    // end.
    QTest::newRow("line breaks") << key.left(30) + "\n" + key.mid(30) + "\r\n";
}

void TestVpnKey::prefixIsRemovedEverywhere()
{
    QFETCH(QString, text);
    QCOMPARE(QJsonDocument::fromJson(corvel::decodeVpnKey(text).payload).object(), sampleRecord());
}

void TestVpnKey::uncompressedPayloadIsKept()
{
    // Here the JSON is Base64-encoded directly, with neither length field nor compression, and has
    // to come back byte for byte.
    const QByteArray payload = QJsonDocument(sampleRecord()).toJson(QJsonDocument::Compact);
    const QString key = "vpn://" + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding));
    QCOMPARE(corvel::decodeVpnKey(key).payload, payload);
}

void TestVpnKey::oversizedInputIsRefused_data()
{
    QTest::addColumn<QString>("text");
    // 10 << 20 is 10485760 characters, so here the text itself is large.
    QTest::newRow("10 MiB paste") << "vpn://" + QString(10 << 20, QChar('A'));
    // 64 MiB of one repeated byte shrinks to a tiny fraction of that, so the text is short and the
    // size shows only in the length field or while inflating.
    const QByteArray bomb = qCompress(QByteArray(64 << 20, '{'), 9);
    QTest::newRow("zlib bomb") << "vpn://" + QString::fromLatin1(bomb.toBase64(QByteArray::Base64UrlEncoding));
}

void TestVpnKey::oversizedInputIsRefused()
{
    QFETCH(QString, text);
    const corvel::DecodedVpnKey decoded = corvel::decodeVpnKey(text);
    QVERIFY(decoded.tooLarge);
    QVERIFY(decoded.payload.isEmpty());
}

// No application object is created, so a test added here cannot count on a running event loop.
QTEST_APPLESS_MAIN(TestVpnKey)
#include "tst_vpnkey.moc"
