/*
 * Checks the ping helper and its ICMP and DNS senders in two settings: against a scripted echo
 * provider with a clock the test moves, and over real sockets in the lab's namespaces. In the
 * scripted tests a ping becomes a recorded request, the test completes it by index, and the
 * outcome shows in signal spies and collected log lines. The lab is built once and its error text
 * kept, so tests that need it ask first and the scripted ones run regardless. Answers come back
 * through the event loop, so the tests wait for them, and the reply tables send a valid marker
 * answer after the one under test.
 */
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <cstring>
#include <memory>

#include "platform/icmp/echocompletions.h"
#include "platform/icmp/icmpecho.h"
#include "service/network/ping/dnspingsender.h"
#include "service/network/ping/icmppingsender.h"
#include "service/network/ping/pinghelper.h"
#include "tests/doubles/platform/icmp/scriptedicmpecho.h"
#include "tests/service/network/ping/pinglab.h"
#include "tests/service/network/support/logcollector.h"

using namespace corvel;
using platform::EchoReplies;
using platform::Failure;
using platform::ScriptedIcmpEchoProvider;

// Lets the reply type travel through QtTest's data tables: addColumn and QFETCH need a metatype
// for it. The macro has to stand at global scope, before the first such use.
Q_DECLARE_METATYPE(platform::EchoReplies)

namespace {

// The 2 bytes of a sequence as the sender puts them in the echo.
QByteArray echoData(quint16 sequence)
{
    // The copy keeps the machine's own byte order: on a little-endian machine 0x1234 becomes the
    // bytes 34 12. The DNS query is different and carries its identifier high byte first.
    QByteArray data(2, '\0');
    std::memcpy(data.data(), &sequence, 2);
    return data;
}

// An echo answered with these replies.
EchoReplies answered(const QList<QByteArray> &data)
{
    // The list converts to a successful result. An empty list is therefore still an answer, just
    // one without replies, and is a different case from a Failure.
    return data;
}

// An echo whose time ran out, and the network's answers the kernel gives
// these errnos.
const EchoReplies kTimedOut = Failure::system("echo", ETIMEDOUT);
// This and the next constant share EHOSTUNREACH, so the errno cannot tell them apart; only the
// call text does. That is why the checks below compare the text as well.
const EchoReplies kHostUnreachable = Failure::system("echo, destination unreachable", EHOSTUNREACH);
const EchoReplies kTimeExceeded = Failure::system("echo, time exceeded", EHOSTUNREACH);

// A helper that pings only when the test says so, on a clock the test sets.
struct ScriptedHelper
{
    // The members' order matters: icmp is declared before helper, which is built on it, so it
    // exists first and is destroyed last. The spies follow helper because they connect to it.
    explicit ScriptedHelper(int echoTimeoutMs = 250) : helper(icmp)
    {
        // One day, 86,400,000 ms, still fits an int and is far longer than a test run, so the
        // timer adds no pings and request indexes match the sendPing calls.
        helper.setIntervalMs(24 * 3600 * 1000);
        helper.setEchoTimeoutMs(echoTimeoutMs);
        // The lambda reads the member at each call, so a test moves time by changing clock after
        // this. It captures this, so the struct has to stay where it was built.
        helper.setClock([this] { return clock; });
    }

    ScriptedIcmpEchoProvider icmp;
    PingHelper helper;
    QSignalSpy received { &helper, &PingHelper::pingSentAndReceived };
    QSignalSpy lost { &helper, &PingHelper::connectionLose };
    qint64 clock = 1000;
};

} // namespace

// QtTest runs the private slots in the order they are declared, initTestCase before the others,
// and calls each test once per row of its _data twin where there is one.
class TestPingHelper : public QObject
{
    Q_OBJECT

private:
    PingLab lab;
    QString labError;

    // Tests that use real sockets ask this first and hand labError to the fixture macro. The
    // scripted tests do not ask, so they need no namespaces.
    bool labReady()
    {
        return labError.isEmpty();
    }

