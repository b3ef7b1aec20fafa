/*
 * Compares the protocol lookups of ProtocolProps with a table written out by hand: texts, default
 * ports and transports, what may be changed, the port for a new installation and the service.
 * Fixed install ports are compared directly, while drawn ones are sampled and checked for range
 * and spread. Further slots cover the transport names in both directions and numbers that are no
 * enumerator. A port of -1 stands for no port throughout.
 */
#include <QTest>

#include "common/core/protocolprops.h"

using namespace corvel;
using P = Proto;
using T = TransportProto;
using S = ServiceType;

namespace {
// The marker must differ from -1, which is a real expected result, and from any valid port.
constexpr int kRandom = -2; // install port drawn from 30000-49999
}

class TestProtocolProps : public QObject
{
    Q_OBJECT
private slots:
    void table_data()
    {
        QTest::addColumn<P>("proto");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("portChangeable");
        QTest::addColumn<T>("transport");
        QTest::addColumn<bool>("transportChangeable");
        QTest::addColumn<int>("installPort");
        QTest::addColumn<S>("service");

        const auto row = [](const char *tag, P p, const char *text, const char *name, int port, bool portChangeable,
                            T transport, bool transportChangeable, int installPort, S service) {
            QTest::newRow(tag) << p << text << name << port << portChangeable << transport << transportChangeable
                               << installPort << service;
        };
        // Unknown answers with neutral values: empty texts, no port, UDP and no service. Numbers
        // outside the enumeration are expected to give the same text, ports and transport.
        row("Unknown", P::Unknown, "", "", -1, false, T::Udp, false, -1, S::None);
        // OpenVPN is the one protocol whose transport can be changed.
        row("OpenVpn", P::OpenVpn, "openvpn", "OpenVPN", 1194, true, T::Udp, true, kRandom, S::Vpn);
        // The default port and the install port are separate answers: WireGuard has the default
        // 51820, but a new installation draws a port at random.
        row("WireGuard", P::WireGuard, "wireguard", "WireGuard", 51820, true, T::Udp, false, kRandom, S::Vpn);
        row("Cwg", P::Cwg, "cwg", "CorvelWG", 55424, true, T::Udp, false, kRandom, S::Vpn);
        // A port of -1 goes with an unchangeable port here, as in the other rows without a port.
        row("Ikev2", P::Ikev2, "ikev2", "IKEv2", -1, false, T::Udp, false, -1, S::Vpn);
        row("Xray", P::Xray, "xray", "XRay", 443, true, T::Tcp, false, 443, S::Vpn);
        row("SSXray", P::SSXray, "ssxray", "Shadowsocks", -1, false, T::Tcp, false, -1, S::None);
        row("TorWebSite", P::TorWebSite, "torwebsite", "Website in Tor network", -1, false, T::Tcp, false, -1, S::Other);
        // DNS shows that having a port does not make it changeable: 53 is fixed both as default
        // and for the installation.
        row("Dns", P::Dns, "dns", "DNS Service", 53, false, T::Udp, false, 53, S::Other);
        row("Sftp", P::Sftp, "sftp", "SFTP service", 222, true, T::Tcp, false, 222, S::Other);
        row("Socks5Proxy", P::Socks5Proxy, "socks5proxy", "SOCKS5 proxy server", 38080, true, T::Tcp, false, kRandom, S::Other);
        row("MtProxy", P::MtProxy, "mtproxy", "MTProxy (Telegram)", 443, true, T::Tcp, false, 443, S::Other);
        row("Telemt", P::Telemt, "telemt", "Telemt (Telegram)", 443, true, T::Tcp, false, 443, S::Other);
        row("TProxy", P::TProxy, "tproxy", "TProxy (Telegram WEB)", 443, true, T::Tcp, false, 443, S::Other);
    }
    void table()
    {
        QFETCH(P, proto);
        QFETCH(QString, text);
        QFETCH(QString, displayName);
        QFETCH(int, port);
        QFETCH(bool, portChangeable);
        QFETCH(T, transport);
        QFETCH(bool, transportChangeable);
        QFETCH(int, installPort);
        QFETCH(S, service);

        QCOMPARE(ProtocolProps::protoToString(proto), text);
        // The key is the protocol text plus a fixed ending, so a changed protocol text also
        // changes the key under which its configuration data is found.
        QCOMPARE(ProtocolProps::protoConfigDataKey(proto), text + QStringLiteral("_config_data"));
        QCOMPARE(ProtocolProps::protocolHumanNames().value(proto), displayName);
        // For Unknown value() gives an empty name whether or not there is an entry, so contains()
        // has to show that there is none.
        QCOMPARE(ProtocolProps::protocolHumanNames().contains(proto), proto != P::Unknown);
        QCOMPARE(ProtocolProps::defaultPort(proto), port);
        QCOMPARE(ProtocolProps::defaultPortChangeable(proto), portChangeable);
        QCOMPARE(ProtocolProps::defaultTransportProto(proto), transport);
        QCOMPARE(ProtocolProps::defaultTransportProtoChangeable(proto), transportChangeable);
        QCOMPARE(ProtocolProps::protocolService(proto), service);
        // A fixed port needs a single call; the sampling below is for the protocols marked with
        // kRandom.
        if (installPort != kRandom) {
            QCOMPARE(ProtocolProps::getPortForInstall(proto), installPort);
            return;
        }
        QSet<int> drawn;
        for (int i = 0; i < 200; ++i) {
            const int value = ProtocolProps::getPortForInstall(proto);
            // Both ends of the range are allowed. The message shows the number that fell outside,
            // as a random value cannot be found again by a second run.
            QVERIFY2(value >= 30000 && value <= 49999, qPrintable(QString::number(value)));
            drawn.insert(value);
        }
        // Of 200 draws from 20000 ports about 199 are different on average, so the bound of 100 is
        // far from failing by chance, while a port drawn once and kept would leave the set with
        // one entry.
        QVERIFY(drawn.size() > 100); // a new draw on every call
    }

