/*
 * Checks how the host names and literal addresses of a profile's servers become one list of IPv4
 * addresses, without using the network. Each row's hosts become server entries, and a lookup
 * function answers from a fixed table while noting every name it is asked for. The result is
 * compared with the expected addresses, the name reported as unresolved and the completeness, and
 * the noted names show which lookups took place. A separate test covers the limit on the number of
 * addresses.
 */
#include <QHash>
#include <QTest>

#include "common/openvpn/openvpnserveraddresses.h"

using namespace corvel;

namespace {

// A resolver of the test's own: each name's answer as given, in order.
HostLookup answering(const QHash<QString, QStringList> &answers, QStringList *asked = nullptr)
{
    // The table is copied into the lambda, but the list of asked names is only pointed to, so that
    // list must outlive the lookup.
    return [answers, asked](const QString &host) {
        if (asked)
            asked->append(host);
        QList<QHostAddress> addresses;
        // A name missing from the table yields an empty list, which stands for a lookup without an
        // answer.
        for (const QString &text : answers.value(host))
            addresses.append(QHostAddress(text));
        return addresses;
    };
}

QList<OpenVpnServer> servers(const QStringList &hosts)
{
    QList<OpenVpnServer> list;
    // Only the host differs between the entries; port, protocol and the last value are fillers.
    for (const QString &host : hosts)
        list.append({ host, 1194, QStringLiteral("udp"), 1 });
    return list;
}

} // namespace

// What the kill switch lets through for a profile's servers: every IPv4
// address of every server, each once; a name without one is named.
class TestOpenVpnServerAddresses : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QStringList>("ipv4");
        QTest::addColumn<QString>("unresolved");

        QTest::newRow("literal") << QStringList { "192.0.2.1" } << QStringList { "192.0.2.1" } << "";
        QTest::newRow("AAAA answered first") << QStringList { "dual.example" }
                                             << QStringList { "203.0.113.5", "203.0.113.6" } << "";
        QTest::newRow("every server, each address once")
            << QStringList { "dual.example", "203.0.113.5", "other.example", "dual.example" }
            << QStringList { "203.0.113.5", "203.0.113.6", "198.51.100.9" } << "";
        // A name without IPv4 is reported, yet the addresses found for the other servers are still
        // returned.
        QTest::newRow("IPv6 only") << QStringList { "192.0.2.1", "v6.example" } << QStringList { "192.0.2.1" }
                                   << "v6.example";
        // Two names fail here, and the first one is reported.
        QTest::newRow("no answer") << QStringList { "absent.example", "v6.example" } << QStringList()
                                   << "absent.example";
        // No name failed, but the result is still not complete, because completeness also needs at
        // least one address.
        QTest::newRow("no server") << QStringList() << QStringList() << "";
        // An answer no server can have (unspecified, loopback, multicast,
        // reserved, broadcast, link-local) is skipped; a name with nothing
        // else has none.
        QTest::newRow("unusable addresses beside a usable one")
            << QStringList { "mixed.example" } << QStringList { "203.0.113.7" } << "";
        QTest::newRow("unusable addresses only") << QStringList { "192.0.2.1", "loopback.example" }
                                                 << QStringList { "192.0.2.1" } << "loopback.example";
        QTest::newRow("reserved addresses only") << QStringList { "reserved.example" } << QStringList()
                                                 << "reserved.example";
    }
    void addresses()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QStringList, ipv4);
        QFETCH(QString, unresolved);

        QStringList asked;
        const QHash<QString, QStringList> answers = {
            { "dual.example", { "2001:db8::5", "203.0.113.5", "2001:db8::6", "203.0.113.6" } },
            { "other.example", { "198.51.100.9", "203.0.113.6" } },
            { "v6.example", { "2001:db8::7" } },
            { "mixed.example", { "0.0.0.0", "127.0.0.1", "203.0.113.7", "224.0.0.1", "255.255.255.255", "169.254.9.9" } },
            { "loopback.example", { "127.0.0.1", "0.0.0.0" } },
            { "reserved.example", { "240.0.0.1", "255.255.255.254" } },
        };
        const OpenVpnServerAddresses result = resolveOpenVpnServerAddresses(servers(hosts), answering(answers, &asked));
        QCOMPARE(result.ipv4, ipv4);
        QCOMPARE(result.unresolvedHost, unresolved);
        QCOMPARE(result.complete(), unresolved.isEmpty() && !ipv4.isEmpty());
        // Each name is asked once; literal addresses never.
        QCOMPARE(asked.size(), QSet<QString>(asked.begin(), asked.end()).size());
        // A literal address would parse and be non-null, so this fails if one was passed to the
        // resolver.
        for (const QString &host : asked)
            QVERIFY(QHostAddress(host).isNull());
    }

    // A resolver's answer is taken up to the bound, never beyond it.
    void answerBeyondTheBoundIsNotTaken()
    {
        QStringList many;
        // Each n gives a different address, so removing duplicates cannot shorten the list: n =
        // 300 gives 10.1.44.1.
        for (int n = 0; n < 2000; ++n)
            many << QStringLiteral("10.%1.%2.1").arg(n / 256).arg(n % 256);
        const OpenVpnServerAddresses result =
            resolveOpenVpnServerAddresses(servers({ "many.example" }), answering({ { "many.example", many } }));
        QCOMPARE(result.ipv4.size(), maxOpenVpnServerAddresses);
        QCOMPARE(result.ipv4.first(), many.first());
        // Cutting the answer at the bound does not count as a failed name.
        QVERIFY(result.complete());
    }
};

QTEST_APPLESS_MAIN(TestOpenVpnServerAddresses)
#include "tst_openvpnserveraddresses.moc"