    // A DNS server of the test's own, on the gateway's port 53 in the peer namespace.
    bool listenAtTheGateway(QUdpSocket &listener)
    {
        // Starts false, so work that never ran in the namespace counts as a failed bind too.
        bool bound = false;
        // The socket's descriptor is created by bind, not by the constructor, so binding inside
        // runIn is what places it in the peer namespace. It stays there after the thread has come
        // back.
        PingLab::runIn(lab.peerName(), [&] { bound = listener.bind(QHostAddress(PingLab::kGateway), 53); });
        return bound;
    }

private slots:
    void initTestCase()
    {
        // Only stores the reason. A failed check here would make QtTest skip every test, including
        // those that need no lab.
        labError = lab.setUp();
    }

    void startSendsTheSequenceFromTheDeviceAddress()
    {
        ScriptedIcmpEchoProvider icmp;
        PingHelper helper(icmp);
        helper.setIntervalMs(24 * 3600 * 1000);
        LogCollector log({ "PingHelper" });
        helper.start(PingLab::kGateway, PingLab::kDevice);
        QVERIFY(helper.isRunning());
        // Comparing the whole list proves two things: the server address is masked, and starting
        // logs nothing else.
        QCOMPARE(log.lines(), QStringList { "PingHelper: PingHelper activated for server: XXXXXXXX" });
        helper.sendPing();
        helper.sendPing();
        const auto requests = icmp.requests();
        // Exactly two requests for two calls: start itself sends nothing.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].source, QHostAddress(PingLab::kDeviceAddress));
        QCOMPARE(requests[0].destination, QHostAddress(PingLab::kGateway));
        QCOMPARE(requests[0].data, echoData(0));
        QCOMPARE(requests[1].data, echoData(1));
        // The product's echo time-out when nobody changes it.
        QCOMPARE(requests[0].timeoutMs, 10000);
        QCOMPARE(helper.nextSequence(), quint16(2));
    }

    void replies_data()
    {
        // Pings sent after the one answered, before the answer is read.
        QTest::addColumn<int>("furtherPings");
        QTest::addColumn<EchoReplies>("replies");
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("lost");
        QTest::addColumn<QString>("logged");

        // An empty text tells replies() to expect no IcmpPingSender line at all.
        const QString none;
        QTest::newRow("reply") << 0 << answered({ echoData(0) }) << 1 << 0 << none;
        // Sequences 0 to 31 are out, 32 in all, and the oldest can still be matched to its record.
        QTest::newRow("reply after 31 further pings") << 31 << answered({ echoData(0) }) << 1 << 0 << none;
        // The 33rd ping, sequence 32, pushes sequence 0 out of the history, so its late answer is
        // dropped without a signal or a log line.
        QTest::newRow("reply after 32 further pings") << 32 << answered({ echoData(0) }) << 0 << 0 << none;
        // Only sequences 0 and 1 are sent in this row, so 7 matches no record.
        QTest::newRow("reply of a foreign sequence") << 0 << answered({ echoData(7) }) << 0 << 0 << none;
        // Silence is not a loss: a time-out raises neither signal, whereas an explicit error from
        // the network, as in the next rows, reports the connection lost.
        QTest::newRow("time-out") << 0 << kTimedOut << 0 << 0 << none;
        QTest::newRow("host unreachable")
            << 0 << kHostUnreachable << 0 << 1
            << "IcmpPingSender: No ping reply:  echo, destination unreachable failed with EHOSTUNREACH: No route to host";
        QTest::newRow("ttl expired") << 0 << kTimeExceeded << 0 << 1
                                     << "No ping reply:  echo, time exceeded failed with EHOSTUNREACH";
        QTest::newRow("answer without replies") << 0 << answered({}) << 0 << 1
                                                << "IcmpPingSender: No ping reply: an answer without replies";
        QTest::newRow("reply without payload") << 0 << answered({ QByteArray() }) << 0 << 0
                                               << "IcmpPingSender: Did get a ping response without payload";
        // One byte is too short for the 2-byte sequence, so it is treated like no payload.
        QTest::newRow("reply of one byte") << 0 << answered({ QByteArray("x") }) << 0 << 0
                                           << "Did get a ping response without payload";
        // Both replies are good by themselves, yet together they count as neither a received ping
        // nor a lost connection.
        QTest::newRow("two replies") << 0 << answered({ echoData(0), echoData(0) }) << 0 << 0
                                     << "IcmpPingSender: Invalid amount of responses recieved";
    }

