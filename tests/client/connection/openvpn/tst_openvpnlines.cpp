/*
 * Checks the parsers that turn OpenVPN's management lines into addresses, pushed settings, traffic
 * totals and wording for the console, and the watch that notices when a server has gone quiet.
 * Most checks come as a pair: a table of named rows, then a function that QTest runs once for each
 * row. The parsers are called with a single line of text and share no state, so the rows are
 * independent of one another. The watch does keep state, and it is driven through a simulated
 * clock, so no real time passes. Refused input matters as much as accepted input here: a damaged,
 * doubled or contradictory line has to give nothing rather than a partial result.
 */
#include <QTest>

#include "client/connection/openvpn/openvpnlines.h"
#include "client/connection/openvpn/serversilencewatch.h"

using namespace corvel;

// Table columns travel through QTest as metatypes, so the two optional types that appear as
// columns further down are declared here.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

// What the protocol takes from OpenVPN's management lines. Every line
// arrives already simplified, as the reader passes it on.
class TestOpenVpnLines : public QObject
{
    Q_OBJECT
private slots:
    // Each text is put to two separate predicates, so a row states both answers. They do not
    // exclude each other, and neither is the negation of the other.
    void usableAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("netmask");
        QTest::newRow("tunnel address") << "10.8.0.6" << true << false;
        QTest::newRow("highest unicast octet") << "223.255.255.254" << true << false;
        QTest::newRow("netmask") << "255.255.255.0" << false << true;
        // One set bit followed by 31 clear ones is a contiguous mask, and a first octet of 128 is
        // also an ordinary unicast address, so both answers are true.
        QTest::newRow("one bit") << "128.0.0.0" << true << true;
        QTest::newRow("all ones") << "255.255.255.255" << false << true;
        // The set bits resume after a zero octet, so this is no mask although each octet on its
        // own could belong to one.
        QTest::newRow("gap in the mask") << "255.0.255.0" << false << false;
        QTest::newRow("null") << "0.0.0.0" << false << false;
        QTest::newRow("loopback") << "127.0.0.1" << false << false;
        QTest::newRow("multicast") << "224.0.0.1" << false << false;
        QTest::newRow("leading zero") << "10.8.0.06" << false << false;
        QTest::newRow("short form") << "10.8.6" << false << false;
        QTest::newRow("blank around") << " 10.8.0.6" << false << false;
        QTest::newRow("IPv6") << "fe80::1" << false << false;
        QTest::newRow("empty") << "" << false << false;
        // A QString keeps an embedded NUL, so this text has nine characters although it would
        // print like the first row. It has to be refused as a whole.
        QTest::newRow("NUL inside") << QString("10.8.0.6") + QChar(0) << false << false;
    }
    void usableAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QFETCH(bool, netmask);
        QCOMPARE(isUsableIpv4Address(text), usable);
        QCOMPARE(isContiguousNetmask(text), netmask);
    }

    // The fields after the prefix are time, state, result, tunnel address and server address. An
    // empty expected text means that the reader found nothing it may use.
    void connectedState_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("server");
        QTest::newRow("connected") << ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.6,203.0.113.5,1194,," << "10.8.0.6"
                                   << "203.0.113.5";
        // Four fields are enough for the tunnel address. The missing fifth one costs just the
        // server address.
        QTest::newRow("exactly four fields") << ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.6" << "10.8.0.6" << "";
        QTest::newRow("server a name") << ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.6,vpn.example,1194,,"
                                       << "10.8.0.6" << "";
        QTest::newRow("server loopback") << ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.6,127.0.0.1,1194,,"
                                         << "10.8.0.6" << "";
        // The server field is good by itself, yet it is dropped too: without a usable tunnel
        // address the line does not count as a connection.
        QTest::newRow("null address") << ">STATE:1700000000,CONNECTED,SUCCESS,0.0.0.0,203.0.113.5,1194,," << ""
                                      << "";
        QTest::newRow("too few fields") << ">STATE:1700000000,CONNECTED,SUCCESS" << "" << "";
        QTest::newRow("no commas") << ">STATE:1700000000 CONNECTED SUCCESS 10.8.0.6" << "" << "";
        QTest::newRow("error instead of success") << ">STATE:1700000000,CONNECTED,ERROR,10.8.0.6,203.0.113.5" << ""
                                                  << "";
        // The address stands in the same position as in a CONNECTED line, so the state's name has
        // to decide and not the shape of the line.
        QTest::newRow("another state") << ">STATE:1700000000,ASSIGN_IP,,10.8.0.6,203.0.113.5,,," << "" << "";
        QTest::newRow("lower case") << ">STATE:1700000000,connected,success,10.8.0.6" << "" << "";
        QTest::newRow("not a state line") << ">LOG:1700000000,,CONNECTED,SUCCESS,10.8.0.6,203.0.113.5" << "" << "";
        QTest::newRow("NUL in the address") << QString(">STATE:1,CONNECTED,SUCCESS,10.8.0.6") + QChar(0) + ","
                                            << "" << "";
        // The 65536 commas make as many empty fields. The address before them is still found, and
        // the empty server field gives an empty text.
        QTest::newRow("64 KiB of fields") << ">STATE:1,CONNECTED,SUCCESS,10.8.0.6," + QString(65536, ',')
                                          << "10.8.0.6" << "";
    }
    void connectedState()
    {
        QFETCH(QString, line);
        QFETCH(QString, address);
        QFETCH(QString, server);
        QCOMPARE(stateConnectedLocalAddress(line), address);
        QCOMPARE(stateConnectedServerAddress(line), server);
    }

    // Refused rows fill the last three columns with empty values just to complete the row;
    // pushReply() does not fetch them when nothing was parsed.
    void pushReply_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("localAddress");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("subnet");

        // The closing quote belongs to the log line and not to the netmask. Some rows carry it and
        // some do not, and both forms have to parse.
        QTest::newRow("subnet") << "route-gateway 10.8.0.1,topology subnet,ping 10,ifconfig 10.8.0.6 255.255.255.0'"
                                << true << "10.8.0.6" << "10.8.0.1" << true;
        QTest::newRow("subnet without gateway") << "topology subnet,ifconfig 10.8.0.6 255.255.255.0"
                                                << true << "10.8.0.6" << "" << true;
        QTest::newRow("net30 by default") << "ifconfig 10.8.0.6 10.8.0.5'" << true << "10.8.0.6" << "10.8.0.5" << false;
        QTest::newRow("net30 named") << "topology net30,ifconfig 10.8.0.6 10.8.0.5" << true << "10.8.0.6" << "10.8.0.5"
                                     << false;
        QTest::newRow("net30 gateway pushed") << "route-gateway 10.8.0.9,ifconfig 10.8.0.6 10.8.0.5" << true
                                              << "10.8.0.6" << "10.8.0.9" << false;
        QTest::newRow("p2p") << "topology p2p,ifconfig 10.8.0.6 10.8.0.77" << true << "10.8.0.6" << "10.8.0.77" << false;
        QTest::newRow("blanks and empty options") << ",, ifconfig  10.8.0.6   10.8.0.5 ,,ping 10'" << true << "10.8.0.6"
                                                  << "10.8.0.5" << false;

        QTest::newRow("net30 peer last of its block") << "ifconfig 10.8.0.6 10.8.0.7" << false << "" << "" << false;
        QTest::newRow("net30 peer first of its block") << "ifconfig 10.8.0.6 10.8.0.4" << false << "" << "" << false;
        QTest::newRow("net30 peer in another block") << "ifconfig 10.8.0.6 10.8.0.9" << false << "" << "" << false;
        QTest::newRow("net30 peer is the local address") << "ifconfig 10.8.0.6 10.8.0.6" << false << "" << "" << false;
        QTest::newRow("net30 with a netmask") << "ifconfig 10.8.0.6 255.255.255.252" << false << "" << "" << false;
        QTest::newRow("p2p with a netmask") << "topology p2p,ifconfig 10.8.0.6 255.255.255.0" << false << "" << ""
                                            << false;
        QTest::newRow("subnet with an address") << "topology subnet,ifconfig 10.8.0.6 10.8.0.5" << false << "" << ""
                                                << false;
        QTest::newRow("netmask as the local address") << "topology subnet,ifconfig 255.255.255.0 255.255.255.0" << false
                                                      << "" << "" << false;
        // A repeated option makes the whole reply invalid even when both copies agree. The same
        // holds for ifconfig and route-gateway in the rows below.
        QTest::newRow("two topologies") << "topology subnet,topology subnet,ifconfig 10.8.0.6 255.255.255.0" << false
                                        << "" << "" << false;
        QTest::newRow("two ifconfigs") << "ifconfig 10.8.0.6 10.8.0.5,ifconfig 10.8.0.6 10.8.0.5" << false << "" << ""
                                       << false;
        QTest::newRow("two gateways") << "route-gateway 10.8.0.1,route-gateway 10.8.0.1,topology subnet,"
                                         "ifconfig 10.8.0.6 255.255.255.0" << false << "" << "" << false;
        QTest::newRow("ifconfig without a second address") << "ifconfig 10.8.0.6" << false << "" << "" << false;
        QTest::newRow("topology without a value") << "topology,ifconfig 10.8.0.6 10.8.0.5" << false << "" << ""
                                                  << false;
        QTest::newRow("unknown topology") << "topology star,ifconfig 10.8.0.6 10.8.0.5" << false << "" << "" << false;
        QTest::newRow("gateway is a netmask") << "route-gateway 255.255.255.0,topology subnet,"
                                                 "ifconfig 10.8.0.6 255.255.255.0" << false << "" << "" << false;
        QTest::newRow("gateway is the local address") << "route-gateway 10.8.0.6,topology subnet,"
                                                         "ifconfig 10.8.0.6 255.255.255.0" << false << "" << "" << false;
        QTest::newRow("no ifconfig") << "route-gateway 10.8.0.1,topology subnet" << false << "" << "" << false;
        QTest::newRow("unusable local address") << "topology subnet,ifconfig 0.0.0.0 255.255.255.0" << false << ""
                                                << "" << false;
        // This row has no closing quote, so the NUL is the very last character of the line and
        // sticks to the second address.
        QTest::newRow("NUL in an address") << QString("ifconfig 10.8.0.6 10.8.0.5") + QChar(0) << false << "" << ""
                                           << false;
    }
    // Puts the log prefix and the PUSH_REPLY marker before the row's options, because
    // parsePushReply() finds the options by that marker.
    void pushReply()
    {
        QFETCH(QString, options);
        QFETCH(bool, parsed);
        const QString line = ">LOG:1700000000,,PUSH: Received control message: 'PUSH_REPLY," + options;
        const std::optional<PushedTunnelSettings> settings = parsePushReply(line);
        QCOMPARE(settings.has_value(), parsed);
        // A refused line leaves the optional empty, and dereferencing it then would be undefined,
        // so the fields are compared for accepted rows alone.
        if (parsed) {
            QFETCH(QString, localAddress);
            QFETCH(QString, gateway);
            QFETCH(bool, subnet);
            QCOMPARE(settings->localAddress, localAddress);
            QCOMPARE(settings->gateway, gateway);
            QCOMPARE(settings->subnetTopology, subnet);
        }
    }

    // Valid options without the PUSH_REPLY marker must give nothing, and neither may a push
    // request or a very long line of other text.
    void pushReplyNeedsItsMarker()
    {
        QVERIFY(!parsePushReply(">LOG:1,,PUSH: Received control message: 'PUSH_REQUEST'"));
        QVERIFY(!parsePushReply("ifconfig 10.8.0.6 10.8.0.5"));
        QVERIFY(!parsePushReply(QString(65536, 'A')));
    }

    void byteCount_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qulonglong>("received");
        QTest::addColumn<qulonglong>("sent");
        QTest::newRow("two totals") << ">BYTECOUNT:1000,2000" << true << 1000ull << 2000ull;
        QTest::newRow("zero") << ">BYTECOUNT:0,0" << true << 0ull << 0ull;
        // This is 2^64 - 1, the largest value of an unsigned 64-bit total. The "too large" row is
        // one higher and has to be refused instead of wrapping round to 0.
        QTest::newRow("largest") << ">BYTECOUNT:18446744073709551615,1" << true << 18446744073709551615ull << 1ull;
        QTest::newRow("one number") << ">BYTECOUNT:1000" << false << 0ull << 0ull;
        QTest::newRow("three numbers") << ">BYTECOUNT:1,2,3" << false << 0ull << 0ull;
        QTest::newRow("not a number") << ">BYTECOUNT:1000,abc" << false << 0ull << 0ull;
        QTest::newRow("negative") << ">BYTECOUNT:-1,2" << false << 0ull << 0ull;
        QTest::newRow("too large") << ">BYTECOUNT:18446744073709551616,1" << false << 0ull << 0ull;
        QTest::newRow("empty part") << ">BYTECOUNT:,2" << false << 0ull << 0ull;
        // The prefix has to match up to its colon. Otherwise the client number 1 of this form
        // could be taken for a total.
        QTest::newRow("client form") << ">BYTECOUNT_CLI:1,1000,2000" << false << 0ull << 0ull;
        QTest::newRow("not at the start") << ">LOG:>BYTECOUNT:1,2" << false << 0ull << 0ull;
        QTest::newRow("NUL") << QString(">BYTECOUNT:1") + QChar(0) + ",2" << false << 0ull << 0ull;
    }
    void byteCount()
    {
        QFETCH(QString, line);
        QFETCH(bool, read);
        const std::optional<ByteCount> count = parseByteCountLine(line);
        QCOMPARE(count.has_value(), read);
        if (read) {
            QFETCH(qulonglong, received);
            QFETCH(qulonglong, sent);
            QCOMPARE(count->received, received);
            QCOMPARE(count->sent, sent);
        }
    }

    void routeGateway_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<QString>>("gateway");
        QTest::newRow("Linux best gateway")
                << ">LOG:1700000000,,net_route_v4_best_gw result: via 10.213.0.1 dev kyvc1" << std::optional<QString>("10.213.0.1");
        QTest::newRow("Linux line of another shape")
                << ">LOG:1700000000,,net_route_v4_best_gw query: dst 0.0.0.0" << std::optional<QString>();
        // The gateway is the part before the slash. In the next row the slash and mask are
        // missing, and the line is then not used at all.
        QTest::newRow("ROUTE_GATEWAY with mask")
                << ">LOG:1700000000,,ROUTE_GATEWAY 192.168.1.1/255.255.255.0 IFACE=eth0 HWADDR=00:11:22:33:44:55"
                << std::optional<QString>("192.168.1.1");
        QTest::newRow("ROUTE_GATEWAY without mask")
                << ">LOG:1700000000,,ROUTE_GATEWAY 192.168.1.1 IFACE=eth0" << std::optional<QString>();
        QTest::newRow("ROUTE_GATEWAY at the start") << "ROUTE_GATEWAY 192.168.1.1/255.255.255.0" << std::optional<QString>();
    }
    void routeGateway()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<QString>, gateway);
        QCOMPARE(routeGatewayFromLogLine(line), gateway);
    }

    void pushedPing_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<std::optional<int>>("seconds");
        QTest::newRow("ping and restart") << "route-gateway 10.8.0.1,ping 10,ping-restart 60" << std::optional<int>(10);
        // The option's whole name has to match: "ping-restart 60" begins with "ping" but is no
        // ping interval.
        QTest::newRow("restart alone") << "ping-restart 60" << std::optional<int>();
        QTest::newRow("none") << "topology subnet" << std::optional<int>();
        QTest::newRow("one second") << "ping 1" << std::optional<int>(1);
        QTest::newRow("an hour") << "ping 3600" << std::optional<int>(3600);
        QTest::newRow("zero") << "ping 0" << std::optional<int>();
        QTest::newRow("over an hour") << "ping 3601" << std::optional<int>();
        // Twenty digits exceed even a 64-bit integer, so the conversion itself has to fail, not
        // just the check against 3600.
        QTest::newRow("huge") << "ping 99999999999999999999" << std::optional<int>();
        QTest::newRow("negative") << "ping -5" << std::optional<int>();
        QTest::newRow("two of them") << "ping 10,ping 20" << std::optional<int>();
        QTest::newRow("no value") << "ping" << std::optional<int>();
        QTest::newRow("two values") << "ping 10 20" << std::optional<int>();
    }
    void pushedPing()
    {
        QFETCH(QString, options);
        QFETCH(std::optional<int>, seconds);
        const QString line = QStringLiteral(">LOG:1700000000,,PUSH: Received control message: 'PUSH_REPLY,") + options
                             + QStringLiteral("'");
        QCOMPARE(pushedPingSeconds(line), seconds);
        // The same options without the PUSH_REPLY marker give nothing, even where the row expects
        // a value.
        QCOMPARE(pushedPingSeconds(options), std::optional<int>());
    }

    // The console says what OpenVPN reports in OpenVPN's own words; nothing
    // of the line that is not one of them (an address, a time) passes.
    void stateWords_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("words");
        // The state is given in lower case while the reason keeps its spelling. The time and both
        // addresses of the line are left out.
        QTest::newRow("connected") << ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.6,10.1.2.3,1194,,"
                                   << "OpenVPN state connected after SUCCESS";
        QTest::newRow("dead server") << ">STATE:1700000001,RECONNECTING,ping-restart,,,,,"
                                     << "OpenVPN state reconnecting after ping-restart";
        // The underscore of the state's name becomes a blank, and an empty reason drops the word
        // "after" along with it.
        QTest::newRow("get config") << ">STATE:1700000000,GET_CONFIG,,,,,," << "OpenVPN state get config";
        // An address in the place of the reason is left out and the state is still told. An
        // unknown state, as in the next row, silences the line altogether.
        QTest::newRow("unknown reason") << ">STATE:1700000000,EXITING,10.0.0.1,,,,," << "OpenVPN state exiting";
        QTest::newRow("unknown state") << ">STATE:1700000000,HACKED,SUCCESS" << "";
        QTest::newRow("log line") << ">LOG:1700000000,,Inactivity timeout (--ping-restart), restarting" << "";
        QTest::newRow("not at the start") << ">LOG:>STATE:1,CONNECTED,SUCCESS" << "";
    }
    void stateWords()
    {
        QFETCH(QString, line);
        QFETCH(QString, words);
        QCOMPARE(stateLineEvent(line), words);
    }

    // The server's pings keep the received total growing; a total that
    // stands still longer than the limit is a server gone, said once.
    void silenceWatch_data()
    {
        QTest::addColumn<int>("pushedPing");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("no pushed ping: nobody watches") << 0 << 0;
        // The rows fit a limit of the ping interval plus 5 s with a floor of 15 s: 10 + 5 is 15, 1
        // + 5 is raised to 15, and 30 + 5 is 35.
        QTest::newRow("ping 10: 15 s") << 10 << 15000;
        QTest::newRow("ping 1: 15 s") << 1 << 15000;
        QTest::newRow("ping 30: beyond it") << 30 << 35000;
    }
    void silenceWatch()
    {
        QFETCH(int, pushedPing);
        QFETCH(int, limitMs);
        QCOMPARE(ServerSilenceWatch::limitMsFor(pushedPing), limitMs);
        qint64 now = 1000;
        // The watch reads its time through this function, which captures the variable by
        // reference. Advancing the variable is therefore all it takes to let time pass.
        ServerSilenceWatch watch([&now] { return now; });
        watch.start(ServerSilenceWatch::limitMsFor(pushedPing));
        QCOMPARE(watch.isWatching(), limitMs > 0);
        quint64 received = 100;
        // Growing totals, each second, never count as silence.
        for (int second = 0; second < 60; ++second, now += 1000)
            QVERIFY(!watch.silentAfter(received += 50));
        // The loop has already moved the clock on after its last call. It ends at 61000 while the
        // total last grew at 60000, hence the 1000 taken off.
        const qint64 lastGrowth = now - 1000;
        for (; now - lastGrowth < limitMs; now += 1000)
            QVERIFY(!watch.silentAfter(received));
        // The loop above stops just short of the limit. With 15000 its last call is at 74000, and
        // this one at 75000 is exactly 15 s after the growth, which already counts as silence.
        // With a limit of 0 the loop does not run and nothing is reported.
        QCOMPARE(watch.silentAfter(received), limitMs > 0);
        // Reporting the silence ends the watch, so the same total at the same time is not reported
        // a second time.
        QVERIFY(!watch.silentAfter(received));
        QVERIFY(!watch.isWatching());
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnLines)
#include "tst_openvpnlines.moc"
