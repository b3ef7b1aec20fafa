/*
 * Compares the container lookups of ContainerProps with a table written out by hand. Qt Test calls
 * a slot ending in _data first and then runs the slot of the same name once for each row it made,
 * so the columns and the QFETCH lines must agree in name and type. The table slot reads from a
 * container to its properties, containerFromString goes from a text back to a container, and
 * further slots check the totals, the texts and numbers that are no enumerator. The slots share no
 * state, so one can be run alone.
 */
#include <QTest>

#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"

using namespace corvel;
using C = DockerContainer;

class TestContainerProps : public QObject
{
    Q_OBJECT
private slots:
    // A new container needs a row here and new totals in allContainersInOrder. Leaving out the row
    // alone fails nothing, because the rows are not counted against the enumeration.
    void table_data()
    {
        QTest::addColumn<C>("container");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<Proto>("protocol");
        QTest::addColumn<ServiceType>("service");
        QTest::addColumn<bool>("shareable");
        QTest::addColumn<int>("installOrder");
        QTest::addColumn<QString>("protocolText");

        // The values must be streamed in the order of the addColumn calls, as Qt Test checks their
        // types only when the test runs. A const char pointer is stored as a QString, which is
        // what the text columns expect.
        const auto row = [](const char *tag, C c, const char *id, const char *type, const char *name, Proto p,
                            ServiceType s, bool shareable, int order, const char *protocolText) {
            QTest::newRow(tag) << c << id << type << name << p << s << shareable << order << protocolText;
        };
        using P = Proto;
        using S = ServiceType;
        // None counts as shareable although it has neither a protocol nor a service, so shareable
        // does not mean that something is installed.
        row("None", C::None, "none", "none", "Not installed", P::Unknown, S::None, true, 0, "none");
        row("Cwg", C::Cwg, "corvel-cwg", "cwg", "CorvelWG", P::Cwg, S::Vpn, true, 0, "cwg");
        // Cwg and Cwg2 share type text, name and protocol. Only the id and the install order tell
        // them apart, so neither the type text nor the protocol is enough to find the container
        // again.
        row("Cwg2", C::Cwg2, "corvel-cwg2", "cwg", "CorvelWG", P::Cwg, S::Vpn, true, 1, "cwg");
        row("WireGuard", C::WireGuard, "corvel-wireguard", "wireguard", "WireGuard", P::WireGuard, S::Vpn, true, 2, "wireguard");
        // The install order does not follow the order of the rows: XRay with 3 stands before
        // OpenVPN with 4, and no row uses 5 or 6.
        row("OpenVpn", C::OpenVpn, "corvel-openvpn", "openvpn", "OpenVPN", P::OpenVpn, S::Vpn, true, 4, "openvpn");
        // An Unknown protocol does not settle the protocol text: it is "none" for None but empty
        // for Cloak and ShadowSocks, which still keep a type text of their own.
        row("Cloak", C::Cloak, "corvel-openvpn-cloak", "cloak", "OpenVPN over Cloak", P::Unknown, S::Vpn, false, 0, "");
        row("ShadowSocks", C::ShadowSocks, "corvel-shadowsocks", "shadowsocks", "OpenVPN over SS", P::Unknown, S::Vpn, false, 0, "");
        row("Ipsec", C::Ipsec, "corvel-ipsec", "ikev2", "IPsec", P::Ikev2, S::Vpn, true, 7, "ikev2");
        row("Xray", C::Xray, "corvel-xray", "xray", "XRay", P::Xray, S::Vpn, true, 3, "xray");
        // SSXray has its own protocol and is shareable, yet its service is None, so a filter on
        // ServiceType::Vpn passes it over.
        row("SSXray", C::SSXray, "corvel-ssxray", "ssxray", "Shadowsocks", P::SSXray, S::None, true, 8, "ssxray");
        row("TorWebSite", C::TorWebSite, "corvel-torwebsite", "torwebsite", "Website in Tor network", P::TorWebSite, S::Other, false, 0, "torwebsite");
        row("Dns", C::Dns, "corvel-dns", "dns", "CorvelDNS", P::Dns, S::Other, false, 0, "dns");
        row("Sftp", C::Sftp, "corvel-sftp", "sftp", "SFTP file sharing service", P::Sftp, S::Other, false, 0, "sftp");
        row("Socks5Proxy", C::Socks5Proxy, "corvel-socks5proxy", "socks5proxy", "SOCKS5 proxy server", P::Socks5Proxy, S::Other, false, 0, "socks5proxy");
        // The three Telegram proxies share the order 20, so the number alone does not decide which
        // of them comes first.
        row("MtProxy", C::MtProxy, "corvel-mtproxy", "mtproxy", "MTProxy (Telegram)", P::MtProxy, S::Other, false, 20, "mtproxy");
        row("Telemt", C::Telemt, "corvel-telemt", "telemt", "Telemt (Telegram)", P::Telemt, S::Other, false, 20, "telemt");
        row("TProxy", C::TProxy, "corvel-tproxy", "tproxy", "TProxy (Telegram WEB)", P::TProxy, S::Other, false, 20, "tproxy");
    }
    void table()
    {
        QFETCH(C, container);
        QFETCH(QString, id);
        QFETCH(QString, typeText);
        QFETCH(QString, displayName);
        QFETCH(Proto, protocol);
        QFETCH(ServiceType, service);
        QFETCH(bool, shareable);
        QFETCH(int, installOrder);
        QFETCH(QString, protocolText);

        QCOMPARE(ContainerProps::containerToString(container), id);
        QCOMPARE(ContainerProps::containerTypeToString(container), typeText);
        // A missing key would give an empty string here and fail, since no row expects an empty
        // name.
        QCOMPARE(ContainerProps::containerHumanNames().value(container), displayName);
        QCOMPARE(ContainerProps::defaultProtocol(container), protocol);
        QCOMPARE(ContainerProps::containerService(container), service);
        QCOMPARE(ContainerProps::isShareable(container), shareable);
        QCOMPARE(ContainerProps::installPageOrder(container), installOrder);
        QCOMPARE(ContainerProps::containerTypeToProtocolString(container), protocolText);

        // Every id reads back as its own container, except None's which is the fallback anyway.
        QCOMPARE(ContainerProps::containerFromString(id), container);

        // From here to the fixed ports the expected values are computed from the container: each
        // check singles out one or two containers and wants false, 0 or an empty result for the
        // others.
        const bool unsupported = container == C::Cloak || container == C::ShadowSocks;
        QCOMPARE(ContainerProps::isUnsupportedContainer(container), unsupported);
        QCOMPARE(ContainerProps::isCwgContainer(container), container == C::Cwg || container == C::Cwg2);
        QCOMPARE(ContainerProps::isEasySetupContainer(container), container == C::Cwg2);
        QCOMPARE(ContainerProps::easySetupOrder(container), container == C::Cwg2 ? 1 : 0);
        QCOMPARE(ContainerProps::easySetupHeader(container).isEmpty(), container != C::Cwg2);
        QCOMPARE(ContainerProps::easySetupDescription(container).isEmpty(), container != C::Cwg2);
        // The lists are compared whole, so the order of the two ports counts as well as their
        // values.
        const QStringList fixedPorts = container == C::Ipsec ? QStringList { "500", "4500" } : QStringList();
        QCOMPARE(ContainerProps::fixedPortsForContainer(container), fixedPorts);
        // Two of the 17 containers have no description, which gives the 15 entries counted in
        // allContainersInOrder.
        QCOMPARE(ContainerProps::containerDescriptions().contains(container),
                 container != C::None && container != C::SSXray);
        // These five have no detailed text, which leaves the 12 entries counted in
        // allContainersInOrder. Cwg is among them while Cwg2 has one.
        const QList<C> withoutDetails { C::None, C::Cwg, C::Cloak, C::ShadowSocks, C::SSXray };
        QCOMPARE(ContainerProps::containerDetailedDescriptions().contains(container), !withoutDetails.contains(container));
    }