    void replies()
    {
        QFETCH(int, furtherPings);
        QFETCH(EchoReplies, replies);
        QFETCH(int, received);
        QFETCH(int, lost);
        QFETCH(QString, logged);

        ScriptedHelper scripted;
        scripted.helper.start(PingLab::kGateway, PingLab::kDevice);
        LogCollector log({ "IcmpPingSender", "PingHelper" });
        // The last of the further pings is answered too, after the one under
        // test: once its answer is reported, the first was dealt with.
        const int marker = qMax(1, furtherPings);
        // Sends marker + 1 pings, sequences 0 to marker. With no further pings asked for, marker
        // is 1, so there is still a second echo to serve as the marker.
        for (int i = 0; i <= marker; ++i)
            scripted.helper.sendPing();
        // Moved after the last send and before either answer, so each answered ping measures 1042
        // - 1000 = 42 ms.
        scripted.clock += 42;
        // The index counts requests in the order sent. Completing this one before the marker is
        // what makes the marker's report prove that this one was handled.
        QVERIFY(scripted.icmp.complete(0, replies));
        QVERIFY(scripted.icmp.complete(marker, answered({ echoData(quint16(marker)) })));
        // The extra one is the marker's own signal. A row that expects 0 thus still waits for
        // something instead of passing before the answer was read.
        QTRY_COMPARE(scripted.received.size(), received + 1);
        QCOMPARE(scripted.lost.size(), lost);
        if (received)
            QCOMPARE(scripted.received.first().first().toLongLong(), 42);
        if (logged.isEmpty()) {
            QCOMPARE(log.matching("IcmpPingSender"), QStringList());
        } else {
            QCOMPARE(log.matching(logged).size(), 1);
        }
        // The sender logs why the ping failed, the helper logs what it makes of it; a loss needs
        // both lines.
        if (lost)
            QCOMPARE(log.matching("PingHelper: Encountered Unrecoverable ping error").size(), 1);
    }

    void stopThenStartStartsAfresh()
    {
        ScriptedHelper scripted;
        scripted.helper.start(PingLab::kGateway, PingLab::kDevice);
        for (int i = 0; i < 3; ++i)
            scripted.helper.sendPing();
        scripted.helper.stop();
        QVERIFY(!scripted.helper.isRunning());
        // Stopping gives up the sender, so the accessor returns null until the next start.
        QVERIFY(!scripted.helper.sender());
        // Stopping keeps what was measured.
        QCOMPARE(scripted.helper.history()[2].sequence, quint16(2));
        QCOMPARE(scripted.helper.history()[2].sendTime, 1000);
        // Nothing is pinged while stopped.
        scripted.helper.sendPing();
        // Still the three requests from before the stop.
        QCOMPARE(scripted.icmp.requests().size(), 3);

        scripted.helper.start(PingLab::kGateway, PingLab::kDevice);
        QCOMPARE(scripted.helper.nextSequence(), quint16(0));
        // Zero is also the first real sequence, so an unused record is recognised by its times of
        // -1, not by its sequence.
        for (const PingHelper::Record &record : scripted.helper.history()) {
            QCOMPARE(record.sendTime, -1);
            QCOMPARE(record.roundTrip, -1);
            QCOMPARE(record.sequence, quint16(0));
        }
        QVERIFY(scripted.helper.isRunning());
    }

    void secondStartEndsTheFirstSender()
    {
        ScriptedHelper scripted;
        scripted.helper.start(PingLab::kGateway, PingLab::kDevice);
        scripted.helper.sendPing();
        scripted.helper.start(PingLab::kGateway, PingLab::kDevice);
        // Waits because the handle is closed on another thread, some time after start has
        // returned.
        QTRY_COMPARE(scripted.icmp.closedHandles(), 1);
        // The first sender's echo can no longer complete: its late error reports nothing.
        QVERIFY(!scripted.icmp.complete(0, kHostUnreachable));
        scripted.helper.sendPing();
        // The provider numbers requests across all handles, so index 1 is the second sender's
        // first echo. One loss in total shows that the first sender added none.
        QVERIFY(scripted.icmp.complete(1, kHostUnreachable));
        QTRY_COMPARE(scripted.lost.size(), 1);
    }

