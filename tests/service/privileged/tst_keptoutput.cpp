/*
 * Checks a bounded buffer that takes byte pieces through append() and hands back the newest part
 * through take(). Each table row feeds its pieces into a 16-byte buffer, watches the size after
 * every append, then compares the kept bytes and the drop mark. A second test pours 400 pieces
 * into a 1000-byte buffer and compares the result with the tail of the whole stream.
 * droppedSinceTake() has to be read before take(), which clears it.
 */
#include <QTest>

#include "service/privileged/keptoutput.h"

using corvel::KeptOutput;

// What the service keeps of a child's output stream: the newest whole lines
// within the bound, whatever the child writes and in whatever pieces.
class TestKeptOutput : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheNewestLines_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<bool>("dropped");

        // The bound is 16 bytes.
        QTest::newRow("within the bound") << QByteArrayList { "one\n", "two\n" } << QByteArray("one\ntwo\n") << false;
        QTest::newRow("exactly the bound") << QByteArrayList { "0123456\n", "abcdefg\n" }
                                           << QByteArray("0123456\nabcdefg\n") << false;
        QTest::newRow("one byte over: the oldest line goes whole")
            << QByteArrayList { "0123456\n", "abcdefg\n", "x" } << QByteArray("abcdefg\nx") << true;
        QTest::newRow("over where a line starts") << QByteArrayList { "01234\n", "abcdefghijklmno\n" }
                                                  << QByteArray("abcdefghijklmno\n") << true;
        // 22 bytes arrive for 16 places, so 6 have to go. Byte 6 lies inside "456", and the cut
        // moves on to the next line start, leaving 13 bytes.
        QTest::newRow("over inside a line") << QByteArrayList { "0123\n", "456\n", "abcdefghijkl\n" }
                                            << QByteArray("abcdefghijkl\n") << true;
        QTest::newRow("a read larger than the bound") << QByteArrayList { "old\n", "aaaa\nbbbb\ncccc\ndddd\neeee\n" }
                                                      << QByteArray("cccc\ndddd\neeee\n") << true;
        // 36 bytes without a line feed offer no line start to cut at, so the last 16 stay: k to z.
        QTest::newRow("one line longer than the bound keeps its end")
            << QByteArrayList { "start\n", "0123456789abcdefghijklmnopqrstuvwxyz" }
            << QByteArray("klmnopqrstuvwxyz") << true;
        // The last 16 bytes hold one line feed, at their very end. Cutting after it would leave
        // nothing, so the line's tail stays.
        QTest::newRow("a long line that ends keeps its end")
            << QByteArrayList { "0123456789abcdefghijklmnopqrstuvwxyz\n" } << QByteArray("lmnopqrstuvwxyz\n") << true;
        QTest::newRow("many small pieces") << QByteArrayList { "a\n", "b\n", "c\n", "d\n", "e\n", "f\n", "g\n", "h\n", "i\n" }
                                           << QByteArray("b\nc\nd\ne\nf\ng\nh\ni\n") << true;
    }

    void keepsTheNewestLines()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArray, kept);
        QFETCH(bool, dropped);
        KeptOutput output(16);
        bool anyDropped = false;
        for (const QByteArray &piece : pieces) {
            // append() stands first so that the short circuit cannot skip it once a drop was seen.
            anyDropped = output.append(piece) || anyDropped;
            QVERIFY(output.size() <= 16);
        }
        QCOMPARE(anyDropped, dropped);
        QCOMPARE(output.droppedSinceTake(), dropped);
        QCOMPARE(output.take(), kept);
        QVERIFY(output.isEmpty());
        QVERIFY(!output.droppedSinceTake());
    }

    // A flood in pieces of every size never holds more than the bound, and
    // what it holds is the flood's end.
    void floodStaysWithinTheBound()
    {
        KeptOutput output(1000);
        QByteArray all;
        for (int piece = 1; piece <= 400; ++piece) {
            QByteArray bytes;
            for (int line = 0; line < piece % 13; ++line)
                bytes += "line " + QByteArray::number(piece) + '.' + QByteArray::number(line) + '\n';
            // Up to six bytes without a line feed end a piece, and the next piece's first line
            // continues them.
            bytes += QByteArray(piece % 7, 'p');
            all += bytes;
            output.append(bytes);
            QVERIFY(output.size() <= 1000);
        }
        const QByteArray kept = output.take();
        QVERIFY(all.endsWith(kept));
        QVERIFY(kept.size() > 900);
        // It starts where a line of the flood starts.
        QCOMPARE(all.at(all.size() - kept.size() - 1), '\n');
    }
};

QTEST_GUILESS_MAIN(TestKeptOutput)
#include "tst_keptoutput.moc"
