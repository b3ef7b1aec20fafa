/*
 * Checks how a payload is cut into 850-byte chunks, framed and drawn as a series of QR images. The
 * layout test reads each frame's header bytes directly and then through readQrFrame, the limit
 * test pins the longest series, and the round trip decodes the images and joins the chunks again.
 * Every test makes its own payload, so the tests share no state and need no order.
 */
#include <QtEndian>
#include <QTest>

#include <algorithm>

#include "client/config/qr/qrseries.h"
#include "qrtestsupport.h"

using namespace corvel;

using test::QrFrame;
using test::readQrFrame;

class TestQrSeries : public QObject
{
    Q_OBJECT

private slots:
    void frameLayout_data();
    void frameLayout();
    void emptyDataGivesNoImages();
    void chunkCountLimit_data();
    void chunkCountLimit();
    void scannedSeriesReassemblesPayload_data();
    void scannedSeriesReassemblesPayload();
    void seriesOfTwentyKibKey();
};

void TestQrSeries::frameLayout_data()
{
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("lastChunkSize");

    QTest::newRow("1 byte") << 1 << 1 << 1;
    QTest::newRow("one full chunk") << 850 << 1 << 850;
    QTest::newRow("one byte into a second chunk") << 851 << 2 << 1;
    // An exact multiple must not add an empty third frame: 1700 / 850 = 2, while 851 above needs a
    // second frame for its single last byte.
    QTest::newRow("two full chunks") << 1700 << 2 << 850;
    QTest::newRow("127 chunks") << 127 * 850 << 127 << 850;
}

void TestQrSeries::frameLayout()
{
    QFETCH(int, dataSize);
    QFETCH(int, frames);
    QFETCH(int, lastChunkSize);

    const QByteArray data = test::randomBytes(dataSize);
    for (int index = 0; index < frames; ++index) {
        // The second argument is the byte offset of the chunk and not its number, so frame 2
        // starts at 1700.
        const QByteArray bytes = qrSeriesFrame(data, qsizetype(index) * 850);
        const int chunkSize = index + 1 == frames ? lastChunkSize : 850;

        // magic 0x07C0, count, index, then the chunk's big-endian length
        const QByteArray header = QByteArray::fromHex("07c0") + char(frames) + char(index);
        QCOMPARE(bytes.left(4).toHex(), header.toHex());
        // The length follows magic (2 bytes), count and index, so it sits at offset 4 and the
        // chunk at offset 8. For 851 bytes the second frame is 8 + 1 = 9 bytes long.
        QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + 4), quint32(chunkSize));
        QCOMPARE(bytes.size(), 8 + chunkSize);

        QrFrame frame;
        QVERIFY(readQrFrame(bytes, &frame));
        QCOMPARE(frame.chunk, data.mid(qsizetype(index) * 850, chunkSize));
    }
    QCOMPARE(encodeQrSeries(data).size(), frames);
}

void TestQrSeries::emptyDataGivesNoImages()
{
    // Starts as an error, so the check below proves that encodeQrSeries writes NoError and does
    // not just leave the argument alone.
    ErrorCode error = ErrorCode::UnknownError;
    QVERIFY(encodeQrSeries(QByteArray(), &error).isEmpty());
    QCOMPARE(error, ErrorCode::NoError);
}

void TestQrSeries::chunkCountLimit_data()
{
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<ErrorCode>("expectedError");
    QTest::addColumn<int>("images");

    // 127 * 850 = 107950 bytes is the largest payload. One byte more needs 128 chunks, which a
    // signed 8-bit count would hold as -128, so the call must fail and give no images at all.
    QTest::newRow("127 chunks fit the signed count") << 127 * 850 << ErrorCode::NoError << 127;
    QTest::newRow("a 128th chunk would wrap the count") << 127 * 850 + 1 << ErrorCode::InternalError << 0;
}

void TestQrSeries::chunkCountLimit()
{
    QFETCH(int, dataSize);
    QFETCH(ErrorCode, expectedError);
    QFETCH(int, images);

    ErrorCode error = ErrorCode::UnknownError;
    QCOMPARE(encodeQrSeries(test::randomBytes(dataSize), &error).size(), images);
    QCOMPARE(error, expectedError);
}

void TestQrSeries::scannedSeriesReassemblesPayload_data()
{
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("short text") << QByteArray("vpn://short");
    QTest::newRow("binary, one byte into a second chunk") << test::randomBytes(851);
    QTest::newRow("binary, four chunks") << test::randomBytes(3000);
}

void TestQrSeries::scannedSeriesReassemblesPayload()
{
    QFETCH(QByteArray, payload);

    const QStringList images = encodeQrSeries(payload);
    QString error;
    const QStringList texts = test::decodeQrDataUris(images, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(texts.size(), images.size());

    // Scanned in reverse, as a device may pick them up in any order.
    QList<QrFrame> frames;
    for (auto text = texts.crbegin(); text != texts.crend(); ++text) {
        // The text must be url-safe base64 without padding; fromBase64 accepts the missing padding
        // when it decodes.
        QVERIFY2(!text->contains('+') && !text->contains('/') && !text->contains('='), qPrintable(*text));
        QrFrame frame;
        QVERIFY(readQrFrame(QByteArray::fromBase64(text->toLatin1(), QByteArray::Base64UrlEncoding), &frame));
        QCOMPARE(frame.magic, qint16(0x07C0));
        QCOMPARE(int(frame.count), images.size());
        frames << frame;
    }
    std::sort(frames.begin(), frames.end(), [](const QrFrame &a, const QrFrame &b) { return a.index < b.index; });
    QByteArray reassembled;
    for (int i = 0; i < frames.size(); ++i) {
        // After sorting, index and position must agree, which rules out both a repeated and a
        // missing frame before the chunks are joined.
        QCOMPARE(int(frames.at(i).index), i);
        reassembled += frames.at(i).chunk;
    }
    QCOMPARE(reassembled, payload);
}

void TestQrSeries::seriesOfTwentyKibKey()
{
    // A compressed key does not compress further: random bytes stand for it.
    const QByteArray key = test::randomBytes(20 * 1024);
    QStringList images;
    // The body may run many times; images keeps the result of the last run for the check below.
    QBENCHMARK {
        images = encodeQrSeries(key);
    }
    // 20480 / 850 is a little over 24, so the rest goes into a 25th image.
    QCOMPARE(images.size(), 25);
}

QTEST_MAIN(TestQrSeries)
#include "tst_qrseries.moc"
