/*
 * Tests the process-wide kill switch against an in-memory nftables: which allowed ranges and peer
 * records it takes, what strict mode blocks, and what is left when the kernel refuses a table.
 * Test slots with rows take them from the slot of the same name ending in _data, drive the one
 * KillSwitch instance and then compare its answer, its stored ranges, the table and the verdicts
 * on sample packets. Expected log messages have to be announced before the call that writes them.
 * Since the kill switch outlives a test, a new fixture is built before each row and torn down
 * after it.
 */
#include <QJsonArray>
#include <QTest>

#include <limits>

#include "killswitchfixture.h"

using namespace corvel;
using namespace corvel::killswitchtest;

// Registers Verdict with Qt's meta-type system, so that strictMode_data can use it as a column
// type. The macro specialises a Qt template, so it has to stand outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(Verdict)

namespace {

constexpr auto kPermit = Verdict::Pass;
constexpr auto kBlock = Verdict::Block;
// These texts must match the log word for word: QTest::ignoreMessage compares the message type and
// the whole text, and a test fails when an announced message never comes. A row therefore proves
// why a list was refused, not only that the answer was false.
const char kAddRejected[] = "IPC: invalid IP/CIDR in ranges, rejecting addAllowedRange";
const char kResetRejected[] = "IPC: invalid IP/CIDR in ranges, rejecting resetAllowedRange";
const char kAddTooWide[] = "IPC: ranges open half an address family or more, rejecting addAllowedRange";
const char kResetTooWide[] = "IPC: ranges open half an address family or more, rejecting resetAllowedRange";
const char kSiteSkipped[] = "Skipping a split-tunnel site that is no IPv4 address or range";
// A peer record can be refused for three reasons with a text of their own: a malformed field or an
// overlong list (this one), too much address space, or too many entries together. A row that
// expects one of them fails if another check stops the record first.
const char kPeerRefused[] = "Refusing a peer traffic request that is not one server, narrow sites and plain DNS servers";
const char kPeerTooWide[] = "Refusing a peer traffic request that opens half an address family or more";
const char kTooMany[] = "IPC: more ranges than the kill switch lets out at once, rejecting them";
const char kPeerTooMany[] = "Refusing a peer traffic request with more addresses and sites than the service takes at once";

// How a list of allowed ranges ends.
enum class Outcome { Taken, InvalidRange, TooWide, EngineRefuses };

Packet web(quint32 interfaceIndex, const char *address = "203.0.113.80")
{
    return Packet::ip(PacketDirection::Outbound, QHostAddress(QString::fromLatin1(address)), ip_protocol::kTcp, 443,
                      interfaceIndex);
}

QStringList rangeTexts(const QList<CidrAddress> &ranges)
{
    QStringList texts;
    for (const CidrAddress &range : ranges)
        texts.append(range.toString());
    return texts;
}

// A peer request with the server set, changed by the row's keys.
QJsonObject peerRequest(const QJsonObject &changes)
{
    QJsonObject request { { "vpnServer", "203.0.113.10" }, { "vpnGateway", "10.8.0.1" }, { "dns1", "10.8.0.1" } };
    // insert() replaces a key that is already there, so a row can overwrite the server or dns1 as
    // well as add keys. Setting dns1 to "" yields a record with an empty dns1, not one without it.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        request.insert(it.key(), it.value());
    return request;
}

// Networks of /8 from first on, count of them.
QStringList networks(int first, int count)
{
    QStringList ranges;
    for (int network = first; network < first + count; ++network)
        ranges.append(QStringLiteral("%1.0.0.0/8").arg(network));
    return ranges;
}

// All of 0.0.0.0/1 but its last addresses, in the fewest ranges: /2, /3, ...
// down to the last prefix, which leaves out as many addresses as it holds.
QStringList halfTheSpaceBut(int lastPrefix)
{
    QStringList ranges;
    quint32 first = 0;
    for (int prefix = 2; prefix <= lastPrefix; ++prefix) {
        ranges.append(QStringLiteral("%1/%2").arg(QHostAddress(first).toString()).arg(prefix));
        first += quint32(1) << (32 - prefix);
    }
    return ranges;
}

// Single addresses from 10.0.0.0 on, count of them.
QStringList addresses(int first, int count)
{
    QStringList texts;
    for (int i = first; i < first + count; ++i)
        texts.append(QHostAddress(QHostAddress(QStringLiteral("10.0.0.0")).toIPv4Address() + quint32(i)).toString());
    return texts;
}

QStringList manyRangesWithOneBad()
{
    QStringList ranges;
    for (int i = 0; i < 10000; ++i)
        ranges.append(QStringLiteral("10.%1.%2.0/24").arg(i / 250).arg(i % 250));
    ranges[7777] = QStringLiteral("10.0.0.0/ 8");
    return ranges;
}

} // namespace

// Makes Outcome usable as a column type in allowedRanges_data. It has to follow the enum, stand
// outside the anonymous namespace and come before the first use as a column.
Q_DECLARE_METATYPE(Outcome)

class TestKillSwitch : public QObject
{
    Q_OBJECT

    std::unique_ptr<KillSwitchFixture> m_fixture;

private slots:
    // Qt Test calls this before every test function and, where there are rows, before every row,
    // so no table or settings folder is shared between rows.
    void init() { m_fixture = std::make_unique<KillSwitchFixture>(); }
    // The old fixture must be gone before init() builds the next one. If init() replaced it
    // instead, the new fixture would be constructed first, and the old one's destructor would then
    // unset the settings variable and delete the firewall the new one relies on.
    void cleanup() { m_fixture.reset(); }

