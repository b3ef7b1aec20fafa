/*
 * Tests the two parts that turn server names in a profile into addresses:
 * profileWithLiteralRemotes(), which rewrites the text, and ServerAddressMemory, which remembers
 * what a name resolved to. The rewriting tests wrap a few server lines in a complete profile,
 * rewrite it from a fixed table of addresses and pass the result to the service's own check, and
 * in the table-driven test to OpenVPN as well. The memory tests pass in a resolver of their own
 * whose answer they change between two lookups, so no real name lookup takes place.
 */
#include <QTest>

#include "client/connection/openvpn/literalremoteprofile.h"
#include "client/connection/openvpn/serveraddressmemory.h"
#include "common/openvpn/runnableopenvpnprofile.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/openvpn/openvpnreading.h"

using namespace corvel;

namespace {

// The same fixed body goes under whichever label is given, so the blocks of a profile differ only
// in their BEGIN and END lines.
QString pem(const QString &label)
{
    return QStringLiteral("-----BEGIN %1-----\nQUJDREVGR0hJSktMTU5PUA==\n-----END %1-----\n").arg(label);
}

// A profile the service runs, its servers as given last (after every
// server option at the top, as connection blocks need).
QString profileWith(const QString &servers)
{
    // The servers are appended exactly as given, with no line feed added, so line ends are
    // entirely the row's own matter.
    return QStringLiteral("client\ndev tun\nproto udp\nnobind\nremote-cert-tls server\nverify-x509-name vpn name\n"
                          "dhcp-option DNS 192.168.7.53\n<ca>\n")
        + pem("CERTIFICATE") + "</ca>\n<cert>\n" + pem("CERTIFICATE") + "</cert>\n<key>\n" + pem("PRIVATE KEY")
        + "</key>\n" + servers;
}

QStringList addressRange(int first, int count)
{
    QStringList addresses;
    for (int n = first; n < first + count; ++n)
        addresses << QStringLiteral("203.0.113.%1").arg(n);
    return addresses;
}

} // namespace