    void destroyingASenderDuringAnEchoClosesItsHandlesElsewhere()
    {
        ScriptedIcmpEchoProvider icmp;
        auto sender = std::make_unique<IcmpPingSender>(QHostAddress(PingLab::kDeviceAddress), icmp, 250);
        // The echo is left unanswered, so the sender is destroyed while it is still pending.
        sender->sendPing(QHostAddress(PingLab::kGateway), 5);
        sender.reset();
        QTRY_COMPARE(icmp.closedHandles(), 1);
        // The closing must not happen on the thread that opened the handle, or destroying a sender
        // could hold that thread up.
        QVERIFY(icmp.closedOffOpeningThread());
        QVERIFY(!icmp.complete(0, answered({ echoData(5) })));
    }

    void failuresToStartAreLoggedMasked()
    {
        ScriptedIcmpEchoProvider icmp;
        // The handle opens, but each send is refused, which exercises the path where an echo never
        // starts.
        icmp.setSendError(ENETUNREACH);
        LogCollector log({ "IcmpPingSender" });
        IcmpPingSender sender(QHostAddress(PingLab::kDeviceAddress), icmp);
        sender.sendPing(QHostAddress(PingLab::kGateway), 1);
        QCOMPARE(log.lines(), QStringList { "IcmpPingSender: failed to start:  sendmsg failed with ENETUNREACH: "
                                            "Network is unreachable  dest: XXXXXXXX" });

        // Without a handle nothing is sent and nothing breaks; why is said once.
        ScriptedIcmpEchoProvider closed;
        // Here opening fails already, at construction. The single expected line covers both the
        // constructor and the later sendPing.
        closed.setOpenError(EACCES);
        LogCollector handleLog({ "IcmpPingSender" });
        IcmpPingSender handleless(QHostAddress(), closed);
        handleless.sendPing(QHostAddress(PingLab::kGateway), 1);
        QCOMPARE(closed.requests().size(), 0);
        QCOMPARE(handleLog.lines(),
                 QStringList { "IcmpPingSender: no ICMP handle:  socket failed with EACCES: Permission denied" });
    }

    void badAddressesAreLoggedNotFatal()
    {
        ScriptedHelper scripted;
        // Text that does not parse gives a null QHostAddress. The helper still starts and passes
        // the null addresses on; refusing them is left to the echo layer.
        scripted.helper.start(QStringLiteral("not an address"), QString());
        scripted.helper.sendPing();
        QCOMPARE(scripted.icmp.requests().size(), 1);
        QVERIFY(scripted.icmp.requests()[0].destination.isNull());
        QVERIFY(scripted.icmp.requests()[0].source.isNull());
        // 300 is above 255, so the device part is no address and the source is null, while the
        // gateway is valid.
        scripted.helper.start(PingLab::kGateway, QStringLiteral("10.8.0.300/24"));
        scripted.helper.sendPing();
        QVERIFY(scripted.icmp.requests()[1].source.isNull());
    }

    // The machine's echoes, over raw sockets in the lab.
    void rawEchoes_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<EchoReplies>("expected");

