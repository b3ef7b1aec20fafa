#include <QSignalSpy>
#include <QTest>

#include "client/connection/xrayprotocol/tun2sockscountreader.h"
#include "client/connection/xrayprotocol/tunnelliveness.h"

using namespace corvel;

Q_DECLARE_METATYPE(CarriedBytes)

namespace {

QByteArray countLine(quint64 sent, quint64 received)
{
    return QStringLiteral("time=\"2026-01-01T00:00:00Z\" level=info msg=\"[COUNT] sent=%1 received=%2\"\n")
        .arg(sent)
        .arg(received)
        .toLatin1();
}

} // namespace

// The judgement of a server by what comes back through the tunnel, the
// reading of tun2socks's totals, and the watch that ties them to a ticker.
class TestTunnelLiveness : public QObject
{
    Q_OBJECT

private slots:
    // Each row: the totals at the end of each interval (sent, received,
    // connections awaiting their first answer), the first of them the
    // watch's start; and the whole intervals since the first unanswered send
    // after each (-1: the server judged gone there; the limit is 3).
    void judge_data()
    {
        QTest::addColumn<QList<CarriedBytes>>("totals");
        QTest::addColumn<QList<int>>("silent");
        QTest::newRow("answers come back") << QList<CarriedBytes> { { 0, 0 }, { 10, 5 }, { 20, 9 }, { 30, 90 } }
                                           << QList<int> { 0, 0, 0, 0 };
        QTest::newRow("an idle tunnel is never judged") << QList<CarriedBytes> { { 5, 5 }, { 5, 5 }, { 5, 5 }, { 5, 5 }, { 5, 5 } }
                                                        << QList<int> { 0, 0, 0, 0, 0 };
        QTest::newRow("sending without answers in every interval")
            << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 7, 5 }, { 8, 5 }, { 9, 5 } } << QList<int> { 0, 0, 1, 2, -1 };
        // The lab's traffic check while the server is gone: a request that
        // waits for its answer, open, nothing else sent.
        QTest::newRow("a new connection left unanswered")
            << QList<CarriedBytes> { { 5, 5, 0 }, { 6, 5, 1 }, { 6, 5, 1 }, { 6, 5, 1 }, { 6, 5, 1 } }
            << QList<int> { 0, 0, 1, 2, -1 };
        QTest::newRow("a connection that waits, then an answer")
            << QList<CarriedBytes> { { 5, 5, 0 }, { 6, 5, 1 }, { 6, 5, 1 }, { 6, 9, 0 }, { 6, 9, 0 } }
            << QList<int> { 0, 0, 1, 0, 0 };
        // Short requests that give up at once, far apart: the silence is
        // timed from the first, and the next one, unanswered for a whole
        // interval, shows that the sends went on.
        QTest::newRow("sparse short requests")
            << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 7, 5 }, { 7, 5 } }
            << QList<int> { 0, 0, 1, 2, 3, 4, -1 };
        // A TLS close_notify before a close, a datagram nobody answers: one
        // send without an answer, nothing after it, judges nothing however long.
        QTest::newRow("one send that rightly gets no answer")
            << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 } }
            << QList<int> { 0, 0, 1, 2, 3, 4, 5 };
        // A new request long after such a send is not judged before it had
        // a whole interval for its answer, which comes.
        QTest::newRow("a request after a lone unanswered send")
            << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 9, 5, 1 }, { 9, 8 }, { 9, 8 } }
            << QList<int> { 0, 0, 1, 2, 3, 4, 0, 0 };
        QTest::newRow("a slow answer to a lone request on an old connection")
            << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 9 } }
            << QList<int> { 0, 0, 1, 2, 3, 0 };
        QTest::newRow("an answer clears the silence") << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 7, 5 }, { 8, 6 }, { 9, 6 }, { 10, 6 } }
                                                      << QList<int> { 0, 0, 1, 0, 0, 1 };
        QTest::newRow("an answer without sending clears it too") << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 7, 5 }, { 7, 6 } }
                                                                 << QList<int> { 0, 0, 1, 0 };
        QTest::newRow("totals that go back start afresh")
            << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 7, 5 }, { 8, 5 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }
            << QList<int> { 0, 0, 1, 2, 0, 0, 1 };
    }
    void readsCounts_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<qint64>>("sentSeen"); // -1: nothing completed by that chunk
        const QByteArray line = countLine(42, 7);
        QTest::newRow("one line") << QList<QByteArray> { line } << QList<qint64> { 42 };
        QTest::newRow("torn") << QList<QByteArray> { line.left(30), line.mid(30) } << QList<qint64> { -1, 42 };
        QTest::newRow("the latest of several") << QList<QByteArray> { countLine(1, 1) + countLine(2, 1) + "x" }
                                               << QList<qint64> { 2 };
        QTest::newRow("other lines") << QList<QByteArray> { "time=\"t\" level=info msg=\"[STACK] starting\"\n", line }
                                     << QList<qint64> { -1, 42 };
        QTest::newRow("a number cut by the chunk is not read")
            << QList<QByteArray> { "msg=\"[COUNT] sent=12", "34 received=5\"\n" } << QList<qint64> { -1, 1234 };
        QTest::newRow("with the awaiting connections")
            << QList<QByteArray> { "msg=\"[COUNT] sent=12 received=5 awaiting=2\"\n" } << QList<qint64> { 12 };
        QTest::newRow("too long an awaiting count")
            << QList<QByteArray> { "msg=\"[COUNT] sent=12 received=5 awaiting=123456789012345678901\"\n" }
            << QList<qint64> { -1 };
        QTest::newRow("no closing quote") << QList<QByteArray> { "msg=\"[COUNT] sent=12 received=5\n" } << QList<qint64> { -1 };
        QTest::newRow("too long a number") << QList<QByteArray> { "msg=\"[COUNT] sent=123456789012345678901 received=5\"\n" }
                                           << QList<qint64> { -1 };
        QTest::newRow("a line past the bound, then a good one")
            << QList<QByteArray> { QByteArray(Tun2SocksCountReader::kMaxLineBytes, 'a'), countLine(9, 9), line }
            << QList<qint64> { -1, -1, 42 };
    }
    void readsCounts()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<qint64>, sentSeen);
        Tun2SocksCountReader reader;
        QList<qint64> seen;
        for (const QByteArray &chunk : chunks) {
            const std::optional<CarriedBytes> totals = reader.feed(chunk);
            seen << (totals ? qint64(totals->sent) : -1);
        }
        QCOMPARE(seen, sentSeen);
    }

    // The watch judges on its ticker's ticks only, with the totals it was
    // given last, and stops once the server is lost.
    void watchFollowsItsTicker()
    {
        auto ticker = std::make_shared<LivenessTicker>();
        TunnelLivenessWatch watch;
        watch.setOptions({ 4000, 2, ticker });
        QSignalSpy judged(&watch, &TunnelLivenessWatch::judged);
        QSignalSpy lost(&watch, &TunnelLivenessWatch::serverLost);
        watch.noteCarried({ 10, 10 });
        watch.start();
        QVERIFY(watch.isWatching());
        emit ticker->tick();
        watch.noteCarried({ 20, 10 });
        emit ticker->tick();
        QCOMPARE(lost.size(), 0);
        watch.noteCarried({ 30, 10 });
        emit ticker->tick();
        QCOMPARE(lost.size(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the server is gone"));
        emit ticker->tick();
        QCOMPARE(lost.size(), 1);
        QVERIFY(!watch.isWatching());
        emit ticker->tick();
        QCOMPARE(judged.size(), 4);
        QCOMPARE(judged.at(2).at(0).toInt(), 1);

        // A stopped watch hears no tick.
        watch.start();
        watch.stop();
        emit ticker->tick();
        QCOMPARE(judged.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestTunnelLiveness)
#include "tst_tunnelliveness.moc"
