#include <QTest>

#include <vector>

#include "tools/tun2socks/ippacket.h"
#include "tools/tun2socks/tcptranslationtable.h"

using namespace corvel::tun;

namespace {

constexpr std::uint32_t kClient = 0x0a210002;    // 10.33.0.2
constexpr std::uint32_t kTarget = 0x0a4d0001;    // 10.77.0.1
constexpr std::uint32_t kPool = 0x0a21fff0;      // 10.33.255.240

// A TCP segment or UDP datagram from client to target, with correct
// checksums, built the way the program builds its own answers.
std::vector<std::uint8_t> udpPacket(const QByteArray &payload)
{
    std::vector<std::uint8_t> packet(28 + std::size_t(payload.size()));
    buildIpv4Udp(packet.data(), packet.size(), { kClient, 40000 }, { kTarget, 53 },
                 reinterpret_cast<const std::uint8_t *>(payload.constData()), std::size_t(payload.size()), 7);
    return packet;
}

std::vector<std::uint8_t> tcpSyn()
{
    // The reset that refuses a SYN from target to client is a segment from
    // client to target.
    std::vector<std::uint8_t> syn(40, 0);
    const std::uint8_t header[] = { 0x45, 0, 0, 40, 0, 1, 0x40, 0, 64, 6, 0, 0,
                                    10, 77, 0, 1, 10, 33, 0, 2,
                                    0x01, 0xbb, 0x9c, 0x40, 0, 0, 0x10, 0, 0, 0, 0, 0, 0x50, 0x02, 0xff, 0xff };
    std::copy(std::begin(header), std::end(header), syn.begin());
    const auto view = parsePacket(syn.data(), syn.size());
    std::vector<std::uint8_t> reset(40);
    buildIpv4TcpReset(reset.data(), reset.size(), syn.data(), *view);
    return reset;
}

} // namespace