        QTest::newRow("gateway answers") << PingLab::kDeviceAddress << PingLab::kGateway << true
                                         << answered({ echoData(0x1234) });
        // A null source leaves the choice of address to the kernel.
        QTest::newRow("no source given") << QString() << PingLab::kGateway << true << answered({ echoData(0x1234) });
        QTest::newRow("router finds no route") << PingLab::kDeviceAddress << PingLab::kUnreachable << true
                                               << kHostUnreachable;
        QTest::newRow("dropped silently") << PingLab::kDeviceAddress << PingLab::kBlackhole << true << kTimedOut;
        // What keeps an echo from starting: the call and its errno.
        QTest::newRow("source not of this machine") << QStringLiteral("10.99.0.1") << PingLab::kGateway << false
                                                    << EchoReplies(Failure::system("sendmsg", ENETUNREACH));
        QTest::newRow("destination not an address") << PingLab::kDeviceAddress << QString() << false
                                                    << EchoReplies(Failure::system("sendmsg", EAFNOSUPPORT));
    }

    void rawEchoes()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, starts);
        QFETCH(EchoReplies, expected);
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);

        platform::Result<std::unique_ptr<platform::IcmpEcho>> icmp = platform::IcmpEchoProvider::system().open();
        // The failure may be read only when opening failed, hence the conditional.
        QVERIFY2(icmp, icmp ? "" : icmp.failure().text().c_str());
        platform::EchoCompletions completions;
        const platform::Status sent = (*icmp)->sendEcho(completions, QHostAddress(source), QHostAddress(destination),
                                                        echoData(0x1234), 300);
        QCOMPARE(sent.ok(), starts);
        // An echo that never started brings no completion, so the refusal itself is compared and
        // the test ends here.
        if (!starts) {
            QCOMPARE(sent.failure().call(), expected.failure().call());
            QCOMPARE(sent.failure().errorNumber(), expected.failure().errorNumber());
            return;
        }
        std::optional<EchoReplies> replies;
        // Polls every 10 ms, letting the event loop run in between, and stops at the first answer.
        // The echo's own limit is 300 ms, so the 10 s deadline is reached only if no completion
        // comes.
        for (QDeadlineTimer deadline(10000); !replies && !deadline.hasExpired(); QTest::qWait(10))
            replies = completions.take();
        QVERIFY(replies);
        // Success is compared first because value() and failure() each belong to only one of the
        // two outcomes.
        QCOMPARE(replies->ok(), expected.ok());
        if (expected.ok()) {
            QCOMPARE(replies->value(), expected.value());
        } else {
            QCOMPARE(replies->failure().call(), expected.failure().call());
            QCOMPARE(replies->failure().errorNumber(), expected.failure().errorNumber());
        }
    }

    void realPingsLeaveFromTheDeviceAddress()
    {
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);
        // Capturing has to start before the ping, or the request would pass unrecorded.
        QVERIFY(lab.capturePeer());
        PingHelper helper(platform::IcmpEchoProvider::system());
        helper.setIntervalMs(24 * 3600 * 1000);
        QSignalSpy received(&helper, &PingHelper::pingSentAndReceived);
        helper.start(PingLab::kGateway, PingLab::kDevice);
        helper.sendPing();
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        // Zero is a valid result: over a virtual link the round trip can take less than a
        // millisecond.
        QVERIFY(received.first().first().toLongLong() >= 0);
        const QList<PingLab::Packet> seen = lab.peerPackets();
        const auto request = std::find_if(seen.cbegin(), seen.cend(), [](const PingLab::Packet &packet) {
            // ICMP type 8 is an echo request; the filter skips other ICMP packets on the link.
            return packet.icmpType == 8;
        });
        QVERIFY(request != seen.cend());
        QCOMPARE(request->source, QHostAddress(PingLab::kDeviceAddress));
        QCOMPARE(request->destination, QHostAddress(PingLab::kGateway));
        QCOMPARE(request->icmpData, echoData(0));
    }

    void realUnreachableGatewayLosesTheConnection()
    {
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);
        PingHelper helper(platform::IcmpEchoProvider::system());
        helper.setIntervalMs(24 * 3600 * 1000);
        QSignalSpy lost(&helper, &PingHelper::connectionLose);
        helper.start(PingLab::kUnreachable, PingLab::kDevice);
        helper.sendPing();
        // The router's "unreachable" has to arrive as a loss, the same result the scripted
        // EHOSTUNREACH gives.
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 10000);
    }

    void realSenderDestroyedDuringAnEcho()
    {
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);
        // A reader waiting on a dropped echo must let go when the handle closes.
        auto sender = std::make_unique<IcmpPingSender>(QHostAddress(PingLab::kDeviceAddress),
                                                       platform::IcmpEchoProvider::system());
        sender->sendPing(QHostAddress(PingLab::kBlackhole), 1);
        // Nothing answers from the blackhole, so the echo is pending here. The second half repeats
        // this through the helper's stop().
        sender.reset();
        PingHelper helper(platform::IcmpEchoProvider::system());
        helper.start(PingLab::kBlackhole, PingLab::kDevice);
        helper.sendPing();
        helper.stop();
    }

    void dnsQueryBytes_data()
    {
        QTest::addColumn<quint16>("sequence");
        QTest::addColumn<QByteArray>("expected");
        // These 15 bytes follow the 2-byte identifier, 17 in all: a 12-byte DNS header and a
        // 5-byte question. Only the identifier differs between rows.
        const QByteArray rest = QByteArray::fromHex("0000000100000000000000" "00010001");
        QTest::newRow("1") << quint16(1) << QByteArray::fromHex("0001") + rest;
        QTest::newRow("2") << quint16(2) << QByteArray::fromHex("0002") + rest;
        QTest::newRow("0xABCD") << quint16(0xABCD) << QByteArray::fromHex("abcd") + rest;
    }

    void dnsQueryBytes()
    {
        QFETCH(quint16, sequence);
        QFETCH(QByteArray, expected);
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);
        QUdpSocket listener;
        // The port must be open before the query leaves, or the peer's kernel would refuse the
        // datagram.
        QVERIFY2(listenAtTheGateway(listener), qPrintable(listener.errorString()));

        DnsPingSender sender(QHostAddress(PingLab::kDeviceAddress));
        sender.sendPing(QHostAddress(PingLab::kGateway), sequence);
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 10000);
        const QNetworkDatagram query = listener.receiveDatagram();
        QCOMPARE(query.data().size(), 17);
        QCOMPARE(query.data(), expected);
        QCOMPARE(query.senderAddress(), QHostAddress(PingLab::kDeviceAddress));
    }

    void dnsReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("logged");
        // Four bytes, where a DNS header takes 12.
        QTest::newRow("truncated header") << QByteArray::fromHex("abcd8100") << "Received bogus DNS reply: truncated header";
        QTest::newRow("QR clear") << QByteArray::fromHex("abcd01000001000000000000")
                                  << "Received bogus DNS reply: QR == query";
        // The third byte, 0x90, has the top bit set, so it passes as a response; the next four
        // bits are 0010, operation 2, where a plain query has 0.
        QTest::newRow("OPCODE 2") << QByteArray::fromHex("abcd90000001000000000000")
                                  << "Received bogus DNS reply: OPCODE != query";
    }

    void dnsReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, logged);
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);
        QUdpSocket listener;
        QVERIFY2(listenAtTheGateway(listener), qPrintable(listener.errorString()));
        LogCollector log({ "DnsPingSender" });
        DnsPingSender sender(QHostAddress(PingLab::kDeviceAddress));
        QSignalSpy received(&sender, &PingSender::recvPing);
        sender.sendPing(QHostAddress(PingLab::kGateway), 0xABCD);
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingDatagrams(), 10000);
        const QNetworkDatagram query = listener.receiveDatagram();
        // The broken reply, then a good one with a foreign identifier: once
        // that one is reported, the broken one was read before it.
        listener.writeDatagram(query.makeReply(reply));
        // The sender reports the identifier it reads, 0xBEEF, although it asked with 0xABCD. That
        // lets the test tell this reply from the broken one.
        listener.writeDatagram(query.makeReply(QByteArray::fromHex("beef81800001000000000000")));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        QCOMPARE(received.first().first().value<quint16>(), quint16(0xBEEF));
        QCOMPARE(log.matching(logged).size(), 1);
        QCOMPARE(log.matching("Received valid DNS reply").size(), 1);
    }

    void dnsmasqAnswersTheQuery()
    {
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);
        if (const QString error = lab.startDnsmasq(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        DnsPingSender sender { QHostAddress() };
        QSignalSpy received(&sender, &PingSender::recvPing);
        // dnsmasq answers once it listens; until then a query goes unanswered.
        for (int attempt = 0; attempt < 50 && received.isEmpty(); ++attempt) {
            // Each attempt has its own identifier, 0x1200 to 0x1231, so the high byte alone shows
            // that the answer belongs to this loop. Fifty waits of 200 ms give dnsmasq about 10 s.
            sender.sendPing(QHostAddress::LocalHost, quint16(0x1200 + attempt));
            received.wait(200);
        }
        // Stopped before the checks, because a failing QVERIFY leaves the function at once.
        lab.stopDnsmasq();
        QVERIFY(!received.isEmpty());
        QVERIFY((received.first().first().value<quint16>() & 0xFF00) == 0x1200);
    }

    void dnsNullDestinationSendsNothing()
    {
        LogCollector log({ "DnsPingSender" });
        DnsPingSender sender { QHostAddress() };
        sender.sendPing(QHostAddress(), 1);
        QCOMPARE(log.lines(), QStringList { "DnsPingSender: Attempted to send DNS ping to invalid destination:  Ignoring." });
    }
};

// Provides the application object and event loop that sockets, timers and the waiting macros need,
// without a GUI.
QTEST_GUILESS_MAIN(TestPingHelper)
#include "tst_pinghelper.moc"
