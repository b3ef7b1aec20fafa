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
using platform::ScriptedIcmpEchoProvider;
namespace icmp_status = platform::icmp_status;

Q_DECLARE_METATYPE(platform::EchoReplies)

namespace {

// The 2 bytes of a sequence as the sender puts them in the echo.
QByteArray echoData(quint16 sequence)
{
    QByteArray data(2, '\0');
    std::memcpy(data.data(), &sequence, 2);
    return data;
}

// A helper that pings only when the test says so, on a clock the test sets.
struct ScriptedHelper
{
    explicit ScriptedHelper(int echoTimeoutMs = 250) : helper(icmp)
    {
        helper.setIntervalMs(24 * 3600 * 1000);
        helper.setEchoTimeoutMs(echoTimeoutMs);
        helper.setClock([this] { return clock; });
    }

    ScriptedIcmpEchoProvider icmp;
    PingHelper helper;
    QSignalSpy received { &helper, &PingHelper::pingSentAndReceived };
    QSignalSpy lost { &helper, &PingHelper::connectionLose };
    qint64 clock = 1000;
};

} // namespace

class TestPingHelper : public QObject
{
    Q_OBJECT

private:
    PingLab lab;
    QString labError;

    bool labReady()
    {
        return labError.isEmpty();
    }

    // A DNS server of the test's own, on the gateway's port 53 in the peer namespace.
    bool listenAtTheGateway(QUdpSocket &listener)
    {
        bool bound = false;
        PingLab::runIn(lab.peerName(), [&] { bound = listener.bind(QHostAddress(PingLab::kGateway), 53); });
        return bound;
    }

private slots:
    void initTestCase()
    {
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
        QCOMPARE(log.lines(), QStringList { "PingHelper: PingHelper activated for server: XXXXXXXX" });
        helper.sendPing();
        helper.sendPing();
        const auto requests = icmp.requests();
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

        const QString none;
        QTest::newRow("reply") << 0 << EchoReplies { { echoData(0) }, 0 } << 1 << 0 << none;
        QTest::newRow("reply after 31 further pings") << 31 << EchoReplies { { echoData(0) }, 0 } << 1 << 0 << none;
        QTest::newRow("reply after 32 further pings") << 32 << EchoReplies { { echoData(0) }, 0 } << 0 << 0 << none;
        QTest::newRow("reply of a foreign sequence") << 0 << EchoReplies { { echoData(7) }, 0 } << 0 << 0 << none;
        QTest::newRow("time-out") << 0 << EchoReplies { {}, icmp_status::RequestTimedOut } << 0 << 0 << none;
        QTest::newRow("host unreachable")
            << 0 << EchoReplies { {}, icmp_status::DestHostUnreachable } << 0 << 1
            << "IcmpPingSender: No ping reply. Code:  11003  Message:  Unknown error 11003";
        QTest::newRow("ttl expired") << 0 << EchoReplies { {}, icmp_status::TtlExpiredTransit } << 0 << 1
                                     << "No ping reply. Code:  11013";
        QTest::newRow("reply without payload") << 0 << EchoReplies { { QByteArray() }, 0 } << 0 << 0
                                               << "IcmpPingSender: Did get a ping response without payload";
        QTest::newRow("reply of one byte") << 0 << EchoReplies { { QByteArray("x") }, 0 } << 0 << 0
                                           << "Did get a ping response without payload";
        QTest::newRow("two replies") << 0 << EchoReplies { { echoData(0), echoData(0) }, 0 } << 0 << 0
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
        for (int i = 0; i <= marker; ++i)
            scripted.helper.sendPing();
        scripted.clock += 42;
        QVERIFY(scripted.icmp.complete(0, replies));
        QVERIFY(scripted.icmp.complete(marker, { { echoData(quint16(marker)) }, 0 }));
        QTRY_COMPARE(scripted.received.size(), received + 1);
        QCOMPARE(scripted.lost.size(), lost);
        if (received)
            QCOMPARE(scripted.received.first().first().toLongLong(), 42);
        if (logged.isEmpty()) {
            QCOMPARE(log.matching("IcmpPingSender"), QStringList());
        } else {
            QCOMPARE(log.matching(logged).size(), 1);
        }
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
        QVERIFY(!scripted.helper.sender());
        // Stopping keeps what was measured.
        QCOMPARE(scripted.helper.history()[2].sequence, quint16(2));
        QCOMPARE(scripted.helper.history()[2].sendTime, 1000);
        // Nothing is pinged while stopped.
        scripted.helper.sendPing();
        QCOMPARE(scripted.icmp.requests().size(), 3);

        scripted.helper.start(PingLab::kGateway, PingLab::kDevice);
        QCOMPARE(scripted.helper.nextSequence(), quint16(0));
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
        QTRY_COMPARE(scripted.icmp.closedHandles(), 1);
        // The first sender's echo can no longer complete: its late error reports nothing.
        QVERIFY(!scripted.icmp.complete(0, { {}, icmp_status::DestHostUnreachable }));
        scripted.helper.sendPing();
        QVERIFY(scripted.icmp.complete(1, { {}, icmp_status::DestHostUnreachable }));
        QTRY_COMPARE(scripted.lost.size(), 1);
    }