class TestTunPacket : public QObject
{
    Q_OBJECT

private slots:
    void rewriteKeepsChecksums_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("TCP segment") << 0 << QByteArray();
        QTest::newRow("UDP, even payload") << 1 << QByteArray("abcdef");
        QTest::newRow("UDP, odd payload") << 1 << QByteArray("abcdefg");
        QTest::newRow("UDP, large payload") << 1 << QByteArray(60000, 'q');
    }
    void rewriteKeepsChecksums()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, payload);
        std::vector<std::uint8_t> packet = kind == 0 ? tcpSyn() : udpPacket(payload);
        const auto view = parsePacket(packet.data(), packet.size());
        QVERIFY(view && view->hasPorts);
        QVERIFY(checksumsHold(packet.data(), *view));
        rewriteIpv4(packet.data(), *view, { kPool + 3, 1024 }, { kClient, 34567 });
        const auto moved = parsePacket(packet.data(), packet.size());
        QVERIFY(moved);
        QCOMPARE(moved->source, kPool + 3);
        QCOMPARE(moved->sourcePort, 1024);
        QCOMPARE(moved->destination, kClient);
        QCOMPARE(moved->destinationPort, 34567);
        QVERIFY(checksumsHold(packet.data(), *moved));
        QCOMPARE(moved->payloadSize(), view->payloadSize());
    }

    void udpWithoutChecksumStaysWithout()
    {
        std::vector<std::uint8_t> packet = udpPacket("x");
        packet[26] = packet[27] = 0;
        const auto view = parsePacket(packet.data(), packet.size());
        rewriteIpv4(packet.data(), *view, { 1, 2 }, { 3, 4 });
        QCOMPARE(packet[26], 0);
        QCOMPARE(packet[27], 0);
    }

    void resetRefusesTheSyn()
    {
        const std::vector<std::uint8_t> reset = tcpSyn();
        const auto view = parsePacket(reset.data(), reset.size());
        QVERIFY(view && checksumsHold(reset.data(), *view));
        QCOMPARE(view->tcpFlags, std::uint8_t(kTcpRst | kTcpAck));
        QCOMPARE(view->source, kClient);
        QCOMPARE(view->destination, kTarget);
        // Acknowledges the SYN's one sequence number (0x1000).
        QCOMPARE(reset[30], 0x10);
        QCOMPARE(reset[31], 0x01);
    }

    void refusesWhatIsNotOneWholePacket_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const std::vector<std::uint8_t> good = udpPacket("hello");
        const QByteArray whole(reinterpret_cast<const char *>(good.data()), qsizetype(good.size()));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut in the IP header") << whole.left(19);
        QTest::newRow("cut in the UDP header") << whole.left(25);
        QTest::newRow("total length past the end") << whole.left(30);
        QByteArray shortHeader = whole;
        shortHeader[0] = 0x44;
        QTest::newRow("header shorter than 20 bytes") << shortHeader;
        QByteArray version = whole;
        version[0] = 0x55;
        QTest::newRow("version 5") << version;
    }
    void refusesWhatIsNotOneWholePacket()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!parsePacket(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())));
    }

    void translationMapsBothWays()
    {
        TcpTranslationTable table(kPool, 16, {});
        const Endpoint client { kClient, 40000 };
        const Endpoint target { kTarget, 443 };
        QVERIFY(!table.outbound(client, target, false, 0));
        const auto mapped = table.outbound(client, target, true, 0);
        QVERIFY(mapped && table.isMapped(mapped->address));
        // A repeated SYN and the segments after it keep the mapping.
        QCOMPARE(table.outbound(client, target, true, 1), mapped);
        QCOMPARE(table.outbound(client, target, false, 2), mapped);
        const auto back = table.inbound(*mapped, 3);
        QVERIFY(back);
        QCOMPARE(back->client, client);
        QCOMPARE(back->target, target);
        QCOMPARE(table.claim(*mapped), target);
        QVERIFY(!table.claim(*mapped));
        // The same client port to another target is another flow.
        const auto other = table.outbound(client, { kTarget, 80 }, true, 4);
        QVERIFY(other && !(*other == *mapped));
    }

    void finishedFlowsLingerThenGo()
    {
        TcpTranslationTable::Limits limits;
        limits.finishedMs = 1000;
        limits.unacceptedMs = 500;
        TcpTranslationTable table(kPool, 16, limits);
        const Endpoint client { kClient, 40000 };
        const Endpoint target { kTarget, 443 };
        const auto mapped = table.outbound(client, target, true, 0);
        table.claim(*mapped);
        table.finish(*mapped, 100);
        table.expire(1099);
        QVERIFY(table.inbound(*mapped, 1099));
        table.expire(1100);
        QVERIFY(!table.inbound(*mapped, 1100));
        // Never accepted: gone after its own limit.
        const auto unaccepted = table.outbound(client, target, true, 2000);
        table.expire(2500);
        QVERIFY(!table.inbound(*unaccepted, 2500));
        QCOMPARE(table.size(), std::size_t(0));
    }

    void aNewSynAfterTheEndIsANewFlow()
    {
        TcpTranslationTable table(kPool, 16, {});
        const Endpoint client { kClient, 40000 };
        const Endpoint target { kTarget, 443 };
        const auto first = table.outbound(client, target, true, 0);
        table.claim(*first);
        table.finish(*first, 1);
        const auto second = table.outbound(client, target, true, 2);
        QVERIFY(second && !(*second == *first));
        QVERIFY(!table.inbound(*first, 3));
        QCOMPARE(table.claim(*second), target);
    }

    void aFullTableGivesWayOnlyToFinishedFlows()
    {
        TcpTranslationTable::Limits limits;
        limits.capacity = 3;
        TcpTranslationTable table(kPool, 16, limits);
        std::vector<Endpoint> mapped;
        for (std::uint16_t port = 1; port <= 3; ++port) {
            mapped.push_back(*table.outbound({ kClient, port }, { kTarget, 443 }, true, port));
            table.claim(mapped.back());
        }
        QVERIFY(!table.outbound({ kClient, 9 }, { kTarget, 443 }, true, 10));
        table.finish(mapped[1], 11);
        QVERIFY(table.outbound({ kClient, 9 }, { kTarget, 443 }, true, 12));
        QVERIFY(!table.inbound(mapped[1], 13));
        QVERIFY(table.inbound(mapped[0], 13));
        QCOMPARE(table.size(), std::size_t(3));
    }
};

QTEST_APPLESS_MAIN(TestTunPacket)
#include "tst_tunpacket.moc"
