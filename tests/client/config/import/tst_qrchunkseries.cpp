/*
 * Tests the collector that joins QR frames back into one byte string. Each test turns bytes into
 * base64 frame texts, feeds them to a fresh QrChunkSeries and checks the result of addPayload
 * along with the counters and data(). The rule under test is that data() stays empty until the
 * last frame is in, whatever the order of arrival. Payloads that are no frame, or belong to
 * another series, must leave the collected state as it was.
 */
#include "client/config/import/qrchunkseries.h"

#include "qrframes.h"

#include <QRandomGenerator>
#include <QTest>

using corvel::QrChunkSeries;
using AddResult = corvel::QrChunkSeries::AddResult;

namespace {

// The fixed seed makes calls of equal size return equal bytes, so tests can call this again for
// the expected value. A shorter result is a prefix of a longer one.
QByteArray sampleData(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(3);
    for (char &c : data)
        c = char(generator.bounded(256));
    return data;
}

} // namespace

class TestQrChunkSeries : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, then the slot without the suffix once per row, so
    // the two names must stay paired.
    void assemblesInAnyOrder_data();
    void assemblesInAnyOrder();
    void notAChunk_data();
    void notAChunk();
    void truncatedSeriesGivesNothing();
    void framesOfAnotherSeriesAreRefused();
    void resetStartsOver();
};

void TestQrChunkSeries::assemblesInAnyOrder_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("one byte") << 1 << false;
    QTest::newRow("850 bytes, one frame") << 850 << false;
    QTest::newRow("851 bytes, two frames") << 851 << false;
    QTest::newRow("851 bytes, reversed") << 851 << true;
    // 8000 bytes at 850 a frame make nine full frames and a last one of 350 bytes.
    QTest::newRow("10 frames, reversed") << 8000 << true;
}

void TestQrChunkSeries::assemblesInAnyOrder()
{
    QFETCH(int, size);
    QFETCH(bool, reversed);
    const QByteArray data = sampleData(size);
    QList<QByteArray> texts = qrSeriesTexts(data);
    if (reversed)
        std::reverse(texts.begin(), texts.end());

    QrChunkSeries series;
    for (int i = 0; i < texts.size(); ++i) {
        QVERIFY(!series.isComplete());
        QCOMPARE(series.data(), QByteArray());
        QCOMPARE(series.addPayload(texts.at(i)), AddResult::Added);
        // A repeated frame must not count twice: receivedCount() below is i + 1 after two calls.
        QCOMPARE(series.addPayload(texts.at(i)), AddResult::AlreadyHave);
        QCOMPARE(series.receivedCount(), i + 1);
    }
    QCOMPARE(series.expectedCount(), int(texts.size()));
    QVERIFY(series.isComplete());
    QCOMPARE(series.data(), data);
}

void TestQrChunkSeries::notAChunk_data()
{
    QTest::addColumn<QByteArray>("payload");
    const QByteArray chunk = sampleData(100);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a key") << QByteArray("vpn://AAAA");
    QTest::newRow("JSON") << QByteArray(R"({"containers": []})");
    QTest::newRow("wrong magic") << qrFrameText(1985, 1, 0, chunk);
    QTest::newRow("count 0") << qrFrameText(1984, 0, 0, chunk);
    QTest::newRow("negative count") << qrFrameText(1984, -2, 0, chunk);
    QTest::newRow("index past count") << qrFrameText(1984, 2, 2, chunk);
    QTest::newRow("negative index") << qrFrameText(1984, 2, -1, chunk);
    QTest::newRow("empty chunk") << qrFrameText(1984, 1, 0, QByteArray());
    QTest::newRow("chunk over 850 bytes") << qrFrameText(1984, 1, 0, sampleData(851));
    // Only the last chunk may be shorter than 850 bytes; here index 0 of 2 carries 100.
    QTest::newRow("short chunk before the last") << qrFrameText(1984, 2, 0, chunk);
    QTest::newRow("trailing bytes") << qrFrameText(1984, 1, 0, chunk) + "AAAA";
    QByteArray truncated = qrFrameText(1984, 1, 0, chunk);
    // Eight base64 characters carry six bytes, so the frame announces more chunk bytes than it
    // still has.
    truncated.chop(8);
    QTest::newRow("truncated frame") << truncated;
    QByteArray forged;
    QDataStream stream(&forged, QIODevice::WriteOnly);
    // The length field announces 2147483647 bytes and none follow, so the length has to be checked
    // against the bytes really there.
    stream << qint16(1984) << qint8(1) << qint8(0) << quint32(0x7FFFFFFF);
    QTest::newRow("forged chunk length") << forged.toBase64(QByteArray::Base64UrlEncoding);
    QTest::newRow("huge text") << QByteArray(10 << 20, 'A');
}

void TestQrChunkSeries::notAChunk()
{
    QFETCH(QByteArray, payload);
    QVERIFY(!QrChunkSeries::parseChunk(payload));
    QrChunkSeries series;
    QCOMPARE(series.addPayload(payload), AddResult::NotAChunk);
    QVERIFY(series.isEmpty());
}

void TestQrChunkSeries::truncatedSeriesGivesNothing()
{
    const QList<QByteArray> texts = qrSeriesTexts(sampleData(3000));
    QrChunkSeries series;
    for (int i = 0; i < texts.size() - 1; ++i)
        series.addPayload(texts.at(i));
    QVERIFY(!series.isComplete());
    QCOMPARE(series.receivedCount(), int(texts.size()) - 1);
    QCOMPARE(series.data(), QByteArray());
}

void TestQrChunkSeries::framesOfAnotherSeriesAreRefused()
{
    // 1000 bytes give two frames. otherCount differs in its frame count, four, while otherBytes
    // has the same count but other bytes under index 0.
    const QList<QByteArray> first = qrSeriesTexts(sampleData(1000));
    const QList<QByteArray> otherCount = qrSeriesTexts(sampleData(3000));
    const QList<QByteArray> otherBytes = qrSeriesTexts(QByteArray(1000, 'x'));
    QrChunkSeries series;
    QCOMPARE(series.addPayload(first.at(0)), AddResult::Added);
    QCOMPARE(series.addPayload(otherCount.at(1)), AddResult::Mismatch);
    QCOMPARE(series.addPayload(otherBytes.at(0)), AddResult::Mismatch);
    // The refused frames must not have changed the series: its own second frame still completes
    // it.
    QCOMPARE(series.addPayload(first.at(1)), AddResult::Added);
    QCOMPARE(series.data(), sampleData(1000));
}

void TestQrChunkSeries::resetStartsOver()
{
    QrChunkSeries series;
    series.addPayload(qrSeriesTexts(sampleData(1000)).at(0));
    series.reset();
    QVERIFY(series.isEmpty());
    const QList<QByteArray> other = qrSeriesTexts(sampleData(3000));
    // The new series has four frames where the old one had two, so a count left over from before
    // reset() would make these a Mismatch.
    for (const QByteArray &text : other)
        QCOMPARE(series.addPayload(text), AddResult::Added);
    QCOMPARE(series.data(), sampleData(3000));
}

QTEST_APPLESS_MAIN(TestQrChunkSeries)
#include "tst_qrchunkseries.moc"
