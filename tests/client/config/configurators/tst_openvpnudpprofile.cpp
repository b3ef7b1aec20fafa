/*
 * Pins down which client profiles parseUdpProfile accepts and what it reads from them. The rows,
 * apart from the empty text, start from one accepted profile and change a single detail, so a
 * rejection can be put down to that detail. The output struct is filled with stale values first,
 * and a rejection has to leave it in its default state. Two further tests grow the same profile to
 * the length limit, one to check the limit on both sides and one to measure the time of the
 * longest accepted text.
 */
#include "client/config/configurators/openvpnudpprofile.h"

#include <QTest>

#include "support/strictudpprofile.h"

using corvel::OpenVpnUdpProfile;
using corvel::parseUdpProfile;

namespace {

using udp_profile::pem;
using udp_profile::strictProfile;

// Stops a debug build when the text to change is not in the profile, since a row would otherwise
// test the unchanged profile. Each occurrence of it is replaced, so a text that stands in more
// than one block needs its surroundings added.
QString replaced(const QString &from, const QString &to)
{
    QString text = strictProfile();
    Q_ASSERT(text.contains(from));
    return text.replace(from, to);
}

} // namespace

class TestOpenVpnUdpProfile : public QObject
{
    Q_OBJECT

private slots:
    void acceptsStrictShapeAndReadsServer()
    {
        OpenVpnUdpProfile profile;
        QVERIFY(parseUdpProfile(strictProfile(), &profile));
        QCOMPARE(profile.remoteAddress, QStringLiteral("10.1.2.3"));
        QCOMPARE(profile.port, 1194u);
        QCOMPARE(profile.dnsServer, QStringLiteral("192.168.7.53"));
        QVERIFY(parseUdpProfile(strictProfile()));
        // A server named by DNS name is read as its name, for the connection to look up.
        QVERIFY(parseUdpProfile(strictProfile().replace(u"remote 10.1.2.3"_qs, u"remote VPN.Example"_qs), &profile));
        // The host was written VPN.Example, so the name is lowered in reading.
        QCOMPARE(profile.remoteAddress, QStringLiteral("vpn.example"));
    }

    void variations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const QString remote = QStringLiteral("remote 10.1.2.3 1194 udp");
        const QString dns = QStringLiteral("dhcp-option DNS 192.168.7.53");

        QTest::newRow("crlf line ends") << strictProfile().replace(u"\n"_qs, u"\r\n"_qs) << true;
        QTest::newRow("tabs and blanks between arguments") << replaced(remote, u"  remote\t10.1.2.3 \t 1194  udp  "_qs) << true;
        QTest::newRow("comments and blank lines") << replaced(u"nobind\n"_qs, u"# c\n; c\n\n  \nnobind\n"_qs) << true;
        QTest::newRow("comments and blanks inside a block")
            << replaced(u"<ca>\n"_qs, u"<ca>\n\n# note\n; note\n"_qs) << true;
        QTest::newRow("RSA private key") << replaced(pem(u"PRIVATE KEY"_qs), pem(u"RSA PRIVATE KEY"_qs)) << true;
        QTest::newRow("EC private key") << replaced(pem(u"PRIVATE KEY"_qs), pem(u"EC PRIVATE KEY"_qs)) << true;
        QTest::newRow("public server address") << replaced(remote, u"remote 203.0.113.9 1194 udp"_qs) << true;
        QTest::newRow("highest unicast address") << replaced(remote, u"remote 255.255.255.254 1194 udp"_qs) << true;
        QTest::newRow("port 65535") << replaced(remote, u"remote 10.1.2.3 65535 udp"_qs) << true;
        QTest::newRow("port 1") << replaced(remote, u"remote 10.1.2.3 1 udp"_qs) << true;