    void configDataKeys()
    {
        QCOMPARE(ProtocolProps::protoConfigDataKey(P::OpenVpn), QStringLiteral("openvpn_config_data"));
        QCOMPARE(ProtocolProps::protoConfigDataKey(P::Xray), QStringLiteral("xray_config_data"));
        QCOMPARE(ProtocolProps::protoConfigDataKey(P::Unknown), QStringLiteral("_config_data"));
        // The table has 14 protocols, and Unknown has no name, which leaves 13.
        QCOMPARE(ProtocolProps::protocolHumanNames().size(), 13);
    }

    void transportRoundTrip_data()
    {
        QTest::addColumn<T>("transport");
        QTest::addColumn<QString>("text");
        QTest::newRow("udp") << T::Udp << "udp";
        QTest::newRow("tcp") << T::Tcp << "tcp";
        QTest::newRow("both") << T::TcpAndUdp << "tcpandudp";
    }
    void transportRoundTrip()
    {
        QFETCH(T, transport);
        QFETCH(QString, text);
        QCOMPARE(ProtocolProps::transportProtoToString(transport), text);
        QCOMPARE(ProtocolProps::transportProtoToString(transport, P::Xray), text); // protocol ignored
        // Reading back must give the same transport, so the text for both transports has to be as
        // distinct as the single ones.
        QCOMPARE(ProtocolProps::transportProtoFromString(text), transport);
    }

    // Unlike container ids, transport names are read without regard to letter case. Blanks are not
    // trimmed, and whatever is not recognised becomes UDP, so a caller cannot tell "udp" from a
    // misspelt text.
    void transportProtoFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<T>("expected");
        QTest::newRow("upper case") << "TCP" << T::Tcp;
        QTest::newRow("mixed case") << "TcpAndUdp" << T::TcpAndUdp;
        QTest::newRow("unknown") << "sctp" << T::Udp;
        QTest::newRow("blank around") << " tcp" << T::Udp;
        QTest::newRow("empty") << "" << T::Udp;
    }
    void transportProtoFromString()
    {
        QFETCH(QString, text);
        QFETCH(T, expected);
        QCOMPARE(ProtocolProps::transportProtoFromString(text), expected);
    }

    void valuesOutsideTheEnumerations_data()
    {
        QTest::addColumn<int>("value");
        // The tag names two limits: 3 is the first number past the transports and 14 the first
        // past the protocols.
        QTest::newRow("3/14") << 14;
        QTest::newRow("-1") << -1;
    }
    void valuesOutsideTheEnumerations()
    {
        QFETCH(int, value);
        QCOMPARE(ProtocolProps::transportProtoToString(T(value)), QString());
        // The number 3 is tested in both rows, because 14 and -1 would not show a transport table
        // that is one entry too long.
        QCOMPARE(ProtocolProps::transportProtoToString(T(3)), QString());
        QCOMPARE(ProtocolProps::protoToString(P(value)), QString());
        QCOMPARE(ProtocolProps::defaultPort(P(value)), -1);
        QCOMPARE(ProtocolProps::getPortForInstall(P(value)), -1);
        QCOMPARE(ProtocolProps::defaultTransportProto(P(value)), T::Udp);
    }
};

QTEST_GUILESS_MAIN(TestProtocolProps)
#include "tst_protocolprops.moc"