    void allContainersInOrder()
    {
        const QList<C> all = ContainerProps::allContainers();
        QCOMPARE(all.size(), 17);
        QCOMPARE(QMetaEnum::fromType<C>().keyCount(), 17);
        // With the size checked first, this shows that the enumerators run from 0 to 16 without a
        // gap and that the list keeps their order. An enumerator put in the middle shifts the
        // numbers after it.
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(int(all.at(i)), i);
        QCOMPARE(ContainerProps::containerHumanNames().size(), 17);
        QCOMPARE(ContainerProps::containerDescriptions().size(), 15);
        QCOMPARE(ContainerProps::containerDetailedDescriptions().size(), 12);
    }

    void texts()
    {
        const auto descriptions = ContainerProps::containerDescriptions();
        // The texts compared are the English source texts, as this test installs no translator.
        QCOMPARE(descriptions.value(C::Cloak), QStringLiteral("This protocol is no longer supported."));
        QCOMPARE(descriptions.value(C::ShadowSocks), QStringLiteral("This protocol is no longer supported."));
        QCOMPARE(descriptions.value(C::Cwg), descriptions.value(C::Cwg2));
        // The entry exists but is empty: table() requires the key for this container, so value()
        // does not fall back to its default here.
        QCOMPARE(descriptions.value(C::Socks5Proxy), QString());
        QCOMPARE(descriptions.value(C::MtProxy), QStringLiteral("Telegram MTProto proxy server"));
        QCOMPARE(descriptions.value(C::TProxy), QStringLiteral("Telegram WEB proxy (tproxy-server)"));

        const auto detailed = ContainerProps::containerDetailedDescriptions();
        QCOMPARE(detailed.value(C::TorWebSite), QStringLiteral("Website in Tor network"));
        QCOMPARE(detailed.value(C::Dns), QStringLiteral("DNS Service"));
        QCOMPARE(detailed.value(C::Socks5Proxy), QStringLiteral("SOCKS5 proxy server"));
        // These texts must hold the heading, a line break and the first bullet in this exact form;
        // the rest of the wording is free to change.
        for (C withFeatures : { C::OpenVpn, C::WireGuard, C::Cwg2, C::Xray, C::Ipsec }) {
            QVERIFY(detailed.value(withFeatures).contains(QStringLiteral("Features:\n* ")));
        }
        QVERIFY(detailed.value(C::Sftp).contains(QStringLiteral("Create SFTP file storage.")));

        QCOMPARE(ContainerProps::easySetupHeader(C::Cwg2), QStringLiteral("Automatic"));
        QVERIFY(ContainerProps::easySetupDescription(C::Cwg2).contains(QStringLiteral("CorvelWG")));
    }