        QTest::newRow("empty") << QString() << false;
        QTest::newRow("loopback server") << replaced(remote, u"remote 127.0.0.1 1194 udp"_qs) << false;
        QTest::newRow("multicast server") << replaced(remote, u"remote 224.0.0.1 1194 udp"_qs) << false;
        QTest::newRow("zero network server") << replaced(remote, u"remote 0.1.2.3 1194 udp"_qs) << false;
        QTest::newRow("broadcast server") << replaced(remote, u"remote 255.255.255.255 1194 udp"_qs) << false;
        // A leading zero marks an octal number for inet_aton, so such forms are refused even
        // where, as with 01, both readings agree.
        QTest::newRow("leading zero in address") << replaced(remote, u"remote 10.01.2.3 1194 udp"_qs) << false;
        QTest::newRow("short address form") << replaced(remote, u"remote 10.1.515 1194 udp"_qs) << false;
        QTest::newRow("host name") << replaced(remote, u"remote vpn.example 1194 udp"_qs) << true;
        QTest::newRow("host name of one label") << replaced(remote, u"remote gateway 1194 udp"_qs) << true;
        // A last label made of digits is not taken as a host name, although vpn.example is.
        QTest::newRow("host name ending in a number") << replaced(remote, u"remote vpn.10 1194 udp"_qs) << false;
        QTest::newRow("number form of an address") << replaced(remote, u"remote 0x0a010203 1194 udp"_qs) << false;
        QTest::newRow("this machine's name") << replaced(remote, u"remote localhost 1194 udp"_qs) << false;
        QTest::newRow("name with a trailing dot") << replaced(remote, u"remote vpn.example. 1194 udp"_qs) << false;
        QTest::newRow("name with an underscore") << replaced(remote, u"remote vpn_1.example 1194 udp"_qs) << false;
        QTest::newRow("IPv6 server") << replaced(remote, u"remote 2001:db8::1 1194 udp"_qs) << false;
        QTest::newRow("loopback DNS") << replaced(dns, u"dhcp-option DNS 127.0.0.53"_qs) << false;
        QTest::newRow("DNS option other than DNS") << replaced(dns, u"dhcp-option WINS 192.168.7.53"_qs) << false;
        QTest::newRow("port 0") << replaced(remote, u"remote 10.1.2.3 0 udp"_qs) << false;
        // 65536 would wrap to 0 in 16 bits, so the range has to be checked on a wider number.
        QTest::newRow("port 65536") << replaced(remote, u"remote 10.1.2.3 65536 udp"_qs) << false;
        QTest::newRow("port with leading zero") << replaced(remote, u"remote 10.1.2.3 01194 udp"_qs) << false;
        QTest::newRow("port of six digits") << replaced(remote, u"remote 10.1.2.3 100000 udp"_qs) << false;
        QTest::newRow("remote over tcp") << replaced(remote, u"remote 10.1.2.3 1194 tcp"_qs) << false;
        QTest::newRow("remote protocol upper case") << replaced(remote, u"remote 10.1.2.3 1194 UDP"_qs) << false;
        QTest::newRow("remote without protocol") << replaced(remote, u"remote 10.1.2.3 1194"_qs) << false;
        QTest::newRow("proto udp4") << replaced(u"proto udp\n"_qs, u"proto udp4\n"_qs) << false;
        QTest::newRow("verb with two values") << replaced(u"verb 0\n"_qs, u"verb 0 1\n"_qs) << false;
        QTest::newRow("verb 3") << replaced(u"verb 0\n"_qs, u"verb 3\n"_qs) << false;
        QTest::newRow("client with an argument") << replaced(u"client\n"_qs, u"client yes\n"_qs) << false;
        // float is added and nothing taken away, so the fixed directives are complete and only the
        // extra one can be the cause.
        QTest::newRow("sixteenth directive") << replaced(u"nobind\n"_qs, u"nobind\nfloat\n"_qs) << false;
        QTest::newRow("repeated directive") << replaced(u"nobind\n"_qs, u"nobind\nnobind\n"_qs) << false;
        QTest::newRow("missing directive") << replaced(u"persist-tun\n"_qs, QString()) << false;
        // up would make OpenVPN run a program; it takes the place of nobind so that the number of
        // directives stays the same.
        QTest::newRow("script directive in place of a fixed one") << replaced(u"nobind\n"_qs, u"up /bin/sh\n"_qs) << false;
        QTest::newRow("x509 name not of type name") << replaced(u"vpn-server.example name"_qs, u"vpn-server.example subject"_qs) << false;
        QTest::newRow("x509 name starting with a dot") << replaced(u"vpn-server.example name"_qs, u".server name"_qs) << false;
        // 129 is one over the limit; the row below with 128 characters is the longest name
        // accepted.
        QTest::newRow("x509 name of 129 characters")
            << replaced(u"vpn-server.example name"_qs, QString(129, u'a') + u" name"_qs) << false;
        QTest::newRow("x509 name of 128 characters")
            << replaced(u"vpn-server.example name"_qs, QString(128, u'a') + u" name"_qs) << true;
        QTest::newRow("second ca block") << strictProfile() + u"<ca>\n"_qs + pem(u"CERTIFICATE"_qs) + u"</ca>\n"_qs << false;
        // The text tls-crypt> ends both the opening and the closing tag, so one replacement
        // renames the pair.
        QTest::newRow("tls-auth in place of tls-crypt")
            << strictProfile().replace(u"tls-crypt>"_qs, u"tls-auth>"_qs) << false;
        QTest::newRow("missing block") << replaced(u"<cert>\n"_qs + pem(u"CERTIFICATE"_qs) + u"</cert>\n"_qs, QString()) << false;
        QTest::newRow("profile ends inside a block") << strictProfile().remove(u"</tls-crypt>\n"_qs) << false;
        QTest::newRow("empty block") << replaced(u"<ca>\n"_qs + pem(u"CERTIFICATE"_qs), u"<ca>\n# nothing\n"_qs) << false;
        QTest::newRow("angle bracket inside a block") << replaced(u"<ca>\n"_qs, u"<ca>\nabc>def\n"_qs) << false;
        QTest::newRow("unclosed tag") << replaced(u"<ca>\n"_qs, u"<ca\n"_qs) << false;
        QTest::newRow("two PEM blocks of one label")
            << replaced(pem(u"PRIVATE KEY"_qs), pem(u"PRIVATE KEY"_qs) + pem(u"PRIVATE KEY"_qs)) << false;
        // The closing ca tag is part of the searched text because the cert block holds the same
        // PEM text, which must stay as it is.
        QTest::newRow("PEM with an empty body")
            << replaced(pem(u"CERTIFICATE"_qs) + u"</ca>"_qs, u"-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n</ca>"_qs)
            << false;
        QTest::newRow("PEM end before begin")
            << replaced(pem(u"CERTIFICATE"_qs) + u"</ca>"_qs,
                        u"-----END CERTIFICATE-----\nQUJD\n-----BEGIN CERTIFICATE-----\n</ca>"_qs)
            << false;
        QTest::newRow("key of an unknown label") << replaced(pem(u"PRIVATE KEY"_qs), pem(u"DSA PRIVATE KEY"_qs)) << false;
        QTest::newRow("certificate in the key block") << replaced(pem(u"PRIVATE KEY"_qs), pem(u"CERTIFICATE"_qs)) << false;
        // The letter sits in a comment line, so the character check covers comments as well as
        // directives.
        QTest::newRow("non-ASCII letter") << replaced(u"nobind\n"_qs, u"# caf\u00e9\nnobind\n"_qs) << false;
        QTest::newRow("control character") << replaced(u"nobind\n"_qs, u"# \x01\nnobind\n"_qs) << false;
    }

    void variations()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // Stale values show whether a rejected text resets the output, and not merely leaves it
        // alone.
        OpenVpnUdpProfile profile{u"stale"_qs, 9, u"stale"_qs};
        QCOMPARE(parseUdpProfile(text, &profile), accepted);
        if (!accepted)
            QCOMPARE(profile, OpenVpnUdpProfile());
    }

    void lengthLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        // 131072 is 128 * 1024, and the limit itself is still accepted.
        QTest::newRow("131072 characters") << 131072 << true;
        QTest::newRow("131073 characters") << 131073 << false;
    }

    void lengthLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        QCOMPARE(parseUdpProfile(paddedProfile(length)), accepted);
    }

    // Runs on the GUI thread before every connection; the figure is reported.
    void benchmarkLargestProfile()
    {
        const QString text = paddedProfile(128 * 1024);
        bool accepted = false;
        QBENCHMARK {
            accepted = parseUdpProfile(text);
        }
        // The verdict is checked after the measured block, which QBENCHMARK may run many times.
        QVERIFY(accepted);
    }