    void destroyingASenderDuringAnEchoClosesItsHandlesElsewhere()
    {
        ScriptedIcmpEchoProvider icmp;
        auto sender = std::make_unique<IcmpPingSender>(QHostAddress(PingLab::kDeviceAddress), icmp, 250);
        sender->sendPing(QHostAddress(PingLab::kGateway), 5);
        sender.reset();
        QTRY_COMPARE(icmp.closedHandles(), 1);
        QVERIFY(icmp.closedOffOpeningThread());
        QVERIFY(!icmp.complete(0, { { echoData(5) }, 0 }));
    }

    void failuresToStartAreLoggedMasked()
    {
        ScriptedIcmpEchoProvider icmp;
        icmp.setSendError(1231);
        LogCollector log({ "IcmpPingSender" });
        IcmpPingSender sender(QHostAddress(PingLab::kDeviceAddress), icmp);
        sender.sendPing(QHostAddress(PingLab::kGateway), 1);
        QCOMPARE(log.lines(), QStringList { "IcmpPingSender: failed to start Code:  1231  Message:  Unknown error 1231  dest: XXXXXXXX" });

        // Without a handle nothing is sent and nothing breaks.
        ScriptedIcmpEchoProvider closed;
        closed.setOpenError(EACCES);
        IcmpPingSender handleless(QHostAddress(), closed);
        handleless.sendPing(QHostAddress(PingLab::kGateway), 1);
        QCOMPARE(closed.requests().size(), 0);
    }

    void badAddressesAreLoggedNotFatal()
    {
        ScriptedHelper scripted;
        scripted.helper.start(QStringLiteral("not an address"), QString());
        scripted.helper.sendPing();
        QCOMPARE(scripted.icmp.requests().size(), 1);
        QVERIFY(scripted.icmp.requests()[0].destination.isNull());
        QVERIFY(scripted.icmp.requests()[0].source.isNull());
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
                                         << EchoReplies { { echoData(0x1234) }, 0 };
        QTest::newRow("no source given") << QString() << PingLab::kGateway << true
                                         << EchoReplies { { echoData(0x1234) }, 0 };
        QTest::newRow("router finds no route") << PingLab::kDeviceAddress << PingLab::kUnreachable << true
                                               << EchoReplies { {}, icmp_status::DestHostUnreachable };
        QTest::newRow("dropped silently") << PingLab::kDeviceAddress << PingLab::kBlackhole << true
                                          << EchoReplies { {}, icmp_status::RequestTimedOut };
        QTest::newRow("source not of this machine") << QStringLiteral("10.99.0.1") << PingLab::kGateway << false
                                                    << EchoReplies {};
        QTest::newRow("destination not an address") << PingLab::kDeviceAddress << QString() << false << EchoReplies {};
    }

    void rawEchoes()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, starts);
        QFETCH(EchoReplies, expected);
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);

        std::unique_ptr<platform::IcmpEcho> icmp = platform::IcmpEchoProvider::system().open();
        QVERIFY(icmp);
        platform::EchoCompletions completions;
        const std::uint32_t result = icmp->sendEcho(completions, QHostAddress(source), QHostAddress(destination),
                                                    echoData(0x1234), 300);
        QCOMPARE(result == platform::kEchoPending, starts);
        if (!starts)
            return;
        std::optional<EchoReplies> replies;
        for (QDeadlineTimer deadline(10000); !replies && !deadline.hasExpired(); QTest::qWait(10))
            replies = completions.take();
        QVERIFY(replies);
        QCOMPARE(replies->data, expected.data);
        QCOMPARE(replies->status, expected.status);
    }

    void realPingsLeaveFromTheDeviceAddress()
    {
        if (!labReady())
            KY_FIXTURE_UNAVAILABLE(labError);
        QVERIFY(lab.capturePeer());
        PingHelper helper(platform::IcmpEchoProvider::system());
        helper.setIntervalMs(24 * 3600 * 1000);
        QSignalSpy received(&helper, &PingHelper::pingSentAndReceived);
        helper.start(PingLab::kGateway, PingLab::kDevice);
        helper.sendPing();
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        QVERIFY(received.first().first().toLongLong() >= 0);
        const QList<PingLab::Packet> seen = lab.peerPackets();
        const auto request = std::find_if(seen.cbegin(), seen.cend(), [](const PingLab::Packet &packet) {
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
        QTest::newRow("truncated header") << QByteArray::fromHex("abcd8100") << "Received bogus DNS reply: truncated header";
        QTest::newRow("QR clear") << QByteArray::fromHex("abcd01000001000000000000")
                                  << "Received bogus DNS reply: QR == query";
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
            sender.sendPing(QHostAddress::LocalHost, quint16(0x1200 + attempt));
            received.wait(200);
        }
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

QTEST_GUILESS_MAIN(TestPingHelper)
#include "tst_pinghelper.moc"
