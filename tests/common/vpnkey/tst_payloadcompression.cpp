/*
 * Tests the size-limited reader for qCompress() data, which is a four-byte big-endian length
 * followed by a zlib stream. One table demands the same bytes as Qt's own qUncompress(), a second
 * pins the status for damaged, forged and oversized input, and the last test checks both limits to
 * the byte.
 */
#include "common/vpnkey/payloadcompression.h"

#include <QRandomGenerator>
#include <QTest>

using corvel::PayloadLimits;
using corvel::UncompressedPayload;
using Status = corvel::UncompressedPayload::Status;

// Lets QVariant carry the status, which addColumn and QFETCH depend on. It has to come before the
// first use of the type in a table.
Q_DECLARE_METATYPE(corvel::UncompressedPayload::Status)

namespace {

// Overwrites the length in front of the stream, high byte first: 0x00100000 becomes 00 10 00 00.
// The input must already hold at least four bytes.
QByteArray withLengthField(quint32 length, const QByteArray &compressed)
{
    QByteArray out = compressed;
    out[0] = char(length >> 24);
    out[1] = char(length >> 16);
    out[2] = char(length >> 8);
    out[3] = char(length);
    return out;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. Noise like this hardly shrinks, so its
    // compressed size stays close to its real size.
    QRandomGenerator generator(7);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

} // namespace

class TestPayloadCompression : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatQtReads_data();
    void readsWhatQtReads();
    void outcome_data();
    void outcome();
    void limitsAreInclusive();
};

// Every input Qt's own reader accepts gives the same bytes here.
void TestPayloadCompression::readsWhatQtReads_data()
{
    QTest::addColumn<QByteArray>("compressed");
    const QByteArray json = R"({"containers": [], "hostName": "example.org"})";
    const QByteArray large = QByteArray(200000, 'a') + randomBytes(50000);
    QTest::newRow("level 8") << qCompress(json, 8);
    QTest::newRow("level 6") << qCompress(json, 6);
    QTest::newRow("level 0") << qCompress(json, 0);
    QTest::newRow("large, mixed") << qCompress(large, 8);
    // The field claims 255 bytes for a payload of 250000, so it can only serve as a hint.
    QTest::newRow("length hint smaller than payload") << withLengthField(0xFF, qCompress(large, 6));
    QTest::newRow("length hint larger than payload") << withLengthField(0x00100000, qCompress(json, 6));
    QTest::newRow("trailing bytes after the stream") << qCompress(json, 8) + "garbage";
}

void TestPayloadCompression::readsWhatQtReads()
{
    QFETCH(QByteArray, compressed);
    const UncompressedPayload result = corvel::uncompressPayload(compressed);
    QCOMPARE(result.status, Status::Inflated);
    QCOMPARE(result.bytes, qUncompress(compressed));
}

void TestPayloadCompression::outcome_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Status>("status");

    const QByteArray json = R"({"containers": []})";
    const QByteArray valid = qCompress(json, 8);
    QTest::newRow("empty") << QByteArray() << Status::NotCompressed;
    QTest::newRow("three bytes") << QByteArray("\x00\x00\x01", 3) << Status::NotCompressed;
    QTest::newRow("length field only") << QByteArray(4, '\0') << Status::NotCompressed;
    QTest::newRow("plain JSON") << json << Status::NotCompressed;
    QTest::newRow("random bytes") << randomBytes(4096) << Status::NotCompressed;
    QTest::newRow("NUL bytes") << QByteArray(64, '\0') << Status::NotCompressed;
    // Cuts off the four checksum bytes and two bytes of the stream before them. Output produced up
    // to that point must not be handed out.
    QTest::newRow("truncated stream") << valid.left(valid.size() - 6) << Status::NotCompressed;
    // For empty input qCompress returns just four zero bytes, the same as the bare length field
    // above.
    QTest::newRow("compressed empty payload") << qCompress(QByteArray(), 8) << Status::NotCompressed;
    QTest::newRow("forged length 0x7FFFFFFF, valid stream")
        << withLengthField(0x7FFFFFFF, valid) << Status::Inflated;
    // The four zero bytes are only there for withLengthField() to overwrite, so the garbage after
    // them stays whole.
    QTest::newRow("forged length 0xFFFFFFFF, garbage")
        << withLengthField(0xFFFFFFFF, QByteArray(4, '\0') + randomBytes(100)) << Status::NotCompressed;
    // 64 MiB of zeros compress to about 64 KiB.
    QTest::newRow("zlib bomb") << qCompress(QByteArray(64 << 20, '\0'), 9) << Status::TooLarge;
    // Random data does not shrink, so the compressed form is still over 1 MiB and trips the input
    // limit.
    QTest::newRow("input over 1 MiB") << qCompress(randomBytes((1 << 20) + 1024), 8) << Status::TooLarge;
}

void TestPayloadCompression::outcome()
{
    QFETCH(QByteArray, data);
    QFETCH(Status, status);
    const UncompressedPayload result = corvel::uncompressPayload(data);
    QCOMPARE(result.status, status);
    if (status != Status::Inflated)
        QVERIFY(result.bytes.isEmpty());
}

void TestPayloadCompression::limitsAreInclusive()
{
    PayloadLimits limits;
    limits.maxOutputBytes = 1000;
    const QByteArray atLimit = randomBytes(1000);
    QCOMPARE(corvel::uncompressPayload(qCompress(atLimit), limits).bytes, atLimit);
    QCOMPARE(corvel::uncompressPayload(qCompress(randomBytes(1001)), limits).status, Status::TooLarge);

    const QByteArray compressed = qCompress(atLimit);
    // The size includes the four length bytes, so the input limit counts them too.
    limits.maxInputBytes = compressed.size();
    QCOMPARE(corvel::uncompressPayload(compressed, limits).status, Status::Inflated);
    limits.maxInputBytes = compressed.size() - 1;
    QCOMPARE(corvel::uncompressPayload(compressed, limits).status, Status::TooLarge);
}

QTEST_APPLESS_MAIN(TestPayloadCompression)
#include "tst_payloadcompression.moc"
