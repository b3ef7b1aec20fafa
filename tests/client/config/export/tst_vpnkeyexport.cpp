/*
 * Builds JSON records, passes them to exportedVpnKey and checks the error code, the key text and
 * the QR images that come back. Keys are decoded again and compared with the record, and a scanned
 * series must give the same bytes as the key. Two limits are covered as well: a record too large
 * for a QR series, and one nested too deep to export.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QRandomGenerator>

#include "client/config/export/vpnkeyexport.h"
#include "qrtestsupport.h"

using namespace corvel;

namespace {

QJsonObject record(const QString &description)
{
    // The description goes in unescaped, so it must hold no quotes or backslashes; otherwise
    // parsing fails and the result is an empty object.
    return QJsonDocument::fromJson(QStringLiteral(R"({"description":"%1","hostName":"203.0.113.7",)"
                                                  R"("containers":[{"container":"corvel-sftp","sftp":{"port":"2222"}}],)"
                                                  R"("defaultContainer":"corvel-sftp","dns1":"1.1.1.1","dns2":"1.0.0.1"})")
                                       .arg(description)
                                       .toUtf8())
        .object();
}

// Text that zlib cannot shrink much, so the key needs several QR images.
QString incompressibleText(int length)
{
    // The fixed seed gives the same text on each run, so the image count expected below stays
    // stable.
    QRandomGenerator generator(42);
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'a' + generator.bounded(26));
    return text;
}

} // namespace

class TestVpnKeyExport : public QObject
{
    Q_OBJECT

private slots:
    void keyAndSeriesCarryTheRecord_data();
    void keyAndSeriesCarryTheRecord();
    void recordTooLargeForASeriesKeepsItsKey();
    void recordBeyondImportBoundsGivesNoKey_data();
    void recordBeyondImportBoundsGivesNoKey();
};

void TestVpnKeyExport::keyAndSeriesCarryTheRecord_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<int>("images");

    QTest::newRow("small record") << record(QStringLiteral("Home")) << 1;
    QTest::newRow("record of several images") << record(incompressibleText(4000)) << 4;
}

void TestVpnKeyExport::keyAndSeriesCarryTheRecord()
{
    QFETCH(QJsonObject, record);
    QFETCH(int, images);

    const ExportedConfig exported = exportedVpnKey(record);
    QCOMPARE(exported.errorCode, ErrorCode::NoError);
    QVERIFY(exported.config.startsWith(QLatin1String("vpn://")));
    const QString body = exported.config.mid(6);
    // Checked before decoding, because fromBase64 skips characters outside its alphabet by default
    // and would not report them.
    QVERIFY(!body.contains('+') && !body.contains('/') && !body.contains('='));

    // The key, read as every reader of keys reads it: URL-safe Base64 of
    // qCompress at level 8 of the indented record.
    const QByteArray compressed = QByteArray::fromBase64(body.toLatin1(), QByteArray::Base64UrlEncoding);
    const QByteArray indented = QJsonDocument(record).toJson(QJsonDocument::Indented);
    // Comparing compressed bytes, not just the unpacked JSON, also pins the compression level and
    // the length prefix qCompress writes.
    QCOMPARE(compressed, qCompress(indented, 8));

    // The QR series carries the compressed bytes, not the key text.
    QCOMPARE(exported.qrCodes.size(), images);
    QString error;
    const QByteArray scanned = test::scanQrSeries(exported.qrCodes, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(scanned, compressed);
}

void TestVpnKeyExport::recordTooLargeForASeriesKeepsItsKey()
{
    const QJsonObject huge = record(incompressibleText(200000));
    const ExportedConfig exported = exportedVpnKey(huge);
    // No codes is a failure the caller shows, not a key without codes.
    QCOMPARE(exported.errorCode, ErrorCode::InternalError);
    QVERIFY(exported.qrCodes.isEmpty());
    // The key is filled in despite the error, and must still unpack to the whole record.
    QCOMPARE(qUncompress(QByteArray::fromBase64(exported.config.mid(6).toLatin1(), QByteArray::Base64UrlEncoding)),
             QJsonDocument(huge).toJson(QJsonDocument::Indented));
}

void TestVpnKeyExport::recordBeyondImportBoundsGivesNoKey_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<bool>("exported");

    // Returns a record whose dns1 holds depth arrays inside one another. With depth 3, the loop
    // wraps the first empty array twice, giving three.
    const auto nested = [](int depth) {
        QJsonArray array;
        for (int level = 1; level < depth; ++level) {
            QJsonArray outer;
            outer.append(array);
            array = outer;
        }
        QJsonObject result = record(QStringLiteral("Home"));
        result.insert(QStringLiteral("dns1"), array);
        return result;
    };
    // The record itself is the first level.
    QTest::newRow("nested 64 deep") << nested(63) << true;
    // 64 arrays plus the record's own object make 65 levels, one past the deepest accepted.
    QTest::newRow("nested 65 deep") << nested(64) << false;
    QTest::newRow("nested 2,000 deep") << nested(2000) << false;
}

// A key holds the indented record; one the import would refuse is not written.
void TestVpnKeyExport::recordBeyondImportBoundsGivesNoKey()
{
    QFETCH(QJsonObject, record);
    QFETCH(bool, exported);

    const ExportedConfig result = exportedVpnKey(record);
    QCOMPARE(result.errorCode, exported ? ErrorCode::NoError : ErrorCode::InternalError);
    // A refused record leaves both key and codes empty, unlike one that is merely too large for a
    // series, which keeps its key.
    QCOMPARE(result.config.isEmpty(), !exported);
    QCOMPARE(result.qrCodes.isEmpty(), !exported);
}

QTEST_MAIN(TestVpnKeyExport)
#include "tst_vpnkeyexport.moc"
