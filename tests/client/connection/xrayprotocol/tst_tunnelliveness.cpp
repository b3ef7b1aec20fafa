#include <QSignalSpy>
#include <QTest>

#include "client/connection/xrayprotocol/tun2sockscountreader.h"
#include "client/connection/xrayprotocol/tunnelliveness.h"

using namespace corvel;

Q_DECLARE_METATYPE(CarriedBytes)
Q_DECLARE_METATYPE(LivenessRules)

namespace {

// The totals of `intervals` intervals, the first the watch's start.
QList<CarriedBytes> traffic(int intervals, const std::function<CarriedBytes(int)> &atInterval)
{
    QList<CarriedBytes> totals;
    for (int interval = 0; interval < intervals; ++interval)
        totals << atInterval(interval);
    return totals;
}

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
    // Each row: the judge's rules, the totals at the end of each interval
    // (the first of them the watch's start) and whether the far side is
    // there to answer a question, which it then does within the next
    // interval; the interval in which the server is judged gone (-1: never)
    // and the questions asked until then. The short rows run on short
    // rules; the rows of whole minutes on the product's, one interval a
    // second.
    void judge_data()
    {
        QTest::addColumn<LivenessRules>("rules");
        QTest::addColumn<QList<CarriedBytes>>("totals");
        QTest::addColumn<bool>("farSideAnswers");
        QTest::addColumn<int>("lostAt");
        QTest::addColumn<int>("questions");
        const LivenessRules brief { 2, 4, 1, 3 };
        const LivenessRules product = TunnelLivenessWatch::Options().rules();
        QTest::newRow("answers come back") << brief << QList<CarriedBytes> { { 0, 0 }, { 10, 5 }, { 20, 9 }, { 30, 90 } }
                                           << true << -1 << 0;
        QTest::newRow("an idle tunnel is never judged")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 5, 5 }, { 5, 5 }, { 5, 5 }, { 5, 5 }, { 5, 5 } } << true << -1 << 1;
        QTest::newRow("sending without answers in every interval")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 7, 5 }, { 8, 5 }, { 9, 5 }, { 10, 5 }, { 11, 5 } } << false
            << 6 << 3;
        // A request that waits for its answer, open, nothing else sent.
        QTest::newRow("a new connection left unanswered")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 } } << false
            << 6 << 3;
        QTest::newRow("a connection that waits, then an answer")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 9 }, { 6, 9 } } << true << -1 << 0;
        QTest::newRow("sparse short requests")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 7, 5 }, { 7, 5 } } << false
            << 6 << 3;
        // A TLS close_notify before a close, a datagram nobody answers: the
        // far side is asked, answers, and that settles it.
        QTest::newRow("one send that rightly gets no answer")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 } } << true
            << -1 << 1;
        QTest::newRow("a request after a lone unanswered send")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 9, 5 }, { 9, 8 }, { 9, 8 } }
            << true << -1 << 1;
        QTest::newRow("a slow answer to a lone request on an old connection")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 5 }, { 6, 9 } } << true << -1 << 1;
        QTest::newRow("an answer clears the silence")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 7, 5 }, { 8, 6 }, { 9, 6 }, { 10, 6 } } << false << -1 << 0;
        QTest::newRow("an answer without sending clears it too")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 7, 5 }, { 7, 6 } } << false << -1 << 0;
        // A new tun2socks: what the old one left unanswered is not held
        // against the new one.
        QTest::newRow("totals that go back start afresh")
            << brief << QList<CarriedBytes> { { 5, 5 }, { 6, 5 }, { 7, 5 }, { 8, 5 }, { 1, 0 }, { 2, 0 }, { 3, 0 } } << false
            << -1 << 1;

        // One-way traffic to a server that is there: only questions, each
        // answered, never a loss.
        QTest::newRow("a 60 s upload answered at its end")
            << product << traffic(62, [](int i) { return CarriedBytes { quint64(qMin(i, 60)) * 65536, i > 60 ? 200u : 0u }; })
            << true << -1 << 12;
        QTest::newRow("60 s of one-way UDP")
            << product << traffic(61, [](int i) { return CarriedBytes { quint64(i) * 1200, 0 }; }) << true << -1 << 12;
        QTest::newRow("a TCP connection to an address that never answers, held 5 minutes")
            << product << traffic(301, [](int i) { return CarriedBytes { i > 0 ? 300u : 0u, 0 }; }) << true << -1 << 3;
        QTest::newRow("10 minutes idle, then a request")
            << product << traffic(603, [](int i) { return CarriedBytes { i > 600 ? 300u : 0u, i > 601 ? 900u : 0u }; })
            << true << -1 << 4;
        QTest::newRow("cached names asked every 5 s of a server that is there")
            << product << traffic(60, [](int i) { return CarriedBytes { quint64((i + 4) / 5) * 40, 0 }; }) << true << -1 << 12;
        // A server gone from the start: the core answers the cached names
        // itself, which tun2socks does not count as received. Gone just
        // after a look-up, the next comes 5 s later: 24 s at most.
        QTest::newRow("cached names asked every 5 s of a server that is gone")
            << product << traffic(60, [](int i) { return CarriedBytes { quint64((i + 4) / 5) * 40, 0 }; }) << false << 19 << 5;
        QTest::newRow("steady traffic to a server that is gone")
            << product << traffic(60, [](int i) { return CarriedBytes { quint64(i) * 500, 0 }; }) << false << 19 << 5;
        // Asked after two minutes without traffic: 135 s at most.
        QTest::newRow("an idle tunnel whose server is gone")
            << product << traffic(200, [](int) { return CarriedBytes { 700, 900 }; }) << false << 135 << 5;
    }
    void judge()
    {
        QFETCH(LivenessRules, rules);
        QFETCH(QList<CarriedBytes>, totals);
        QFETCH(bool, farSideAnswers);
        QFETCH(int, lostAt);
        QFETCH(int, questions);
        TunnelLivenessJudge judge(rules);
        int asked = 0;
        int lost = -1;
        bool waitingQuestion = false;
        for (int interval = 0; interval < totals.size() && lost < 0; ++interval) {
            const bool answered = farSideAnswers && waitingQuestion;
            waitingQuestion = waitingQuestion && !answered;
            const TunnelLivenessJudge::Verdict verdict = judge.judge(totals.at(interval), answered);
            if (verdict == TunnelLivenessJudge::Verdict::Ask) {
                ++asked;
                waitingQuestion = true;
            } else if (verdict == TunnelLivenessJudge::Verdict::Lost) {
                lost = interval;
            }
        }
        QCOMPARE(lost, lostAt);
        QCOMPARE(asked, questions);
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
    // given last and the answers its questions got in the interval; it
    // stops once the server is lost, and what a question answers after
    // that is not heard.
    void watchFollowsItsTicker()
    {
        auto ticker = std::make_shared<LivenessTicker>();
        QList<std::function<void(bool)>> questions;
        TunnelLivenessWatch::Options options;
        options.unansweredSendsMs = 2 * options.intervalMs;
        options.askEveryMs = options.intervalMs;
        options.unansweredQuestionsMs = 3 * options.intervalMs;
        options.ticker = ticker;
        options.question = [&](QObject *, std::function<void(bool)> done) { questions << std::move(done); };
        TunnelLivenessWatch watch;
        watch.setOptions(options);
        QSignalSpy judged(&watch, &TunnelLivenessWatch::judged);
        QSignalSpy lost(&watch, &TunnelLivenessWatch::serverLost);
        QSignalSpy ended(ticker.get(), &LivenessTicker::questionEnded);
        watch.noteCarried({ 10, 10 });
        watch.start();
        QVERIFY(watch.isWatching());
        watch.noteCarried({ 20, 10 });
        for (int interval = 0; interval < 3; ++interval)
            emit ticker->tick();
        QCOMPARE(questions.size(), 1);
        questions.constLast()(true);
        QCOMPARE(ended.size(), 1);
        emit ticker->tick();
        QCOMPARE(judged.constLast().at(0).toInt(), 0);

        // The server gone: sends, then questions, go unanswered.
        watch.noteCarried({ 30, 10 });
        for (int interval = 0; interval < 5; ++interval)
            emit ticker->tick();
        QCOMPARE(lost.size(), 0);
        QCOMPARE(questions.size(), 4);
        QCOMPARE(judged.constLast().at(1).toInt(), 2);
        questions.at(1)(false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the server is gone"));
        emit ticker->tick();
        QCOMPARE(lost.size(), 1);
        QVERIFY(!watch.isWatching());
        const qsizetype heard = ended.size();
        questions.constLast()(true);
        QCOMPARE(ended.size(), heard);
        emit ticker->tick();
        QCOMPARE(judged.size(), 10);

        // A stopped watch hears no tick.
        watch.start();
        watch.stop();
        emit ticker->tick();
        QCOMPARE(judged.size(), 10);
    }
};

QTEST_GUILESS_MAIN(TestTunnelLiveness)
#include "tst_tunnelliveness.moc"