private:
    // The strict shape grown to `length` characters with comment lines both
    // between directives and inside the blocks, so every line is walked.
    static QString paddedProfile(int length)
    {
        // length must not be below the size of the strict profile; there is no way to shorten it,
        // and the final assertion would fail.
        QString text = strictProfile();
        const QString comment = u"# "_qs + QString(60, u'x') + u'\n';
        QString outside;
        QString inside;
        const int room = length - int(text.size());
        // A comment is 2 + 60 + 1 = 63 characters. Even rounds go in front of the profile, odd
        // ones into the key block, until the next would no longer fit. With room for 130
        // characters, two comments take 126 and 4 are left over.
        for (int i = 0; (outside.size() + inside.size()) + comment.size() <= room; ++i)
            (i % 2 ? inside : outside) += comment;
        text.replace(u"<key>\n"_qs, u"<key>\n"_qs + inside);
        text.prepend(outside);
        // Fills the remaining 0 to 62 characters. The size is taken after both insertions, so the
        // total comes out exact.
        text.prepend(QString(length - int(text.size()), u' ')); // leading blanks on the first line
        Q_ASSERT(text.size() == length);
        return text;
    }
};

QTEST_APPLESS_MAIN(TestOpenVpnUdpProfile)
#include "tst_openvpnudpprofile.moc"