// What OpenVPN is handed for a profile whose servers have names, and the
// memory of the addresses those names resolved to.
class TestLiteralRemoteProfile : public QObject
{
    Q_OBJECT

private slots:
    void namesAreWrittenAsAddresses_data()
    {
        QTest::addColumn<QString>("servers");
        QTest::addColumn<QString>("handed");
        // One line becomes two because the name has two addresses; the tabs, the double blank and
        // the CR LF must be repeated in both.
        QTest::newRow("line ends and blanks kept")
            << "remote\tvpn.example  1194\tudp\r\n"
            << "remote\t203.0.113.1  1194\tudp\r\nremote\t203.0.113.2  1194\tudp\r\n";
        // The host starts with the directive's own word, so replacing the first "remote" found in
        // the line would damage the directive.
        QTest::newRow("a name that holds the word remote")
            << "remote remote.example 1194\n" << "remote 198.51.100.7 1194\n";
        QTest::newRow("a name without addresses stays") << "remote unknown.example 1194\n"
                                                        << "remote unknown.example 1194\n";
        // The literal server keeps its place, port and transport, and the addresses of the name
        // follow in the position that the name had.
        QTest::newRow("literal kept beside a name")
            << "remote 192.0.2.9 443 tcp\nremote vpn.example 1194\n"
            << "remote 192.0.2.9 443 tcp\nremote 203.0.113.1 1194\nremote 203.0.113.2 1194\n";
        // Inside a block it is the whole block that is repeated, not just its remote line, so that
        // "proto tcp" applies to both addresses. The single CR LF among plain line feeds has to
        // survive in each copy.
        QTest::newRow("block once per address, comment and all")
            << "<connection>\n# the first\nremote vpn.example 1194\r\nproto tcp\n</connection>\n"
            << "<connection>\n# the first\nremote 203.0.113.1 1194\r\nproto tcp\n</connection>\n"
               "<connection>\n# the first\nremote 203.0.113.2 1194\r\nproto tcp\n</connection>\n";
        // The name as OpenVPN reads it, written over with its quotes.
        QTest::newRow("quoted name, a comment naming it after the words")
            << "remote \"vpn.example\" 1194 # vpn.example\n"
            << "remote 203.0.113.1 1194 # vpn.example\nremote 203.0.113.2 1194 # vpn.example\n";
        // The closing quote is all that parts the name from the port. Once the quotes are gone a
        // blank must take their place, or the line would read 198.51.100.71194.
        QTest::newRow("quoted name touching its port")
            << "remote 'remote.example'1194 udp\n" << "remote 198.51.100.7 1194 udp\n";
        // Only the host loses its quotes; those around the directive stay as they were written.
        QTest::newRow("quoted directive, a name quoted in a block")
            << "<connection>\n\"remote\" \"remote.example\" 443\n</connection>\n"
            << "<connection>\n\"remote\" 198.51.100.7 443\n</connection>\n";
    }
    void namesAreWrittenAsAddresses()
    {
        QFETCH(QString, servers);
        QFETCH(QString, handed);
        // unknown.example is left out on purpose: its row expects the line back unchanged.
        const QHash<QString, QStringList> addresses {
            { "vpn.example", { "203.0.113.1", "203.0.113.2" } },
            { "remote.example", { "198.51.100.7" } },
        };
        const QString profile = profileWith(servers);
        // The input has to be runnable to begin with, so that a refusal further down can only come
        // from the rewriting.
        QVERIFY(checkRunnableOpenVpnProfile(profile).accepted());
        const QString result = profileWithLiteralRemotes(profile, addresses);
        // Both sides are built around the same fixed text, so this also proves that nothing
        // outside the server lines changed.
        QCOMPARE(result, profileWith(handed));
        const RunnableOpenVpnProfile verdict = checkRunnableOpenVpnProfile(result);
        QVERIFY(verdict.accepted());

        // OpenVPN reads the servers the check takes.
        QString failure;
        // No result means that OpenVPN could not be asked, which makes the fixture unavailable; a
        // profile that OpenVPN turned down is a failure and is checked separately.
        const auto openVpn = testsupport::readWithOpenVpn(result, failure);
        if (!openVpn)
            KY_FIXTURE_UNAVAILABLE(failure);
        QVERIFY(!openVpn->refused);
        QStringList hosts;
        // "host port transport" is the form in which serverTexts() gives the servers, so the two
        // lists can be compared as text, order included.
        for (const OpenVpnServer &server : verdict.servers)
            hosts << QStringLiteral("%1 %2 %3").arg(server.host).arg(server.port).arg(server.transport);
        QCOMPARE(openVpn->serverTexts(), hosts);
    }

    // No more servers than the service runs: each keeps its first address,
    // further ones follow in order while there is room.
    void serversStayWithinTheLimit()
    {
        const QHash<QString, QStringList> addresses {
            { "a.example", addressRange(1, 20) },
            { "b.example", addressRange(101, 20) },
            { "c.example", addressRange(201, 20) },
        };
        const QString profile = profileWith("remote a.example 1194\nremote b.example 1194\nremote c.example 1194\n");
        const RunnableOpenVpnProfile handed = checkRunnableOpenVpnProfile(profileWithLiteralRemotes(profile, addresses));
        QVERIFY(handed.accepted());
        QStringList hosts;
        for (const OpenVpnServer &server : handed.servers)
            hosts << server.host;
        // The limit is 32 and 60 addresses are on offer. One place is held for each of the three
        // names, which leaves 29: the first name takes its 19 further addresses, the second takes
        // the last 10 and the third gets none, giving 20 + 11 + 1. The result stays grouped by
        // name, in the order of the profile.
        QCOMPARE(hosts, addressRange(1, 20) + addressRange(101, 11) + addressRange(201, 1));
        QCOMPARE(hosts.size(), maxRunnableOpenVpnProfileRemotes);
    }