    // Every list starts from one allowed range; a refused list changes
    // neither the list nor the table. Ranges that add up to half of IPv4 or
    // more are refused however narrow each one is.
    void allowedRanges_data()
    {
        // reset chooses resetAllowedRange over addAllowedRange. expected is the whole list after
        // the call, so a refused row names the starting list again and an accepted add names the
        // starting range first.
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("expected");
        const QStringList before { "192.0.2.0/24" };
        QTest::newRow("network") << false << QStringList { "10.0.0.0/8" } << Outcome::Taken
                                 << QStringList { "192.0.2.0/24", "10.0.0.0/8" };
        QTest::newRow("host") << false << QStringList { "1.2.3.4" } << Outcome::Taken
                              << QStringList { "192.0.2.0/24", "1.2.3.4" };
        // A well-formed range that is only too wide: isValidRange accepts it and the refusal comes
        // from the width check, with a different message than a malformed entry gets.
        QTest::newRow("everything") << false << QStringList { "0.0.0.0/0" } << Outcome::TooWide << before;
        // Only a plain IPv4 address, or one with a prefix from 0 to 32, is a range. Blanks,
        // missing or extra parts and IPv6 are refused, and so are leading zeros in address and
        // prefix alike, because some parsers read 010 as octal 8 and would mean another address.
        for (const char *bad : { "", " 10.0.0.1", "10.0.0.256", "10.0.0.0/33", "::1", "1.2.3.4/", "1.2.3",
                                 "1.2.3.4/8/8", "a.b.c.d", "1.2.3.4 ", "192.084.1.1", "010.0.0.1/8", "1.2.3.4/08",
                                 "00.1.2.3", "1.2.3.4/00" })
            QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(bad))) << false << QStringList { bad }
                                                                                << Outcome::InvalidRange << before;
        // Read to the very end of the text: a line end or NUL after a valid range is no range.
        for (const QString &bad : { QStringLiteral("10.0.0.1\n"), QStringLiteral("10.0.0.0/8\r\n"),
                                    QStringLiteral("10.0.0.1") + QChar(0), QStringLiteral("\n10.0.0.1") })
            QTest::newRow(qPrintable(QStringLiteral("refused with %1 control characters").arg(bad.size() - 8)))
                    << false << QStringList { bad } << Outcome::InvalidRange << before;
        QTest::newRow("zeros that are the whole group") << false << QStringList { "10.0.0.0/0" } << Outcome::TooWide
                                                        << before;
        QTest::newRow("half of the space") << false << QStringList { "128.0.0.0/1" } << Outcome::TooWide << before;
        QTest::newRow("two halves") << false << QStringList { "0.0.0.0/1", "128.0.0.0/1" } << Outcome::TooWide
                                    << before;
        QTest::newRow("128 networks of /8") << false << networks(0, 128) << Outcome::TooWide << before;
        // The widest row of whole networks that is still taken. 127 networks of 2^24 addresses and
        // the 256 of the starting range stay 16,776,960 below 2^31.
        QTest::newRow("127 networks of /8") << false << networks(0, 127) << Outcome::Taken
                                            << before + networks(0, 127);
        // Overlaps count once, neighbours join: 127 networks, one of them
        // twice, and the next one in two halves make 128.
        QTest::newRow("128 networks of /8 in overlapping pieces")
                << false << networks(0, 127) + QStringList { "126.0.0.0/8", "127.0.0.0/9", "127.128.0.0/9" }
                << Outcome::TooWide << before;
        // A reset, because the width is counted without the list it replaces: these 2^31 - 1
        // addresses are just under the limit. Added to the starting range they would be 255 over
        // it.
        QTest::newRow("half of the space but one address")
                << true << halfTheSpaceBut(32) << Outcome::Taken << halfTheSpaceBut(32);
        // One address more makes exactly 2^31, which is already refused: the limit itself is not
        // allowed.
        QTest::newRow("half of the space to the last address")
                << true << halfTheSpaceBut(32) + QStringList { "127.255.255.255" } << Outcome::TooWide << before;
        QTest::newRow("one bad entry refuses the list")
                << false << QStringList { "10.0.0.0/8", "::1", "1.2.3.4" } << Outcome::InvalidRange << before;
        // Covers both kinds of repetition, within the new list and against what is stored already.
        // The order of first arrival is kept, and the list comparison in the test depends on it.
        QTest::newRow("a repeated entry is stored once")
                << false << QStringList { "10.0.0.0/8", "10.0.0.0/8", "192.0.2.0/24" } << Outcome::Taken
                << QStringList { "192.0.2.0/24", "10.0.0.0/8" };
        QTest::newRow("10,000 entries with one bad") << false << manyRangesWithOneBad() << Outcome::InvalidRange
                                                     << before;
        QTest::newRow("reset replaces") << true << QStringList { "10.0.0.0/8" } << Outcome::Taken
                                        << QStringList { "10.0.0.0/8" };
        // An empty list is a valid reset and clears everything, while a reset that is refused must
        // leave the old list in place.
        QTest::newRow("reset to nothing") << true << QStringList {} << Outcome::Taken << QStringList {};
        QTest::newRow("reset with a bad entry") << true << QStringList { "10.0.0.0/8", "1.2.3" }
                                                << Outcome::InvalidRange << before;
        QTest::newRow("reset to everything") << true << QStringList { "0.0.0.0/0" } << Outcome::TooWide << before;
        // The firewall's fallback lifts the table: the list goes with it, so
        // that no later list brings a range back unasked.
        QTest::newRow("firewall refuses: the list goes with the filters")
                << false << QStringList { "10.0.0.0/8" } << Outcome::EngineRefuses << QStringList {};
        QTest::newRow("firewall refuses a reset: the list goes with the filters")
                << true << QStringList { "10.0.0.0/8" } << Outcome::EngineRefuses << QStringList {};
    }

    void allowedRanges()
    {
        QFETCH(bool, reset);
        QFETCH(QStringList, ranges);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, expected);
        KillSwitch &killSwitch = m_fixture->killSwitch();
        // Gives a refused call something to leave alone and makes an add distinguishable from a
        // reset. It has to come before the refusal is armed below, or the refusal would hit this
        // load.
        QVERIFY(killSwitch.addAllowedRange({ "192.0.2.0/24" }));
        const QJsonArray tableBefore = m_fixture->table();
        // isValidRange judges only the form of one entry, so it is true for rows that are refused
        // for width or by the kernel. Rows with several entries are left out, since it takes a
        // single text.
        if (ranges.size() == 1)
            QCOMPARE(KillSwitch::isValidRange(ranges.first()), outcome != Outcome::InvalidRange);
        if (outcome == Outcome::EngineRefuses)
            m_fixture->nftables().refuseRun();
        else if (outcome == Outcome::InvalidRange)
            QTest::ignoreMessage(QtCriticalMsg, reset ? kResetRejected : kAddRejected);
        else if (outcome == Outcome::TooWide)
            QTest::ignoreMessage(QtCriticalMsg, reset ? kResetTooWide : kAddTooWide);

        QCOMPARE(reset ? killSwitch.resetAllowedRange(ranges) : killSwitch.addAllowedRange(ranges),
                 outcome == Outcome::Taken);
        QCOMPARE(killSwitch.allowedRanges(), expected);
        // The policy is read back from the table, so this checks what was loaded and not only what
        // was remembered. The sizes agree only if neighbouring ranges stay separate there,
        // although the width count joins them: the starting range and 127 adjacent networks give
        // 128 entries.
        if (outcome == Outcome::Taken)
            QCOMPARE(KillSwitchFixture::policy().allowedRanges.size(), expected.size());
        else if (outcome != Outcome::EngineRefuses)
            QCOMPARE(m_fixture->table(), tableBefore);
        else // the fallback lifted the table
            QVERIFY(m_fixture->table().isEmpty());
    }

    // What the allowed ranges and the peers' records let out is counted
    // together, across calls, until a disconnect takes the peers' filters
    // away: half of IPv4 is never reached in two steps either. A refused
    // call changes neither the table nor a list.
    void halfTheSpaceAcrossCalls_data()
    {
        // peerTaken is the answer to the peer record and laterTaken the answer to the second list.
        // Where later is empty no second call is made, and the last value is only a filler.
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QJsonObject>("peer");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<bool>("peerTaken");
        QTest::addColumn<bool>("laterTaken");
        // Type 2 sends the listed sites around the tunnel, so the filters have to let them out and
        // they count towards the limit. killSwitchOption is set because peer exceptions are
        // installed only when it is on.
        const auto leftOut = [](const QStringList &sites) {
            return peerRequest({ { "splitTunnelType", 2 }, { "splitTunnelSites", QJsonArray::fromStringList(sites) },
                                 { "killSwitchOption", "true" } });
        };
        const QStringList none;
        QTest::newRow("256 sites of /8 left out") << none << leftOut(networks(0, 256)) << false << none << false
                                                  << false;
        QTest::newRow("128 sites of /8 left out") << none << leftOut(networks(0, 128)) << false << none << false
                                                  << false;
        QTest::newRow("127 sites of /8 left out") << none << leftOut(networks(0, 127)) << false << none << true
                                                  << false;
        QTest::newRow("127 sites, then one /8 more allowed")
                << none << leftOut(networks(0, 127)) << false << QStringList { "127.0.0.0/8" } << true << false;
        // The same two steps with a disconnect between them: the peer's sites no longer count, and
        // the later range is measured alone.
        QTest::newRow("127 sites, a disconnect, then one /8 more allowed")
                << none << leftOut(networks(0, 127)) << true << QStringList { "127.0.0.0/8" } << true << true;
        // The reverse order of the rows above: the allowed ranges come first, and the peer record
        // is what would complete the half.
        QTest::newRow("127 networks allowed, then a site of one /8 more")
                << networks(0, 127) << leftOut({ "127.0.0.0/8" }) << false << none << false << false;
        // Only what the filters let out counts: sites sent into the tunnel
        // are blocked outside it.
        QTest::newRow("127 networks allowed, 128 sites into the tunnel")
                << networks(0, 127)
                << peerRequest({ { "splitTunnelType", 1 }, { "splitTunnelSites", QJsonArray::fromStringList(networks(0, 128)) },
                                 { "killSwitchOption", "true" } })
                << false << none << true << false;
        // A DNS server is an address let out too; the server (outside the
        // first half) one more.
        QTest::newRow("half but two addresses allowed, the last as a DNS server")
                << halfTheSpaceBut(31) << peerRequest({ { "dns1", "127.255.255.255" }, { "killSwitchOption", "true" } })
                << false << none << false << false;
        QTest::newRow("half but two addresses allowed, a DNS server inside")
                << halfTheSpaceBut(31) << peerRequest({ { "dns1", "1.1.1.1" }, { "killSwitchOption", "true" } })
                << false << none << true << false;
    }

    void halfTheSpaceAcrossCalls()
    {
        QFETCH(QStringList, allowed);
        QFETCH(QJsonObject, peer);
        QFETCH(bool, disconnect);
        QFETCH(QStringList, later);
        QFETCH(bool, peerTaken);
        // The daemon is not handed to the kill switch, yet it has to exist before
        // enablePeerTraffic: peerTraffic finds both hook calls recorded in a daemon declared in
        // the same way.
        HookDaemon daemon;
        KillSwitch &killSwitch = m_fixture->killSwitch();
        // Many rows pass an empty list here, which must be accepted as well.
        QVERIFY(killSwitch.addAllowedRange(allowed));
        QJsonArray table = m_fixture->table();
        if (!peerTaken)
            QTest::ignoreMessage(QtWarningMsg, kPeerTooWide);
        QCOMPARE(killSwitch.enablePeerTraffic(peer), peerTaken);
        if (!peerTaken) {
            // A refused record must leave the table as it was and must not reach the daemon, so no
            // activation starts without its filters.
            QCOMPARE(m_fixture->table(), table);
            QVERIFY(daemon.calls.isEmpty());
        }
        if (disconnect)
            QVERIFY(killSwitch.disableKillSwitch());
        if (later.isEmpty())
            return;
        QFETCH(bool, laterTaken);
        // Read after the disconnect, because disableKillSwitch empties the allowed ranges too, as
        // the disable rows of strictMode_data expect.
        const QStringList rangesBefore = killSwitch.allowedRanges();
        table = m_fixture->table();
        if (!laterTaken)
            QTest::ignoreMessage(QtCriticalMsg, kAddTooWide);
        QCOMPARE(killSwitch.addAllowedRange(later), laterTaken);
        if (!laterTaken) {
            QCOMPARE(killSwitch.allowedRanges(), rangesBefore);
            QCOMPARE(m_fixture->table(), table);
        }
    }

    // Before each step the kill switch may hold a tunnel's state: adapter 5
    // permitted and 10.0.0.0/8 allowed.
    // Every address or range is a set element each change loads anew: what
    // the allowed ranges and the peers' records name is counted together, in
    // one call or over several, and a list or record past the bound changes
    // nothing. (A record's server and DNS server count as well.)
    void entriesAcrossCalls_data()
    {
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<int>("splitType");
        QTest::addColumn<int>("sites");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<bool>("allowedTaken");
        QTest::addColumn<bool>("peerTaken");
        QTest::addColumn<bool>("laterTaken");
        // The rows are built around the constant itself, so they stay on the edge when the bound
        // changes.
        const int bound = int(KillSwitch::kMaxEntries);
        const QStringList none;
        const QStringList oneMore { "192.168.0.0/16" };
        // Only the first list is too long here. It is refused and stores nothing, so the record
        // that follows, with its two entries, is taken.
        QTest::newRow("one range past the bound") << addresses(0, bound + 1) << 2 << 0 << false << none << false
                                                  << true << false;
        // The list alone fills the bound, so even a record without sites is refused for its server
        // and DNS server.
        QTest::newRow("ranges up to the bound, then a record") << addresses(0, bound) << 2 << 0 << false << none
                                                               << true << false << false;
        // bound - 2 sites, the server and the DNS server make exactly the bound, which is still
        // taken. One more range is then refused.
        QTest::newRow("sites left out up to the bound") << none << 2 << bound - 2 << false << oneMore << true << true
                                                        << false;
        // One site more than in the row before makes bound + 1 entries in a single record.
        QTest::newRow("sites left out past the bound") << none << 2 << bound - 1 << false << none << true << false
                                                       << false;
        // Unlike the width limit, this bound also counts sites that go into the tunnel, since they
        // are table entries too.
        QTest::newRow("sites into the tunnel past the bound") << none << 1 << bound - 1 << false << none << true
                                                              << false << false;
        QTest::newRow("a record's entries go with a disconnect")
                << none << 2 << bound - 2 << true << oneMore << true << true << true;
    }

    void entriesAcrossCalls()
    {
        QFETCH(QStringList, allowed);
        QFETCH(int, splitType);
        QFETCH(int, sites);
        QFETCH(bool, disconnect);
        QFETCH(QStringList, later);
        QFETCH(bool, allowedTaken);
        QFETCH(bool, peerTaken);
        QFETCH(bool, laterTaken);
        HookDaemon daemon;
        KillSwitch &killSwitch = m_fixture->killSwitch();
        if (!allowedTaken)
            QTest::ignoreMessage(QtCriticalMsg, kTooMany);
        QCOMPARE(killSwitch.addAllowedRange(allowed), allowedTaken);
        QCOMPARE(killSwitch.allowedRanges(), allowedTaken ? allowed : QStringList());
        const QJsonArray table = m_fixture->table();
        const QJsonObject peer = peerRequest({ { "splitTunnelType", splitType },
                                               { "splitTunnelSites", QJsonArray::fromStringList(addresses(100000, sites)) },
                                               { "killSwitchOption", "true" } });
        if (!peerTaken)
            QTest::ignoreMessage(QtWarningMsg, kPeerTooMany);
        QCOMPARE(killSwitch.enablePeerTraffic(peer), peerTaken);
        if (!peerTaken) {
            QCOMPARE(m_fixture->table(), table);
            QVERIFY(daemon.calls.isEmpty());
        }
        if (disconnect)
            QVERIFY(killSwitch.disableKillSwitch());
        if (later.isEmpty())
            return;
        const QStringList rangesBefore = killSwitch.allowedRanges();
        if (!laterTaken)
            QTest::ignoreMessage(QtCriticalMsg, kTooMany);
        QCOMPARE(killSwitch.addAllowedRange(later), laterTaken);
        if (!laterTaken)
            QCOMPARE(killSwitch.allowedRanges(), rangesBefore);
    }

    void strictMode_data()
    {
        // strict and tunnel describe the state before the step. The columns from storedStrict on
        // describe what must hold after it; the last three are verdicts for the uplink, the VPN
        // adapter and an address of the allowed range sent over the uplink.
        QTest::addColumn<bool>("strict");
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QJsonObject>("excludeAddr");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("storedStrict");
        QTest::addColumn<bool>("rangesKept");
        QTest::addColumn<bool>("earlierPolicyKept");
        QTest::addColumn<Verdict>("uplink");
        QTest::addColumn<Verdict>("vpnAdapter");
        QTest::addColumn<Verdict>("allowedRange");
        const QJsonObject none;
        QTest::newRow("init, strict") << true << false << "init" << none << 0 << true << false << true << kBlock
                                      << kBlock << kBlock;
        QTest::newRow("init, not strict") << false << false << "init" << none << 0 << false << false << true << kPermit
                                          << kPermit << kPermit;
        // The disable drops what the connection had let out, the allowed ranges and the adapter,
        // so all three packets are blocked and the earlier policy does not count as kept.
        QTest::newRow("disable, strict") << true << true << "disable" << none << 0 << true << false << false << kBlock
                                         << kBlock << kBlock;
        // A connection's block is held when its tunnel ends, as strict
        // mode's is, until the user's disconnect releases it.
        QTest::newRow("disable after a connection, not strict")
                << false << true << "disable" << none << 0 << false << false << false << kBlock << kBlock << kBlock;
        QTest::newRow("release after a connection, not strict")
                << false << true << "release" << none << 0 << false << false << false << kPermit << kPermit << kPermit;
        QTest::newRow("release after a connection, strict")
                << true << true << "release" << none << 0 << true << false << false << kBlock << kBlock << kBlock;
        // Blocks without strict mode and without a connection before it, and the stored flag stays
        // false.
        QTest::newRow("disable all traffic") << false << false << "disableAll" << none << 0 << false << false << true
                                             << kBlock << kBlock << kBlock;
        // Strict mode off lifts only its own block: the connection's stays.
        QTest::newRow("refresh false, connected") << true << true << "refresh false" << none << 0 << false << true
                                                  << true << kBlock << kPermit << kPermit;
        QTest::newRow("refresh false") << true << false << "refresh false" << none << 0 << false << false << true
                                       << kPermit << kPermit << kPermit;
        // Stores the flag and blocks at once; no init or disable is needed for strict mode to take
        // effect.
        QTest::newRow("refresh true") << false << false << "refresh true" << none << 0 << true << false << true
                                      << kBlock << kBlock << kBlock;
        // Turning strict on while connected keeps the tunnel working.
        QTest::newRow("refresh true, connected") << false << true << "refresh true" << none << 0 << true << false
                                                 << true << kBlock << kPermit << kPermit;
        // After an earlier connection the site mode's clean table is the
        // block that connection held.
        QTest::newRow("enable, type 1") << false << true << "enable" << QJsonObject { { "splitTunnelType", 1 } }
                                        << int(kVpnAdapter) << false << false << false << kBlock << kPermit << kBlock;
        QTest::newRow("enable, type 2") << false << true << "enable" << QJsonObject { { "splitTunnelType", 2 } }
                                        << int(kVpnAdapter) << false << false << false << kBlock << kPermit << kBlock;
        // Without strict mode or an earlier connection there is no block to hold, so the uplink
        // stays open after this call, whereas the two rows above start from a connection and end
        // blocked.
        QTest::newRow("enable, type 1, first connection")
                << false << false << "enable" << QJsonObject { { "splitTunnelType", 1 } } << int(kVpnAdapter) << false
                << false << true << kPermit << kPermit << kPermit;
        // A site mode's clean table in strict mode is the strict block: the
        // adapter still passes, nothing else.
        QTest::newRow("enable, type 1, strict") << true << true << "enable" << QJsonObject { { "splitTunnelType", 1 } }
                                                << int(kVpnAdapter) << true << false << false << kBlock << kPermit
                                                << kBlock;
        QTest::newRow("enable, type 2, strict") << true << true << "enable" << QJsonObject { { "splitTunnelType", 2 } }
                                                << int(kVpnAdapter) << true << false << false << kBlock << kPermit
                                                << kBlock;
        // For a full tunnel without strict mode this call alone leaves the uplink open and keeps
        // the earlier ranges, unlike types 1 and 2. refusedStrictBlock installs a peer record as
        // well before it counts on a block.
        QTest::newRow("enable, type 0") << false << true << "enable" << QJsonObject { { "splitTunnelType", 0 } }
                                        << int(kVpnAdapter) << false << true << true << kPermit << kPermit << kPermit;
        QTest::newRow("enable, no type") << false << true << "enable" << none << int(kVpnAdapter) << false << true
                                         << true << kPermit << kPermit << kPermit;
        // A negative index still answers true, but everything is blocked, the VPN adapter
        // included.
        QTest::newRow("enable, negative index") << false << false << "enable" << none << -1 << false << false << true
                                                << kBlock << kBlock << kBlock;
        // The largest int is taken like another positive index: the call answers true and blocks
        // nothing here.
        QTest::newRow("enable, huge index") << false << false << "enable" << none << std::numeric_limits<int>::max()
                                            << false << false << true << kPermit << kPermit << kPermit;
    }

    void strictMode()
    {
        QFETCH(bool, strict);
        QFETCH(bool, tunnel);
        QFETCH(QString, step);
        QFETCH(QJsonObject, excludeAddr);
        QFETCH(int, index);
        KillSwitch &killSwitch = m_fixture->killSwitch();
        // Set before the tunnel comes up, so that the connection is made in the mode the row
        // describes.
        KillSwitchFixture::setStrict(strict);
        if (tunnel) {
            QVERIFY(killSwitch.enableKillSwitch({}, int(kVpnAdapter)));
            QVERIFY(killSwitch.addAllowedRange({ "10.0.0.0/8" }));
        }
        // Taken after the preparation, so that the comparison below covers only what the step
        // itself changes.
        const KillSwitchPolicy before = KillSwitchFixture::policy();

        bool answer = false;
        if (step == "init")
            answer = killSwitch.init();
        else if (step == "disable")
            answer = killSwitch.disableKillSwitch();
        else if (step == "release")
            answer = killSwitch.release();
        else if (step == "disableAll")
            answer = killSwitch.disableAllTraffic();
        else if (step.startsWith("refresh"))
            answer = killSwitch.refresh(step.endsWith("true"));
        else
            answer = killSwitch.enableKillSwitch(excludeAddr, index);
        // Each step of this table has to succeed, those that end with everything blocked included:
        // blocking is a result here and not a failure.
        QVERIFY(answer);

        QTEST(KillSwitchFixture::storedStrict().toBool(), "storedStrict");
        QTEST(!killSwitch.allowedRanges().isEmpty(), "rangesKept");
        // keeps() looks one way only. A step may add blocks or entries and still pass, as strict
        // init does, but may not lose any.
        QTEST(keeps(before, KillSwitchFixture::policy()), "earlierPolicyKept");
        QTEST(m_fixture->verdict(web(kUplink)), "uplink");
        QTEST(m_fixture->verdict(web(kVpnAdapter)), "vpnAdapter");
        QTEST(m_fixture->verdict(web(kUplink, "10.1.2.3")), "allowedRange");
    }

    void peerTraffic_data()
    {
        // exceptions says whether the table holds peer exceptions afterwards. The columns from
        // dns2 on describe the InterfaceConfig given to the daemon and are not read for rows whose
        // answer is false.
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<bool>("engineFails");
        QTest::addColumn<int>("skippedSites");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("exceptions");
        QTest::addColumn<QString>("dns2");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QStringList>("allowedDns");
        QTest::addColumn<int>("inetIndex");
        QTest::addColumn<int>("vpnIndex");
        const QStringList all { "0.0.0.0/0", "::/0" };
        const QStringList server { "203.0.113.10" };
        const QStringList none;
        // Three entries are usable and two are not, a prefix that is no number and a JSON number.
        // Each of the two is skipped with a warning of its own, which is why the rows that read
        // this list expect two.
        const QJsonArray sites { "10.0.0.0/8", "192.168.1.77/24", "10.0.0.0/abc", "1.2.3.4", 5 };
        QJsonArray overLongList;
        // The loop runs one past the limit, to kMaxListEntries + 1 entries. Each is a valid
        // address and all are equal, so only the length can be refused, and repeated entries still
        // count.
        for (qsizetype i = 0; i <= PeerTrafficRequest::kMaxListEntries; ++i)
            overLongList.append("9.9.9.9");
        // Returns the row by reference, so the remaining columns can be streamed onto the call.
        // They have to follow in the order of the columns above.
        auto row = [](const char *name, const QJsonObject &changes) -> QTestData & {
            return QTest::newRow(name) << peerRequest(changes);
        };

        row("the client's resolver ignores dns2",
            { { "dns1", "172.29.172.254" }, { "dns2", "10.8.0.2" }, { "killSwitchOption", "true" } })
                << false << 0 << true << true << "" << all << server << none << none << 0 << 0;
        row("dns2 beside another resolver", { { "dns2", "10.8.0.2" }, { "killSwitchOption", "true" } })
                << false << 0 << true << true << "10.8.0.2" << all << server << none << none << 0 << 0;
        row("arrays stop at their first non-string",
            { { "splitTunnelApps", QJsonArray { "a.exe", 5, "b.exe" } },
              { "allowedDnsServers", QJsonArray { "9.9.9.9", QJsonObject {}, "8.8.8.8" } } })
                << false << 0 << true << false << "" << all << server << QStringList { "a.exe" }
                << QStringList { "9.9.9.9" } << 0 << 0;
        // A wrong JSON type in place of a list reads as an empty list and the record is still
        // taken. With type 1 and no sites, no range goes into the tunnel.
        row("objects for arrays", { { "splitTunnelApps", QJsonObject { { "a", "b" } } },
                                    { "allowedDnsServers", "9.9.9.9" }, { "splitTunnelSites", QJsonObject {} },
                                    { "splitTunnelType", 1 } })
                << false << 0 << true << false << "" << none << server << none << none << 0 << 0;
        const QList<std::pair<const char *, QJsonValue>> options {
            { "option empty", "" },        { "option 0", "0" },           { "option FALSE", "FALSE" },
            { "option true", "true" },     { "option yes", "yes" },       { "option JSON true", true },
            { "option JSON false", false }, { "option number", 1 },       { "option absent", QJsonValue::Undefined },
        };
        for (const auto &[name, value] : options) {
            // Only these three values switch the option on. The number 1 does not, though JSON
            // true does, and an absent key means off.
            const bool on = value == QJsonValue("true") || value == QJsonValue("yes") || value == QJsonValue(true);
            QJsonObject changes;
            if (!value.isUndefined())
                changes.insert("killSwitchOption", value);
            row(name, changes) << false << 0 << true << on << "" << all << server << none << none << 0 << 0;
        }
        // Type 1 turns the sites into the tunnel's ranges, normalised: host bits are cleared and a
        // single address gets /32.
        row("type 1 with sites", { { "splitTunnelType", 1 }, { "splitTunnelSites", sites }, { "killSwitchOption", true } })
                << false << 2 << true << true << "" << QStringList { "10.0.0.0/8", "192.168.1.0/24", "1.2.3.4/32" }
                << server << none << none << 0 << 0;
        row("type 2 with sites", { { "splitTunnelType", 2 }, { "splitTunnelSites", sites }, { "killSwitchOption", true } })
                << false << 2 << true << true << "" << all
                << QStringList { "203.0.113.10", "10.0.0.0/8", "192.168.1.77/24", "1.2.3.4" } << none << none << 0
                << 0;
        // Type 0 does not look at the sites, so even the malformed ones raise no warning.
        row("type 0 ignores sites", { { "splitTunnelType", 0 }, { "splitTunnelSites", sites } })
                << false << 0 << true << false << "" << all << server << none << none << 0 << 0;
        // Records the service refuses whole: nothing is installed, the daemon hears nothing.
        for (const auto &[name, changes] : QList<std::pair<const char *, QJsonObject>> {
                     { "type 7", { { "splitTunnelType", 7 }, { "splitTunnelSites", sites } } },
                     { "type as text", { { "splitTunnelType", "1" } } },
                     { "type 1.5", { { "splitTunnelType", 1.5 } } },
                     { "type -1", { { "splitTunnelType", -1 } } },
                     { "server with prefix 0", { { "vpnServer", "1.2.3.4/0" } } },
                     { "server is everything", { { "vpnServer", "0.0.0.0/0" } } },
                     { "server is a network", { { "vpnServer", "203.0.113.0/24" } } },
                     { "server 0.0.0.0", { { "vpnServer", "0.0.0.0" } } },
                     { "server multicast", { { "vpnServer", "224.0.0.1" } } },
                     { "server broadcast", { { "vpnServer", "255.255.255.255" } } },
                     { "server with a leading zero", { { "vpnServer", "203.0.113.010" } } },
                     { "server with a line end", { { "vpnServer", "203.0.113.10\n" } } },
                     { "server as a number", { { "vpnServer", 7 } } },
                     { "empty server", { { "vpnServer", "" } } },
                     { "two servers", { { "vpnServer", "203.0.113.10 203.0.113.11" } } },
                     { "default route as a site to leave out", { { "splitTunnelType", 2 }, { "splitTunnelSites", QJsonArray { "0.0.0.0/0" } } } },
                     { "a /7 site", { { "splitTunnelType", 1 }, { "splitTunnelSites", QJsonArray { "10.0.0.0/8", "10.0.0.0/7" } } } },
                     { "dns1 with a command after it", { { "dns1", "8.8.8.8 ; drop" } } },
                     { "dns1 with a leading zero", { { "dns1", "010.1.1.1" } } },
                     { "dns1 with a prefix", { { "dns1", "8.8.8.8/32" } } },
                     { "dns1 of this network", { { "dns1", "0.0.0.0" } } },
                     { "dns1 multicast", { { "dns1", "224.0.0.251" } } },
                     { "dns1 broadcast", { { "dns1", "255.255.255.255" } } },
                     { "dns1 with a line end", { { "dns1", "8.8.8.8\n" } } },
                     { "dns1 as a number", { { "dns1", 8 } } },
                     { "dns1 null", { { "dns1", QJsonValue::Null } } },
                     { "dns2 as IPv4 in IPv6", { { "dns2", "::ffff:1.2.3.4" } } },
                     { "dns2 IPv6", { { "dns2", "2001:db8::53" } } },
                     { "dns2 a name", { { "dns2", "dns.example" } } },
                     { "dns2 beside the client's resolver", { { "dns1", "172.29.172.254" }, { "dns2", "1.1.1.1 1.0.0.1" } } },
                     { "allowed DNS with a space", { { "allowedDnsServers", QJsonArray { " 9.9.9.9" } } } },
                     { "allowed DNS empty", { { "allowedDnsServers", QJsonArray { "" } } } },
                     { "allowed DNS IPv6", { { "allowedDnsServers", QJsonArray { "9.9.9.9", "::1" } } } },
                     { "allowed DNS a network", { { "allowedDnsServers", QJsonArray { "9.9.9.0/24" } } } },
                     // Longer lists than the kill switch filters at once, whatever their type.
                     { "more sites than the bound", { { "splitTunnelSites", overLongList } } },
                     { "more allowed DNS servers than the bound", { { "allowedDnsServers", overLongList } } },
                     { "more apps than the bound", { { "splitTunnelApps", overLongList } } },
             }) {
            QJsonObject request = changes;
            // The option is switched on so that missing peer exceptions prove the refusal; with it
            // off there would be none in any case.
            request.insert("killSwitchOption", "true");
            QTest::newRow(qPrintable(QStringLiteral("refused: %1").arg(QLatin1String(name))))
                    << peerRequest(request) << false << 0 << false << false << "" << none << server << none << none << 0 << 0;
        }
        // Empty texts stand for no server and are taken, unlike a null dns1 or an empty entry in
        // allowedDnsServers, which refuse the record.
        row("no DNS servers", { { "dns1", "" }, { "dns2", "" }, { "allowedDnsServers", QJsonArray {} } })
                << false << 0 << true << false << "" << all << server << none << none << 0 << 0;
        row("server written with /32", { { "vpnServer", "203.0.113.10/32" } })
                << false << 0 << true << false << "" << all << server << none << none << 0 << 0;
        // The narrowest prefix refused above is /7, so /8 is the widest site taken there and here.
        row("a /8 site", { { "splitTunnelType", 1 }, { "splitTunnelSites", QJsonArray { "10.0.0.0/8" } } })
                << false << 0 << true << false << "" << QStringList { "10.0.0.0/8" } << server << none << none << 0 << 0;
        row("indexes", { { "inetAdapterIndex", 7 }, { "vpnAdapterIndex", 5 } })
                << false << 0 << true << false << "" << all << server << none << none << 7 << 5;
        row("indexes as texts", { { "inetAdapterIndex", "7" }, { "vpnAdapterIndex", "5" } })
                << false << 0 << true << false << "" << all << server << none << none << 0 << 0;
        // A negative index reaches the daemon unchanged, while 1e12 does not fit an int and reads
        // as 0, just like an index given as text.
        row("negative and huge indexes", { { "inetAdapterIndex", -3 }, { "vpnAdapterIndex", 1e12 } })
                << false << 0 << true << false << "" << all << server << none << none << -3 << 0;
        row("firewall failure", { { "killSwitchOption", "true" }, { "inetAdapterIndex", 7 } })
                << true << 0 << false << false << "" << all << server << none << none << 0 << 0;
    }

    // A kill switch asked for in a split mode it does not know blocks
    // everything, keeps what it had, and answers false.
    void unknownSplitTypeKeepsTheBlock_data()
    {
        // The column holds a QJsonValue, so a row can carry any JSON type. A fraction, a text and
        // an array are as unknown as a number out of range; nothing is rounded or converted to a
        // known type.
        QTest::addColumn<QJsonValue>("type");
        QTest::newRow("7") << QJsonValue(7);
        QTest::newRow("-1") << QJsonValue(-1);
        QTest::newRow("1.5") << QJsonValue(1.5);
        QTest::newRow("text") << QJsonValue("1");
        QTest::newRow("array") << QJsonValue(QJsonArray { 1 });
    }

    void unknownSplitTypeKeepsTheBlock()
    {
        QFETCH(QJsonValue, type);
        KillSwitch &killSwitch = m_fixture->killSwitch();
        QVERIFY(killSwitch.addAllowedRange({ "10.0.0.0/8" }));
        const KillSwitchPolicy before = KillSwitchFixture::policy();
        QTest::ignoreMessage(QtWarningMsg, "Refusing a kill switch request with an unknown split-tunnel type");
        // A valid adapter index is passed on purpose: after the refusal not even that adapter may
        // pass, only what was allowed before.
        QVERIFY(!killSwitch.enableKillSwitch({ { "splitTunnelType", type } }, int(kVpnAdapter)));
        QCOMPARE(m_fixture->verdict(web(kUplink)), kBlock);
        QCOMPARE(m_fixture->verdict(web(kVpnAdapter)), kBlock);
        QCOMPARE(m_fixture->verdict(web(kUplink, "10.1.2.3")), kPermit);
        QCOMPARE(killSwitch.allowedRanges(), QStringList { "10.0.0.0/8" });
        QVERIFY(keeps(before, KillSwitchFixture::policy()));
    }

    void peerTraffic()
    {
        QFETCH(QJsonObject, request);
        QFETCH(bool, engineFails);
        QFETCH(int, skippedSites);
        QFETCH(bool, answer);
        HookDaemon daemon;
        // An engine failure logs a different text, announced below, so the refusal is expected
        // only when the record itself is at fault.
        if (!answer && !engineFails)
            QTest::ignoreMessage(QtWarningMsg, kPeerRefused);
        // One announcement covers one message, so each skipped site needs its own.
        for (int i = 0; i < skippedSites; ++i)
            QTest::ignoreMessage(QtWarningMsg, kSiteSkipped);
        if (engineFails) {
            // Refuses each load from here on, so a retry cannot rescue the call. Nothing has to be
            // cleared afterwards, since the next fixture brings its own nftables.
            m_fixture->nftables().refuseEveryRun();
            QTest::ignoreMessage(QtWarningMsg, "Peer firewall configuration failed");
        }

        QCOMPARE(m_fixture->killSwitch().enablePeerTraffic(request), answer);
        // Checked before the early return, so that refused and failed records are shown to leave
        // no exception in the table.
        QTEST(!KillSwitchFixture::policy().peerExceptions.isEmpty(), "exceptions");
        if (!answer) {
            QVERIFY(daemon.calls.isEmpty());
            return;
        }
        // Exactly two calls, in this order: the activation is prepared first and the split tunnel
        // applied second. Each gets its own adapter index, but both must carry the same
        // configuration, so the loop checks every field on both.
        QCOMPARE(daemon.calls.size(), 2);
        QCOMPARE(daemon.calls[0].hook, QByteArray("prepareActivation"));
        QCOMPARE(daemon.calls[1].hook, QByteArray("applySplitTunnel"));
        QTEST(daemon.calls[0].index, "inetIndex");
        QTEST(daemon.calls[1].index, "vpnIndex");
        for (const HookDaemon::Call &call : std::as_const(daemon.calls)) {
            const InterfaceConfig &config = call.config;
            QCOMPARE(config.primaryDnsServer, request.value("dns1").toString());
            QTEST(config.secondaryDnsServer, "dns2");
            // The record has no such field: the kill switch fills in this fixed text itself,
            // whatever the request says.
            QCOMPARE(config.serverPublicKey, QStringLiteral("openvpn"));
            QCOMPARE(config.serverIpv4Gateway, QStringLiteral("10.8.0.1"));
            QCOMPARE(config.serverIpv4AddrIn, QStringLiteral("203.0.113.10"));
            QTEST(rangeTexts(config.allowedIPAddressRanges), "ranges");
            QTEST(config.excludedAddresses, "excluded");
            QTEST(config.vpnDisabledApps, "apps");
            QTEST(config.allowedDnsServers, "allowedDns");
        }
    }

    // The kernel refuses the strict block: a block is tried once more, so
    // a refusal that passes still ends blocking, and one that lasts leaves
    // the table that blocked before it. A refused block falls back to
    // nothing, so the disable is never reached again from inside itself.
    void refusedStrictBlock_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("always");
        QTest::addColumn<bool>("answer");
        QTest::newRow("strict disable, refused once") << "disable" << false << true;
        QTest::newRow("strict init, refused once") << "init" << false << true;
        QTest::newRow("strict disable, refused every time") << "disable" << true << false;
        QTest::newRow("strict init, refused every time") << "init" << true << false;
    }

    void refusedStrictBlock()
    {
        QFETCH(QString, operation);
        QFETCH(bool, always);
        KillSwitch &killSwitch = m_fixture->killSwitch();
        // A full tunnel's table, which blocks the uplink already.
        HookDaemon daemon;
        QVERIFY(killSwitch.enableKillSwitch({}, int(kVpnAdapter)));
        QVERIFY(killSwitch.enablePeerTraffic(peerRequest({ { "killSwitchOption", "true" } })));
        // Switched on only after the tunnel's table is in place, so the first strict block is the
        // one the test provokes.
        KillSwitchFixture::setStrict(true);
        // The count includes the loads that set up the tunnel, so only the difference from here on
        // is compared.
        const int loadsBefore = m_fixture->nftables().runCount();
        if (always)
            m_fixture->nftables().refuseEveryRun();
        else
            m_fixture->nftables().refuseRun();
        QTEST(operation == "init" ? killSwitch.init() : killSwitch.disableKillSwitch(), "answer");
        // One attempt and one retry, whether the second succeeds or not. A third load would mean
        // that a refused block had started another one.
        QCOMPARE(m_fixture->nftables().runCount() - loadsBefore, 2);
        // Holds in all four rows: through the new strict block when the retry worked, and through
        // the tunnel's old table when it did not.
        QCOMPARE(m_fixture->verdict(web(kUplink)), kBlock);
        // Nothing is left running: the next disable works once the kernel does.
        m_fixture->nftables().clearRefusals();
        QVERIFY(killSwitch.disableKillSwitch());
        QCOMPARE(m_fixture->verdict(web(kUplink)), kBlock);
        QCOMPARE(m_fixture->verdict(web(kVpnAdapter)), kBlock);
    }

    // A missing or unreadable value reads false; a written one can be
    // changed by the service's user only.
    void strictFlagFile()
    {
        KillSwitch &killSwitch = m_fixture->killSwitch();
        QFile broken(KillSwitchFixture::settings().filePath());
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The key's name is in the broken text on purpose: finding the name must not be enough to
        // read the flag as set.
        broken.write("\x01\x02[[[strictKillSwitchEnabled\n");
        broken.close();
        QVERIFY(!killSwitch.isStrictKillSwitchEnabled());
        QVERIFY(QFile::remove(KillSwitchFixture::settings().filePath()));
        QVERIFY(!killSwitch.isStrictKillSwitchEnabled());
        // Goes through the kill switch and not through setStrict, so that the file removed above
        // is created anew, with the permissions checked below.
        QVERIFY(killSwitch.refresh(true));
        QVERIFY(killSwitch.isStrictKillSwitchEnabled());
        const QFileInfo file(KillSwitchFixture::settings().filePath());
        // Nor may another user read who owns the protection.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(file.permissions() & others, QFile::Permissions());
        // Others may read the folder but not write to it: with write access to a folder a user can
        // replace a file there, whatever the file's own permissions are.
        QCOMPARE(QFileInfo(file.path()).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
        QVERIFY(killSwitch.refresh(false));
        QVERIFY(!killSwitch.isStrictKillSwitchEnabled());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include has to stay below,
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKillSwitch)
#include "tst_killswitch.moc"