    // The table slot already reads back the valid ids, so the weight here is on near misses.
    // Matching is exact: letter case counts, blanks are not trimmed and a longer text does not
    // match by its beginning.
    void containerFromString_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<C>("expected");
        QTest::newRow("cwg") << "corvel-cwg" << C::Cwg;
        QTest::newRow("cwg2") << "corvel-cwg2" << C::Cwg2;
        QTest::newRow("cloak") << "corvel-openvpn-cloak" << C::Cloak;
        QTest::newRow("ipsec") << "corvel-ipsec" << C::Ipsec;
        QTest::newRow("upper case") << "CORVEL-XRAY" << C::None;
        QTest::newRow("character added") << "corvel-xray2" << C::None;
        QTest::newRow("type text is no id") << "xray" << C::None;
        // The real id "none", an empty text and an unknown id all give None, so a caller cannot
        // tell them apart by the result.
        QTest::newRow("none") << "none" << C::None;
        QTest::newRow("empty") << "" << C::None;
        QTest::newRow("blank around") << " corvel-xray" << C::None;
    }
    void containerFromString()
    {
        QFETCH(QString, id);
        QFETCH(C, expected);
        QCOMPARE(ContainerProps::containerFromString(id), expected);
    }

    // 17 is the first number after the last enumerator, 16, and has to move when a container is
    // added.
    void valuesOutsideTheEnumeration_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("17") << 17;
        QTest::newRow("-1") << -1;
        QTest::newRow("1000") << 1000;
    }
    void valuesOutsideTheEnumeration()
    {
        QFETCH(int, value);
        // The cast checks nothing, so the lookups themselves must answer a stray number with an
        // empty or neutral value.
        const C container = C(value);
        QCOMPARE(ContainerProps::containerToString(container), QString());
        QCOMPARE(ContainerProps::containerTypeToString(container), QString());
        QCOMPARE(ContainerProps::defaultProtocol(container), Proto::Unknown);
        QCOMPARE(ContainerProps::containerService(container), ServiceType::None);
        QVERIFY(!ContainerProps::isShareable(container));
        QCOMPARE(ContainerProps::installPageOrder(container), 0);
        QVERIFY(!ContainerProps::containerHumanNames().contains(container));
        // The QML forms take plain integers.
        QCOMPARE(ContainerProps::defaultProtocol(value), 0);
        // The int argument picks the overload for plain integers, while the calls above pass the
        // enumeration and use the typed one.
        QCOMPARE(ContainerProps::containerTypeToString(value), QString());
        QVERIFY(!ContainerProps::isUnsupportedContainer(value));
    }
};

// The macro makes main() with a core application and no GUI. The include of the moc file after it
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestContainerProps)
#include "tst_containerprops.moc"