    void memoryAnswersFromTheLastAnswer_data()
    {
        QTest::addColumn<QStringList>("firstAnswer");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("secondAnswer");
        QTest::addColumn<QStringList>("second");
        QTest::newRow("answered again") << QStringList { "203.0.113.1" } << QStringList { "203.0.113.1" }
                                        << QStringList { "203.0.113.2", "203.0.113.3" }
                                        << QStringList { "203.0.113.2", "203.0.113.3" };
        // The first answer also shows the filtering: the IPv6 address and the repeated IPv4
        // address are left out. The empty second answer then falls back on what was kept.
        QTest::newRow("no answer after one") << QStringList { "203.0.113.1", "2001:db8::1", "203.0.113.1" }
                                             << QStringList { "203.0.113.1" } << QStringList()
                                             << QStringList { "203.0.113.1" };
        QTest::newRow("IPv6 only after IPv4") << QStringList { "203.0.113.1" } << QStringList { "203.0.113.1" }
                                              << QStringList { "2001:db8::1" } << QStringList { "203.0.113.1" };
        QTest::newRow("never answered") << QStringList() << QStringList() << QStringList() << QStringList();
        // Addresses no server can have are left out of an answer, and an
        // answer of nothing else is none.
        const QStringList unusable { "0.0.0.0", "127.0.0.1", "127.1.2.3", "224.0.0.1", "239.255.255.250",
                                     "255.255.255.255", "169.254.1.1", "0.1.2.3" };
        // Unusable addresses stand both before and after the good one, so the filter has to look
        // at the whole answer and not just at its first entry.
        QTest::newRow("unusable addresses beside a usable one")
            << QStringList(unusable) + QStringList { "203.0.113.1" } + unusable << QStringList { "203.0.113.1" }
            << QStringList { "127.0.0.1", "203.0.113.2", "0.0.0.0" } << QStringList { "203.0.113.2" };
        QTest::newRow("unusable addresses only after a usable one")
            << QStringList { "203.0.113.1" } << QStringList { "203.0.113.1" } << unusable
            << QStringList { "203.0.113.1" };
        QTest::newRow("unusable addresses only") << unusable << QStringList() << unusable << QStringList();
    }
    void memoryAnswersFromTheLastAnswer()
    {
        QFETCH(QStringList, firstAnswer);
        QFETCH(QStringList, first);
        QFETCH(QStringList, secondAnswer);
        QFETCH(QStringList, second);
        QStringList answer = firstAnswer;
        // The resolver holds a reference to answer, so assigning to that variable changes what the
        // same memory object is told at its next lookup. Hosts other than vpn.example get no
        // addresses.
        ServerAddressMemory memory([&answer](const QString &host) {
            QList<QHostAddress> addresses;
            if (host != QLatin1String("vpn.example"))
                return addresses;
            for (const QString &text : answer)
                addresses << QHostAddress(text);
            return addresses;
        });
        QCOMPARE(memory.addressesOf("vpn.example"), first);
        answer = secondAnswer;
        QCOMPARE(memory.addressesOf("vpn.example"), second);
        // What is remembered belongs to one name and must not be given out for another.
        QCOMPARE(memory.addressesOf("other.example"), QStringList());
    }

    // The memory holds a bounded number of names: past it, the one held longest goes.
    void memoryHoldsABoundedNumberOfNames()
    {
        bool answering = true;
        ServerAddressMemory memory([&answering](const QString &) {
            return answering ? QList<QHostAddress> { QHostAddress(QStringLiteral("203.0.113.1")) } : QList<QHostAddress>();
        });
        // The loop includes kMaxNames itself, so it asks for one name more than the memory holds,
        // and n0, the first one in, has to go.
        for (int n = 0; n <= ServerAddressMemory::kMaxNames; ++n)
            memory.addressesOf(QStringLiteral("n%1.example").arg(n));
        // From here on the resolver finds nothing, so an address that still comes back can only
        // have been remembered.
        answering = false;
        // This lookup yields no address, and the next line shows that it did not push out n1
        // either.
        QCOMPARE(memory.addressesOf("n0.example"), QStringList());
        QCOMPARE(memory.addressesOf("n1.example"), QStringList { "203.0.113.1" });
        QCOMPARE(memory.addressesOf(QStringLiteral("n%1.example").arg(ServerAddressMemory::kMaxNames)),
                 QStringList { "203.0.113.1" });
    }
};

QTEST_APPLESS_MAIN(TestLiteralRemoteProfile)
#include "tst_literalremoteprofile.moc"
