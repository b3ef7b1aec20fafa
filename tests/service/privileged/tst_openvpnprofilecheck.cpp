/*
 * Holds profile texts and launch arguments against the check that decides whether the service may
 * run OpenVPN with them. The profile tests start from a text that passes, change or append a few
 * lines, and compare the verdict, the refused name and line, or the servers taken. The import's
 * reader is given some of the same texts and has to agree with the check. Where a test claims what
 * OpenVPN itself does, readWithOpenVpn supplies OpenVPN's reading of that text for comparison.
 * Expected line numbers are mostly counted from the built text, so helpers put a comment where
 * they drop the remote line.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <unistd.h>

#include "openvpnprofiletext.h"
#include "common/openvpn/openvpnprofilelines.h"
#include "common/openvpn/runnableopenvpnprofile.h"
#include "common/vless/vlesspeer.h"
#include "service/privileged/openvpnprofilecheck.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/openvpn/openvpnreading.h"

using corvel::profiletest::configuratorProfile;
using corvel::profiletest::pemBlock;
using corvel::profiletest::ProfileText;
using corvel::testsupport::readWithOpenVpn;

// QTest runs the private slots in the order they stand here, and a slot ending in _data fills the
// rows for the slot of the same name before it runs. A test that uses QFETCH needs both declared.
// The class has no fields, so no test depends on what another one left behind.
class TestOpenVpnProfileCheck : public QObject
{
    Q_OBJECT

private slots:
    void checksProfile_data();
    void checksProfile();
    void refusalNamesItsLine_data();
    void refusalNamesItsLine();
    void tooManyServersAreRefusedInTheirOwnWords_data();
    void tooManyServersAreRefusedInTheirOwnWords();
    void linesOpenVpnIgnoresBesideBlocksAreRefusedInWords_data();
    void linesOpenVpnIgnoresBesideBlocksAreRefusedInWords();
    void serversAsOpenVpnReadsThem_data();
    void serversAsOpenVpnReadsThem();
    void wordsAsOpenVpnReadsThem_data();
    void wordsAsOpenVpnReadsThem();
    void keysAfterTheBlocksServeEveryBlock_data();
    void keysAfterTheBlocksServeEveryBlock();
    void serverOptionsAreThoseOpenVpnIgnoresAfterBlocks();
    void sizeLimitIsExact_data();
    void sizeLimitIsExact();
    void summaryOfAcceptedProfile();
    void summaryClearedOnRefusal();
    void serversOfTheProfile_data();
    void serversOfTheProfile();
    void usableIpv4_data();
    void usableIpv4();
    void singlePemBlock_data();
    void singlePemBlock();
    void launchArguments_data();
    void launchArguments();
};

namespace {

// The link the launch rows take as the caller's own. Some rows change the link in the arguments,
// some the owned name and some both, to show that the two have to agree and that the name's form
// counts as well.
const QString adapterLink = QStringLiteral("kytap0003");

// Builds launch arguments the check accepts. Rows change entries by index, so the order matters: 1
// is the config path, 3 the socket path, 4 the socket kind, 7 the link, 9 the device type, 12 the
// verbosity. The plain list has 13 entries. A count of 15 or more adds the route delay as entries
// 13 and 14; a smaller count gives the plain list, so rows with 12 or 14 entries cut a longer one
// with mid().
QStringList launch(int count = 13)
{
    QStringList list { "--config", "/etc/ky/profile.ovpn", "--management", "/run/user/1000/kestrelyard/openvpn-7-1", "unix",
                       "--management-client", "--dev", adapterLink, "--dev-type", "tun",
                       "--disable-dco", "--verb", "3" };
    if (count >= 15)
        list << "--route-delay" << "0";
    return list;
}

// Replaces one entry in a copy: the list comes by value, so the caller's own stays as it was, and
// calls can be nested to change two entries. The index has to lie within the list, since
// operator[] does not grow it.
QStringList changed(QStringList list, int index, const QString &text)
{
    list[index] = text;
    return list;
}

// The block goes to the end of the text, not into its middle. The profile therefore has to end
// with a line feed, or the opening tag would join its last line.
QString withBlockInserted(const QString &profile, const QString &block)
{
    return profile + block;
}

// The lines passed in need their own line feeds, or the closing tag would join the last one. A
// block with n lines takes n + 2 in the text, which the line numbers in the tables below rely on.
QString connectionBlock(const QString &lines)
{
    return QStringLiteral("<connection>\n") + lines + QStringLiteral("</connection>\n");
}

// The profile's text without its tls-crypt block, servers in blocks to come.
QString withoutTlsCrypt()
{
    // The remote line becomes a comment, since a server at the top beside blocks is refused. In
    // the pattern, [^<]* runs over line feeds and stops at the closing tag, because the key text
    // holds no angle bracket.
    QString profile = ProfileText().replace("remote", "# servers below").text();
    profile.remove(QRegularExpression(QStringLiteral("<tls-crypt>\n[^<]*</tls-crypt>\n")));
    return profile;
}

// The same name opens and closes the block, so one helper serves both tls-crypt and tls-auth,
// which hold a static key under the same PEM label.
QString inlineKey(const char *block)
{
    return QStringLiteral("<%1>\n").arg(QLatin1String(block)) + pemBlock("OpenVPN Static key V1")
           + QStringLiteral("</%1>\n").arg(QLatin1String(block));
}

// Further "remote" lines to try in turn: 192.0.2.1, 192.0.2.2, ...
QString remoteLines(int count)
{
    // n is the last part of the address, so count has to stay below 256; the tables use 31 and 32.
    // Zero gives an empty text.
    QString lines;
    for (int n = 1; n <= count; ++n)
        lines += QStringLiteral("remote 192.0.2.%1 1194 udp\n").arg(n);
    return lines;
}

// The profile's servers in connection blocks instead of its one remote line,
// as providers write them.
QString withConnectionBlocks(const QStringList &blocks)
{
    // A comment takes the place of the remote line, so the blocks are the only source of servers
    // while the lines after it keep their numbers. The rest of the top stays, proto udp and nobind
    // included; tests that need those gone replace them in the result.
    QString profile = ProfileText().replace("remote", "# servers below").text();
    for (const QString &block : blocks)
        profile += connectionBlock(block);
    return profile;
}

} // namespace

// Rows start from a text the check accepts, as the first row shows, and change or add a little.
// The rows that expect true matter as much as the refusals: a check that refused everything would
// pass all the others.
void TestOpenVpnProfileCheck::checksProfile_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("accepted");

    const ProfileText base;
    QTest::newRow("valid profile") << base.text() << true;
    ProfileText crlf;
    crlf.lineEnd = QStringLiteral("\r\n");
    QTest::newRow("windows line ends") << crlf.text() << true;
    // The text put in front ends with three blanks, which indent the first line of the profile.
    // Neither they nor the tab and blanks around nobind may become part of a word.
    QTest::newRow("comments, indentation and blank lines")
        << QStringLiteral("# comment\n; other\n\n   ") + base.text().replace(QStringLiteral("nobind"),
                                                                              QStringLiteral("\t nobind  ")) << true;
    QTest::newRow("tabs between arguments")
        << ProfileText().replace("remote", "remote\t10.0.0.1 \t 1194\tudp").text() << true;
    ProfileText ec;
    ec.key = pemBlock(QStringLiteral("EC PRIVATE KEY"));
    QTest::newRow("EC private key") << ec.text() << true;
    ProfileText rsa;
    rsa.key = pemBlock(QStringLiteral("RSA PRIVATE KEY"));
    QTest::newRow("RSA private key") << rsa.text() << true;
    ProfileText commented;
    commented.ca = QStringLiteral("# issued by the test CA\n") + pemBlock(QStringLiteral("CERTIFICATE"));
    QTest::newRow("comment line inside a block") << commented.text() << true;
    // Blanks, a tab and a carriage return surround the PEM markers here, and the markers still
    // have to be recognised.
    ProfileText indented;
    indented.cert = QStringLiteral("   -----BEGIN CERTIFICATE-----  \r\n  QUJD\n\t-----END CERTIFICATE-----\n");
    QTest::newRow("indented PEM block") << indented.text() << true;

    QTest::newRow("empty text") << QString() << false;
    ProfileText sixteenth;
    sixteenth.directives << QStringLiteral("mute 10");
    QTest::newRow("sixteenth directive") << sixteenth.text() << false;
    ProfileText twice;
    twice.directives << QStringLiteral("nobind");
    QTest::newRow("directive twice") << twice.text() << false;
    QTest::newRow("verb 3") << ProfileText().replace("verb", "verb 3").text() << true;
    QTest::newRow("verb 12") << ProfileText().replace("verb", "verb 12").text() << false;
    QTest::newRow("redirect-gateway two arguments")
        << ProfileText().replace("redirect-gateway", "redirect-gateway def1 bypass-dhcp").text() << true;
    QTest::newRow("redirect-gateway unknown flag")
        << ProfileText().replace("redirect-gateway", "redirect-gateway def1 !block").text() << false;
    QTest::newRow("proto tcp") << ProfileText().replace("proto", "proto tcp").text() << true;
    QTest::newRow("proto tcp-server") << ProfileText().replace("proto", "proto tcp-server").text() << false;
    QTest::newRow("remote host name") << ProfileText().replace("remote", "remote vpn.example 1194 udp").text() << true;
    for (const char *host : { "10.1", "0x7f000001", "017700000001", "localhost", "vpn.localhost", "-vpn.example",
                              "vpn..example", "vpn.example.", "vpn_1.example", "vpn.123" }) {
        QTest::newRow(qPrintable(QStringLiteral("remote %1").arg(QLatin1String(host))))
            << ProfileText().replace("remote", QStringLiteral("remote %1 1194 udp").arg(QLatin1String(host))).text()
            << false;
    }
    QTest::newRow("remote two arguments") << ProfileText().replace("remote", "remote 10.0.0.1 1194").text() << true;
    QTest::newRow("remote tcp") << ProfileText().replace("remote", "remote 10.0.0.1 1194 tcp").text() << true;
    QTest::newRow("remote one argument") << ProfileText().replace("remote", "remote 10.0.0.1").text() << false;
    // Further "remote" lines at the top: the servers OpenVPN tries in turn,
    // each held to the same rules as the first, at most 32.
    QTest::newRow("remote twice")
        << (ProfileText().text() + QStringLiteral("remote 10.0.0.2 1194\n")) << true;
    QTest::newRow("servers by name and address, one over TCP")
        << ProfileText().replace("remote", "remote vpn1.example 1194 udp\nremote 192.0.2.11 443 tcp-client\n"
                                           "remote vpn3.example 1195").text()
        << true;
    // The profile already has one remote, so 31 further lines reach the limit of 32, and 32
    // further lines pass it.
    QTest::newRow("32 remotes") << ProfileText().text() + remoteLines(31) << true;
    QTest::newRow("33 remotes") << ProfileText().text() + remoteLines(32) << false;
    for (const char *line : { "remote 127.0.0.1 1194", "remote 10.1 1194", "remote 192.0.2.11 01194",
                              "remote 192.0.2.11 65536", "remote 192.0.2.11", "remote 192.0.2.11 1194 tcp-server",
                              "remote 2001:db8::1 1194 udp6", "remote localhost 1194",
                              "remote 192.0.2.11 1194 udp extra" }) {
        QTest::newRow(qPrintable(QStringLiteral("a further server refused: ") + QLatin1String(line)))
            << ProfileText().text() + QLatin1String(line) + "\n" << false;
    }
    // Beside connection blocks OpenVPN ignores the servers at the top.
    QTest::newRow("remotes at the top and connection blocks")
        << ProfileText().text() + QStringLiteral("remote vpn2.example 1194\n") + connectionBlock("remote 192.0.2.12 1194\n")
        << false;
    QTest::newRow("remote loopback") << ProfileText().replace("remote", "remote 127.0.0.1 1194 udp").text() << false;
    QTest::newRow("remote 0.1.2.3") << ProfileText().replace("remote", "remote 0.1.2.3 1194 udp").text() << false;
    QTest::newRow("remote multicast") << ProfileText().replace("remote", "remote 224.0.0.1 1194 udp").text() << false;
    QTest::newRow("remote 240.0.0.1") << ProfileText().replace("remote", "remote 240.0.0.1 1194").text() << false;
    QTest::newRow("remote broadcast")
        << ProfileText().replace("remote", "remote 255.255.255.255 1194 udp").text() << false;
    QTest::newRow("remote port leading zero")
        << ProfileText().replace("remote", "remote 10.0.0.1 01194 udp").text() << false;
    QTest::newRow("remote port 65536") << ProfileText().replace("remote", "remote 10.0.0.1 65536 udp").text() << false;
    // Names of directives are compared with their case, so CLIENT does not count as client.
    QTest::newRow("capital directive") << ProfileText().replace("client", "CLIENT").text() << false;
    QTest::newRow("verify-x509-name other type")
        << ProfileText().replace("verify-x509-name", "verify-x509-name server subject").text() << false;
    QTest::newRow("verify-x509-name bad name")
        << ProfileText().replace("verify-x509-name", "verify-x509-name -server name").text() << false;
    QTest::newRow("dhcp-option other kind")
        << ProfileText().replace("dhcp-option", "dhcp-option DOMAIN 10.8.0.1").text() << false;
    QTest::newRow("dhcp-option DNS loopback")
        << ProfileText().replace("dhcp-option", "dhcp-option DNS 127.0.0.53").text() << false;
    // Turning a directive into a comment tests its absence: the server, the DNS server and client
    // all have to be present.
    QTest::newRow("missing remote") << ProfileText().replace("remote", "# remote 10.0.0.1 1194 udp").text() << false;
    QTest::newRow("missing DNS") << ProfileText().replace("dhcp-option", "# dhcp-option DNS 10.8.0.1").text() << false;
    QTest::newRow("missing client") << ProfileText().replace("client", "# client").text() << false;
    // A second DNS server is accepted, as a second remote is, while a second nobind above is
    // refused. Repeats are judged directive by directive.
    QTest::newRow("second DNS server")
        << (ProfileText().text() + QStringLiteral("dhcp-option DNS 10.8.0.2\n")) << true;
    QTest::newRow("configurator's profile") << configuratorProfile() << true;
    QTest::newRow("configurator's profile, TCP")
        << configuratorProfile().replace(QStringLiteral("proto udp"), QStringLiteral("proto tcp")) << true;
    // left() cuts from the opening tag to the end, so whatever follows the tls-auth block goes
    // too. The row also shows that a profile needs neither of the two control channel keys.
    QTest::newRow("configurator's profile without tls-auth")
        << configuratorProfile().left(configuratorProfile().indexOf(QStringLiteral("<tls-auth>"))) << true;
    QTest::newRow("remote host name in the configurator's profile")
        << configuratorProfile().replace(QStringLiteral("remote 203.0.113.7"), QStringLiteral("remote vpn.example"))
        << true;
    QTest::newRow("ncp-disable") << configuratorProfile() + QStringLiteral("ncp-disable\n") << false;

    // Directives that run code, name a file or read the console, in every
    // form OpenVPN reads them.
    for (const char *line : { "up /bin/sh", "down /bin/sh", "script-security 2", "plugin /tmp/x.so", "tls-verify /bin/sh",
                              "route-up /bin/sh", "ipchange /bin/sh", "auth-user-pass", "auth-user-pass /tmp/p",
                              "ca /etc/ssl/ca.pem", "setenv PATH /tmp", "config /tmp/other.ovpn", "--up /bin/sh",
                              "\"up\" /bin/sh", "management 0.0.0.0 7505", "log /etc/passwd", "writepid /etc/x",
                              "cd /tmp", "dev tun up", "'up' /bin/sh", "up\\ /bin/sh", "u\\p /bin/sh",
                              "dhcp-option DNS \"10.8.0.2", "dhcp-option DNS '10.8.0.2", "dhcp-option DNS 10.8.0.2\\",
                              "dhcp-option DNS 10.8.0.2#up", "dhcp-option DNS 10\\.8.0.2" }) {
        QTest::newRow(qPrintable(QStringLiteral("refused: ") + QLatin1String(line)))
            << ProfileText().text() + QLatin1String(line) + QLatin1Char('\n') << false;
    }
    // Quotes, a comment after the words and a leading "--", as OpenVPN reads
    // them: the same directives, held to the same rules.
    for (const char *line : { "dhcp-option DNS 10.8.0.1 #up", "dhcp-option DNS 10.8.0.1 ;up", "dhcp-option DNS \"10.8.0.1\"",
                              "'dhcp-option' 'DNS' '10.8.0.2'", "--block-ipv6", "dhcp-option DNS 10.8.0.2 \\#up",
                              "dhcp-option\\ DNS 10.8.0.2" }) {
        QTest::newRow(qPrintable(QStringLiteral("read as OpenVPN reads it: ") + QLatin1String(line)))
            << ProfileText().text() + QLatin1String(line) + QLatin1Char('\n')
            << (QByteArrayView(line) != "dhcp-option\\ DNS 10.8.0.2");
    }
    QTest::newRow("words after a closing tag")
        << base.text().replace(QStringLiteral("</key>\n"), QStringLiteral("</key> # end\n")) << false;
    // OpenVPN reads at most 255 characters of a line at a time, line feed
    // included; the rest is read as a line of its own.
    const QString longComment = QLatin1Char('#') + QString(253, QLatin1Char('x'));
    QTest::newRow("comment of 254 characters") << ProfileText().text() + longComment + QLatin1Char('\n') << true;
    QTest::newRow("comment of 255 characters") << ProfileText().text() + longComment + QStringLiteral("x\n") << false;
    QTest::newRow("254 characters and a carriage return")
        << ProfileText().text() + longComment + QStringLiteral("\r\n") << false;
    QTest::newRow("up hidden after a long comment")
        << ProfileText().text() + longComment + QStringLiteral("xup /bin/sh\n") << false;
    QTest::newRow("up hidden after long blanks")
        << ProfileText().text() + QStringLiteral("nobind") + QString(249, QLatin1Char(' ')) + QStringLiteral("up /bin/sh\n")
        << false;
    QTest::newRow("long line inside a block")
        << ProfileText().text().replace(QStringLiteral("TUlJQmtUQ0NBVGVnQXdJQkFn"), QString(300, QLatin1Char('A')))
        << false;
    // A carriage return is accepted right before a line feed, as in the row on Windows line ends.
    // Inside a line it is refused: a reader that took it for a line end would see up as a
    // directive of its own.
    QTest::newRow("carriage return inside a line")
        << ProfileText().text() + QStringLiteral("nobind\rup /bin/sh\n") << false;

    QTest::newRow("tls-auth beside tls-crypt")
        << withBlockInserted(base.text(), "<tls-auth>\n" + pemBlock("OpenVPN Static key V1") + "</tls-auth>\n")
        << false;
    QTest::newRow("dh block") << withBlockInserted(base.text(), "<dh>\n" + pemBlock("DH PARAMETERS") + "</dh>\n")
                              << false;
    QTest::newRow("second ca block")
        << withBlockInserted(base.text(), "<ca>\n" + pemBlock("CERTIFICATE") + "</ca>\n") << false;
    QTest::newRow("block never closed") << withBlockInserted(base.text(), "<connection>\n") << false;
    QTest::newRow("open block at the end") << base.text().replace("</tls-crypt>\n", "") << false;
    ProfileText emptyBlock;
    emptyBlock.ca.clear();
    QTest::newRow("empty block") << emptyBlock.text() << false;
    ProfileText commentOnly;
    commentOnly.ca = QStringLiteral("# only a comment\n;\n");
    QTest::newRow("block of comments only") << commentOnly.text() << false;
    ProfileText missingBlock;
    // tls-crypt may be missing, key may not. Both texts are cut from the tag to the end, so the
    // second loses everything after the key block as well; the first row shows that the loss of
    // tls-crypt alone is accepted.
    QString withoutCrypt = missingBlock.text();
    withoutCrypt.truncate(withoutCrypt.indexOf(QStringLiteral("<tls-crypt>")));
    QTest::newRow("no tls-crypt block") << withoutCrypt << true;
    QString withoutKey = missingBlock.text();
    withoutKey.truncate(withoutKey.indexOf(QStringLiteral("<key>")));
    QTest::newRow("key block missing") << withoutKey << false;
    // OpenVPN would have to ask for a passphrase before it could use such a key, so this label is
    // refused where the EC and RSA labels above pass.
    ProfileText encrypted;
    encrypted.key = pemBlock(QStringLiteral("ENCRYPTED PRIVATE KEY"));
    QTest::newRow("encrypted key") << encrypted.text() << false;
    ProfileText twoCas;
    twoCas.ca = pemBlock(QStringLiteral("CERTIFICATE")) + pemBlock(QStringLiteral("CERTIFICATE"));
    QTest::newRow("two certificates in ca") << twoCas.text() << false;
    ProfileText wrongLabel;
    wrongLabel.tlsCrypt = pemBlock(QStringLiteral("CERTIFICATE"));
    QTest::newRow("tls-crypt with a certificate") << wrongLabel.text() << false;
    // An angle bracket in a block's content is refused even between valid PEM markers, so no line
    // of the content can be mistaken for a tag.
    ProfileText angle;
    angle.cert = QStringLiteral("-----BEGIN CERTIFICATE-----\n<QUJD>\n-----END CERTIFICATE-----\n");
    QTest::newRow("angle bracket inside a block") << angle.text() << false;
    QTest::newRow("block line without closing bracket") << withBlockInserted(base.text(), "<ca\n") << false;
    QTest::newRow("lone angle bracket") << withBlockInserted(base.text(), "<\n") << false;
    QTest::newRow("character 127") << base.text().replace("nobind", QStringLiteral("nobind\x7f")) << false;
    QTest::newRow("non-ASCII letter") << base.text().replace("# ", "").replace("nobind", QStringLiteral("nob\u00efnd"))
                                      << false;
    QTest::newRow("NUL character") << base.text() + QChar(u'\0') << false;
    QTest::newRow("vertical tab") << base.text().replace("client", "client\v") << false;

    QTest::newRow("connection blocks") << withConnectionBlocks({ "remote 192.0.2.10 1194 udp\n",
                                                                 "remote vpn2.example 443 tcp-client\n" })
                                       << true;
    QTest::newRow("connection blocks after a top-level remote")
        << base.text() + connectionBlock("remote vpn2.example 1194\n") << false;
    // The same server stands in all 32 blocks: repeated servers are accepted, and each counts
    // towards the limit. The limit is the same as for remotes at the top.
    QTest::newRow("32 connection blocks")
        << withConnectionBlocks(QStringList(32, QStringLiteral("remote 192.0.2.10 1194\n"))) << true;
    QTest::newRow("33 connection blocks")
        << withConnectionBlocks(QStringList(33, QStringLiteral("remote 192.0.2.10 1194\n"))) << false;
    // nobind stands both at the top and in the block, and the profile is accepted: a repeat counts
    // within the top or within one block, not across them. proto tcp-client supplies the transport
    // that the remote leaves out.
    QTest::newRow("every connection option")
        << withConnectionBlocks({ "remote 192.0.2.10 1194\nproto tcp-client\nnobind\ntun-mtu 1500\nmssfix 1400\n"
                                  "explicit-exit-notify 2\n" })
        << true;
    QTest::newRow("connection block with comments and Windows line ends")
        << withConnectionBlocks({ "# first\r\n\r\n  remote 192.0.2.10 1194 udp  \r\n; end\r\n" }) << true;
    QTest::newRow("connection block without remote") << withConnectionBlocks({ "nobind\n" }) << false;
    QTest::newRow("two remotes in a connection block")
        << withConnectionBlocks({ "remote 192.0.2.10 1194\nremote 192.0.2.11 1194\n" }) << false;
    QTest::newRow("connection block never closed")
        << ProfileText().replace("remote", "# below").text() + "<connection>\nremote 192.0.2.10 1194\n" << false;
    QTest::newRow("closing a connection block never opened")
        << base.text() + "remote-cert-tls server\n</connection>\n" << false;
    // The first block is valid and the line follows a valid remote in the second, so the line
    // itself is what gets judged. A block takes fewer directives than the top: verb 3 and
    // redirect-gateway def1 are accepted there and refused here.
    for (const char *line : { "dev tun", "verb 3", "dhcp-option DNS 10.8.0.1", "redirect-gateway def1", "client",
                              "up /bin/sh", "script-security 2", "http-proxy 192.0.2.1 8080 /etc/passwd",
                              "remote 10.1 1194", "remote 127.0.0.1 1194", "remote 2001:db8::1 1194 udp6",
                              "remote 192.0.2.10 1194 tcp-server", "<ca>", "<connection>" }) {
        QTest::newRow(qPrintable(QStringLiteral("refused in a connection block: ") + QLatin1String(line)))
            << withConnectionBlocks({ "remote 192.0.2.10 1194\n", QStringLiteral("remote 192.0.2.11 1194\n%1\n")
                                                                       .arg(QLatin1String(line)) })
            << false;
    }
}

void TestOpenVpnProfileCheck::checksProfile()
{
    QFETCH(QString, profile);
    QFETCH(bool, accepted);

    // Asks for the verdict alone. The summary pointer is optional; summaryOfAcceptedProfile and
    // summaryClearedOnRefusal pass one.
    QCOMPARE(corvel::validateOpenVpnConfig(profile), accepted);
}

void TestOpenVpnProfileCheck::refusalNamesItsLine_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("line");

    const QString base = ProfileText().text();
    const int next = int(base.count(QLatin1Char('\n'))) + 1;
    QTest::newRow("unknown directive") << base + "up /bin/sh\n" << "up" << next;
    QTest::newRow("first of two") << base + "plugin x\nup y\n" << "plugin" << next;
    QTest::newRow("bad arguments") << base + "dhcp-option DOMAIN lab\n" << "dhcp-option" << next;
    QTest::newRow("repeated") << base + "nobind\n" << "nobind" << next;
    // For a line that is too long, the reported name is its first 64 characters, here # and 63 of
    // x, so the line cannot flood the message.
    QTest::newRow("long line") << base + "#" + QString(300, QLatin1Char('x')) + "\n"
                               << "#" + QString(63, QLatin1Char('x')) << next;
    QTest::newRow("missing remote") << ProfileText().replace("remote", "").text() << "remote" << 0;
    QTest::newRow("block") << base + "<dh>\n" << "dh" << next;
    QTest::newRow("quote never closed") << base + "dhcp-option DNS \"10.8.0.2\n" << "dhcp-option" << next;
    QTest::newRow("backslash OpenVPN does not read") << base + "up C:\\up.bat\n" << "up" << next;
    const QString blocks = withConnectionBlocks({ "remote 192.0.2.10 1194\n" });
    // A block appended here opens on count + 1 and has its first content on count + 2, so dev tun
    // stands on count + 3. The block with nobind alone is refused on that same number because its
    // closing tag stands there: only at the tag is it certain that no remote follows.
    const int blockLine = int(blocks.count(QLatin1Char('\n'))) + 3;
    QTest::newRow("directive in a connection block")
        << blocks + connectionBlock("remote 192.0.2.11 1194\ndev tun\n") << "dev" << blockLine;
    QTest::newRow("connection block without its server")
        << blocks + connectionBlock("nobind\n") << "remote" << blockLine;
    QTest::newRow("connection block never closed") << blocks + "<connection>\n" << "connection" << 0;
    // One key comes before the block and the other after it, so the reader has to remember the
    // first to refuse the second. The refusal names the opening tag of the later key.
    const QString keyBeforeBlocks =
        withoutTlsCrypt() + inlineKey("tls-crypt") + connectionBlock("remote 192.0.2.10 1194\n");
    QTest::newRow("tls-auth after the blocks beside tls-crypt before them")
        << keyBeforeBlocks + inlineKey("tls-auth") << "tls-auth" << int(keyBeforeBlocks.count(QLatin1Char('\n'))) + 1;
}

void TestOpenVpnProfileCheck::refusalNamesItsLine()
{
    QFETCH(QString, profile);
    QFETCH(QString, name);
    QFETCH(int, line);

    const corvel::RunnableOpenVpnProfile verdict = corvel::checkRunnableOpenVpnProfile(profile);
    QVERIFY(!verdict.accepted());
    QCOMPARE(verdict.refusedName, name);
    QCOMPARE(verdict.refusedLine, line);
    // The description carries the name HTML-escaped, so characters from the profile cannot act as
    // markup in it. The comparison has to escape the name in the same way.
    QVERIFY(corvel::describeOpenVpnProfileRefusal(verdict).contains(name.toHtmlEscaped()));
}

// Providers list servers to try in turn as further "remote" lines at the
// top: beyond the 32 taken, the refusal says so, not that some directive came
// twice. A connection block holds one server, and a second one in it is a
// directive given twice.
void TestOpenVpnProfileCheck::tooManyServersAreRefusedInTheirOwnWords_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("words");

    const QString base = ProfileText().text();
    const int next = int(base.count(QLatin1Char('\n'))) + 1;
    const QString tooMany = QStringLiteral("more than 32 servers (\"remote\") to try in turn");
    // One remote is already in the text, so the first 31 of the 32 added lines fill the limit. The
    // last of them, on next + 31, is the 33rd server.
    QTest::newRow("a 33rd server at the top") << base + remoteLines(32) << next + 31 << tooMany;
    const QString blocksOnly = withConnectionBlocks(QStringList(32, QStringLiteral("remote 192.0.2.10 1194\n")));
    // The block opens on the first added line and its remote stands on the second, hence + 2: the
    // refusal points at the server, not at the tag.
    QTest::newRow("a 33rd connection block")
        << blocksOnly + connectionBlock("remote 192.0.2.200 1194\n") << int(blocksOnly.count(QLatin1Char('\n'))) + 2
        << tooMany;
    const QString blocks = withConnectionBlocks({ "remote 192.0.2.10 1194\n" });
    // The second remote is the third line of the added block, hence + 3. The text has three
    // servers in all, far from 32, so the message has to speak of a repeat and not of the limit.
    QTest::newRow("two servers in a connection block")
        << blocks + connectionBlock("remote 192.0.2.11 1194\nremote 192.0.2.12 1194\n")
        << int(blocks.count(QLatin1Char('\n'))) + 3 << QStringLiteral("\"remote\" is given more than once");
}

// The refused name is remote in each row, so the name cannot tell a full list from a repeat. The
// words of the description have to.
void TestOpenVpnProfileCheck::tooManyServersAreRefusedInTheirOwnWords()
{
    QFETCH(QString, profile);
    QFETCH(int, line);
    QFETCH(QString, words);

    QVERIFY(!corvel::validateOpenVpnConfig(profile));
    const corvel::RunnableOpenVpnProfile verdict = corvel::checkRunnableOpenVpnProfile(profile);
    QCOMPARE(verdict.refusedName, QStringLiteral("remote"));
    QCOMPARE(verdict.refusedLine, line);
    const QString described = corvel::describeOpenVpnProfileRefusal(verdict);
    QVERIFY2(described.contains(QStringLiteral("line %1").arg(line)), qPrintable(described));
    QVERIFY2(described.contains(words), qPrintable(described));
}

// With connection blocks OpenVPN takes its servers from the blocks alone: a
// "remote" at the top, and a server option at the top after the first
// block, are lines it ignores. The profile is refused, naming the line.
void TestOpenVpnProfileCheck::linesOpenVpnIgnoresBesideBlocksAreRefusedInWords_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("line");

    const QString blocks = withConnectionBlocks({ "remote 192.0.2.10 1194\n", "remote 192.0.2.11 443 tcp\n" });
    const int next = int(blocks.count(QLatin1Char('\n'))) + 1;
    // remote is the fourth line of the text. Nothing is wrong with it until a connection block
    // turns up, so the reader has to keep its line number in order to name it afterwards.
    QTest::newRow("remote at the top before the blocks")
        << ProfileText().text() + connectionBlock("remote 192.0.2.11 1194\n") << "remote" << 4;
    QTest::newRow("remote at the top after the blocks") << blocks + "remote 192.0.2.20 1194\n" << "remote" << next;
    // The proto at the top becomes a comment, so that the one after the blocks is the first in the
    // text and cannot be refused as a repeat. A comment instead of nothing keeps the line count.
    const QString withoutProto = withConnectionBlocks({ "remote 192.0.2.10 1194\n" }).replace("proto udp", "# no proto");
    QTest::newRow("proto after the blocks")
        << withoutProto + "proto tcp\n" << "proto" << int(withoutProto.count(QLatin1Char('\n'))) + 1;
    QTest::newRow("tun-mtu after the blocks") << blocks + "tun-mtu 1400\n" << "tun-mtu" << next;
    // replace() changes the string it is called on, so the row works on a copy of blocks. The
    // pattern includes the line feeds on both sides to hit the whole line, and the comment fills
    // its place, so next still holds.
    QTest::newRow("nobind after the blocks")
        << QString(blocks).replace("\nnobind\n", "\n# no nobind\n") + "nobind\n" << "nobind" << next;
    QTest::newRow("explicit-exit-notify after the blocks")
        << blocks + "explicit-exit-notify 2\n" << "explicit-exit-notify" << next;
}

void TestOpenVpnProfileCheck::linesOpenVpnIgnoresBesideBlocksAreRefusedInWords()
{
    QFETCH(QString, profile);
    QFETCH(QString, name);
    QFETCH(int, line);

    QVERIFY(!corvel::validateOpenVpnConfig(profile));
    const corvel::RunnableOpenVpnProfile verdict = corvel::checkRunnableOpenVpnProfile(profile);
    // The reason is compared as well as the name and line, because a repeated directive could be
    // reported with the same two.
    QCOMPARE(verdict.refusal, corvel::RunnableOpenVpnProfile::Refusal::IgnoredBesideConnectionBlocks);
    QCOMPARE(verdict.refusedName, name);
    QCOMPARE(verdict.refusedLine, line);
    // A refused verdict carries no servers, even where valid blocks were read before the refused
    // line, so a caller cannot go on with part of the list.
    QVERIFY(verdict.servers.isEmpty());
    const QString described = corvel::describeOpenVpnProfileRefusal(verdict);
    QVERIFY2(described.contains(QStringLiteral("line %1: OpenVPN ignores \"%2\"").arg(line).arg(name)),
             qPrintable(described));
    // The import reads the same servers and refuses the same line.
    const corvel::OpenVpnServerList servers = corvel::readOpenVpnServers(profile);
    QCOMPARE(servers.conflictName, name);
    QCOMPARE(servers.conflictLine, line);
}

namespace {

// A server as OpenVPN's own list shows it: "host port transport".
QStringList serverTexts(const QList<corvel::OpenVpnServer> &servers)
{
    QStringList texts;
    for (const corvel::OpenVpnServer &server : servers)
        texts << QStringLiteral("%1 %2 %3").arg(server.host).arg(server.port).arg(server.transport);
    return texts;
}

// Whether every host of `taken` is among `listed`, in the same order.
bool isInOrderAmong(const QList<corvel::OpenVpnServer> &taken, const QList<corvel::testsupport::OpenVpnConnectionProfile> &listed)
{
    // next moves past each match and never back, so a host taken twice has to be listed twice.
    // With A, B, C listed, taking A, C passes, while C, A fails because nothing is left after C.
    // Hosts alone are compared, not ports, and an empty list of taken servers passes.
    qsizetype next = 0;
    for (const corvel::OpenVpnServer &server : taken) {
        while (next < listed.size() && listed.at(next).host != server.host)
            ++next;
        if (next == listed.size())
            return false;
        ++next;
    }
    return true;
}

} // namespace

// The servers and transports the check and the import take are those
// OpenVPN 2.6 itself reads from the same file, each word as OpenVPN reads it
// (quotes, backslashes, comments); where they part, the check refuses the
// line OpenVPN ignores or cannot read, and takes no server OpenVPN does not.
void TestOpenVpnProfileCheck::serversAsOpenVpnReadsThem_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("one remote") << ProfileText().text() << true;
    // The first remote names no transport, so it depends on the proto at the very end of the text,
    // while the second keeps its own udp. The transport of a server at the top can therefore be
    // settled only once the whole top has been read.
    QTest::newRow("remotes at the top, proto at the end")
        << ProfileText().replace("proto", "# proto below").replace("remote", "remote 192.0.2.10 443\nremote 192.0.2.11 1194 udp").text()
               + "proto tcp\n"
        << true;
    QTest::newRow("connection blocks")
        << withConnectionBlocks({ "remote 192.0.2.10 1194 udp\n", "remote 192.0.2.11 443 tcp-client\n" }) << true;
    // The pattern includes nobind so that only the proto at the top changes. The second block has
    // a proto udp of its own, followed by remote, and keeps it: its server stays udp while the
    // first block's becomes tcp.
    QTest::newRow("the top's proto before the blocks")
        << withConnectionBlocks({ "remote 192.0.2.10 443\n", "proto udp\nremote 192.0.2.11 1194\n" })
               .replace("proto udp\nnobind", "proto tcp\nnobind")
        << true;
    // Within a block both lines set the same value, so the later one decides: the first block ends
    // with tcp, the second with udp.
    QTest::newRow("proto and the remote's transport in a block, in either order")
        << withConnectionBlocks({ "remote 192.0.2.10 1194 udp\nproto tcp\n", "proto tcp\nremote 192.0.2.11 1194 udp\n" })
        << true;
    QTest::newRow("remote at the top beside blocks")
        << ProfileText().text() + connectionBlock("remote 192.0.2.11 1195\n") << false;
    QTest::newRow("proto after the blocks")
        << withConnectionBlocks({ "remote 192.0.2.10 1194\n" }).replace("proto udp", "# no proto") + "proto tcp\n"
        << false;
    QTest::newRow("remote after the blocks")
        << withConnectionBlocks({ "remote 192.0.2.10 1194\n" }) + "remote 192.0.2.12 1196 tcp\n" << false;
    // Keys of the control channel after the blocks: OpenVPN says it ignores
    // them, and uses them for every block.
    QTest::newRow("tls-crypt after the blocks")
        << withoutTlsCrypt() + connectionBlock("remote 192.0.2.10 1194\n") + connectionBlock("remote 192.0.2.11 443 tcp\n")
               + inlineKey("tls-crypt")
        << true;
    // OpenVPN refuses "tls-auth" beside "tls-crypt" for a server, written
    // before, between or after the blocks alike.
    QTest::newRow("tls-auth beside tls-crypt")
        << ProfileText().text() + inlineKey("tls-auth") << false;
    QTest::newRow("tls-crypt before the blocks, tls-auth after")
        << withoutTlsCrypt() + inlineKey("tls-crypt") + connectionBlock("remote 192.0.2.10 1194\n")
               + connectionBlock("remote 192.0.2.11 443 tcp\n") + inlineKey("tls-auth")
        << false;

    // Words as OpenVPN reads them.
    const auto withRemotes = [](const char *lines) { return ProfileText().replace("remote", QLatin1String(lines)).text(); };
    QTest::newRow("host in double quotes") << withRemotes("remote \"vpn.example\" 1194") << true;
    QTest::newRow("host, port and transport in single quotes") << withRemotes("remote 'vpn.example' '1194' 'tcp'") << true;
    // A closing quote ends the word, so the host and 1195 are two words although no blank stands
    // between them.
    QTest::newRow("a quoted host touching its port") << withRemotes("remote \"192.0.2.10\"1195 udp") << true;
    QTest::newRow("a comment after the words") << withRemotes("remote 192.0.2.10 1194 udp # the first") << true;
    QTest::newRow("a comment after ;") << withRemotes("remote 192.0.2.10 1194 ;the first") << true;
    QTest::newRow("an escaped comment sign where a word starts") << withRemotes("remote 192.0.2.10 1195 \\#udp") << true;
    QTest::newRow("the directive quoted, and written with --")
        << withRemotes("\"remote\" 192.0.2.10 1194\n--remote 192.0.2.11 443 tcp") << true;
    // The opening tag of a connection block is split into words like any other line, so quotes
    // around it and a comment after it are allowed. The closing tag of the key block in
    // checksProfile allows no such comment.
    QTest::newRow("a quoted block tag with a comment")
        << ProfileText().replace("remote", "# servers below").text() + "\"<connection>\" # the first\n"
               "remote 192.0.2.10 1194\n</connection>\n"
        << true;
    // The escaped blank joins host and port into one word, which leaves the remote without the
    // port the check requires.
    QTest::newRow("a blank escaped into the host") << withRemotes("remote vpn.example\\ 1194") << false;
    QTest::newRow("an escaped backslash in the host") << withRemotes("remote vpn\\\\example 1194") << false;
    // Here # stands inside a word and opens no comment, so the port is the text 1194#the-first and
    // no number.
    QTest::newRow("a comment sign inside the port") << withRemotes("remote 192.0.2.10 1194#the-first") << false;
    QTest::newRow("a quote never closed") << withRemotes("remote \"vpn.example 1194") << false;
    QTest::newRow("a backslash before a letter") << withRemotes("remote vpn\\.example 1194") << false;
    QTest::newRow("a backslash before a letter in a block")
        << withConnectionBlocks({ "remote 192.0.2.10 1194\n", "remote vpn\\.example 1194\n" }) << false;
    // An unreadable line refuses the whole profile, even on a directive that has nothing to do
    // with servers. In the text itself \\n is a backslash and the letter n; the line feed comes
    // after them.
    QTest::newRow("a backslash before a letter on another line")
        << ProfileText().text() + "auth-nocache \\n\n" << false;
}

void TestOpenVpnProfileCheck::serversAsOpenVpnReadsThem()
{
    QFETCH(QString, profile);
    QFETCH(bool, accepted);

    QString failure;
    const auto openVpn = readWithOpenVpn(profile, failure);
    // The lines below use the reading without testing it again, so the macro has to leave the
    // function when there is none. failure then holds the reason.
    if (!openVpn)
        KY_FIXTURE_UNAVAILABLE(failure);

    const corvel::OpenVpnServerList read = corvel::readOpenVpnServers(profile);
    const corvel::RunnableOpenVpnProfile verdict = corvel::checkRunnableOpenVpnProfile(profile);
    QCOMPARE(verdict.accepted(), accepted);
    // The comparisons further down need a text that OpenVPN accepts, so a refused one ends here.
    if (openVpn->refused) {
        // OpenVPN runs no part of it: neither does the import nor the service.
        QVERIFY(!accepted);
        QVERIFY(!read.isClear());
        return;
    }
    QVERIFY(!openVpn->profiles.isEmpty());
    // Checked for refused profiles too: there the import may have taken fewer servers than OpenVPN
    // lists, but not one that OpenVPN would not try, and not in another order.
    QVERIFY2(isInOrderAmong(read.servers, openVpn->profiles), qPrintable(serverTexts(read.servers).join(", ")));
    if (accepted) {
        QVERIFY(read.isClear());
        // For an accepted profile the looser test above is not enough. The import, the check and
        // OpenVPN have to give the same hosts, ports and transports in the same order, and the
        // verdict's single address, port and transport have to be those of the first server.
        QCOMPARE(serverTexts(read.servers), openVpn->serverTexts());
        QCOMPARE(serverTexts(verdict.servers), openVpn->serverTexts());
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(verdict.remoteAddress).arg(verdict.remotePort).arg(verdict.transport),
                 openVpn->serverTexts().first());
    }
}

// Each word of a line is the word OpenVPN reads: the "remote" the reader
// takes is the host and port OpenVPN lists, and a line OpenVPN cannot read
// is one the reader marks so.
void TestOpenVpnProfileCheck::wordsAsOpenVpnReadsThem_data()
{
    QTest::addColumn<QString>("line");

    // In single quotes a backslash is an ordinary character, so 'vpn\.example' is readable, while
    // the same host in double quotes or without quotes is not. Outside them a backslash may stand
    // before another backslash, a double quote or white space. \f and \v separate words as a blank
    // does, and rows without a second word lead to the default port.
    for (const char *line : { "remote \"vpn.example\" 1194", "remote 'vpn.example' '1195'", "remote vpn.example\\ 1194",
                              "remote vpn\\\"example 1194", "remote vpn\\\\example 1194", "remote 'vpn\\.example' 1194",
                              "remote \"vpn \\\"a\\\"\" 1194", "remote \"vpn example\" 1194", "remote \"vpn\\\\example\"",
                              "remote vpn.example 1195 # the first", "remote vpn.example 1195 ;the first",
                              "remote vpn.example 1195#the-first", "remote vpn.example \\#1195", "remote \\\"vpn 1195",
                              "remote \"vpn.example\"1195", "remote '' 1195", "remote\tvpn.example\f1195\v",
                              "\"remote\" vpn.example 1195", "--remote vpn.example 1195", "remote vpn.example 1195\r",
                              "remote \"vpn.example 1194", "remote 'vpn.example 1194", "remote vpn\\.example 1194",
                              "remote \"vpn\\.example\" 1194", "remote vpn.example 11\\94" }) {
        QTest::newRow(line) << QString::fromLatin1(line);
    }
}

void TestOpenVpnProfileCheck::wordsAsOpenVpnReadsThem()
{
    QFETCH(QString, line);

    // The row's line replaces the only remote, so OpenVPN should list a single server, and any
    // difference in reading comes from that line.
    const QString profile = ProfileText().replace("remote", line).text();
    QString failure;
    const auto openVpn = readWithOpenVpn(profile, failure);
    if (!openVpn)
        KY_FIXTURE_UNAVAILABLE(failure);

    // Stays true only while each visited line is readable. One bad line is enough to make it
    // false, as one bad line is enough for OpenVPN to refuse the file.
    bool readable = true;
    QStringList remote;
    corvel::walkOpenVpnProfileLines(profile, [&](const corvel::OpenVpnProfileLine &entry) {
        readable = readable && entry.readable;
        if (entry.kind == corvel::OpenVpnProfileLine::Kind::Directive && entry.name == QLatin1String("remote"))
            remote = entry.arguments;
        return true;
    });
    QCOMPARE(readable, !openVpn->refused);
    if (openVpn->refused)
        return;
    QCOMPARE(openVpn->profiles.size(), 1);
    // Asks whether a remote line was found, not whether its host has any text: for remote '' the
    // host is an empty word, and it still has to match OpenVPN's.
    QVERIFY(!remote.isEmpty());
    QCOMPARE(remote.first(), openVpn->profiles.first().host);
    // Without a port on the line, OpenVPN's own.
    QCOMPARE(remote.value(1, QStringLiteral("1194")), openVpn->profiles.first().port);
}

// The keys of the control channel serve every block wherever they are
// written, after the blocks too: the check takes such a profile, and OpenVPN
// gives each block the key.
void TestOpenVpnProfileCheck::keysAfterTheBlocksServeEveryBlock_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("tlsAuthFile");
    QTest::addColumn<QString>("tlsCryptFile");
    QTest::addColumn<QString>("keyDirection");

    // The first block names no transport and takes udp from the top, while the second sets tcp
    // itself. Both servers are thus the same in each row, wherever the key stands, and the test
    // can compare them with one fixed list.
    const QString blocks =
        connectionBlock("remote 192.0.2.10 1194\n") + connectionBlock("proto tcp\nremote 192.0.2.11 443\n");
    // [INLINE] and [UNDEF] are the words in which OpenVPN lists its settings: a key written into
    // the profile itself, and no key. Each row has one kind of key, since the two kinds together
    // are refused.
    QTest::newRow("tls-crypt after the blocks")
        << withoutTlsCrypt() + blocks + inlineKey("tls-crypt") << "[UNDEF]" << "[INLINE]" << "not set";
    // This row and the next two move key-direction: before its tls-auth, after it, and ahead of
    // the blocks. Each block has to end up with the value in all three.
    QTest::newRow("tls-auth and key-direction after the blocks")
        << withoutTlsCrypt() + blocks + "key-direction 1\n" + inlineKey("tls-auth") << "[INLINE]" << "[UNDEF]" << "1";
    QTest::newRow("key-direction after tls-auth after the blocks")
        << withoutTlsCrypt() + blocks + inlineKey("tls-auth") + "key-direction 0\n" << "[INLINE]" << "[UNDEF]" << "0";
    QTest::newRow("key-direction before the blocks, tls-auth after")
        << withoutTlsCrypt() + "key-direction 1\n" + blocks + inlineKey("tls-auth") << "[INLINE]" << "[UNDEF]" << "1";
    // The first block is already closed when the key appears, and still has to receive it.
    QTest::newRow("tls-crypt between the blocks")
        << withoutTlsCrypt() + connectionBlock("remote 192.0.2.10 1194\n") + inlineKey("tls-crypt")
               + connectionBlock("proto tcp\nremote 192.0.2.11 443\n")
        << "[UNDEF]" << "[INLINE]" << "not set";
}

void TestOpenVpnProfileCheck::keysAfterTheBlocksServeEveryBlock()
{
    QFETCH(QString, profile);
    QFETCH(QString, tlsAuthFile);
    QFETCH(QString, tlsCryptFile);
    QFETCH(QString, keyDirection);

    const corvel::RunnableOpenVpnProfile verdict = corvel::checkRunnableOpenVpnProfile(profile);
    QVERIFY2(verdict.accepted(), qPrintable(corvel::describeOpenVpnProfileRefusal(verdict)));
    QCOMPARE(serverTexts(verdict.servers), QStringList({ "192.0.2.10 1194 udp", "192.0.2.11 443 tcp" }));
    QVERIFY(corvel::readOpenVpnServers(profile).isClear());

    QString failure;
    const auto openVpn = readWithOpenVpn(profile, failure);
    if (!openVpn)
        KY_FIXTURE_UNAVAILABLE(failure);
    QVERIFY(!openVpn->refused);
    QCOMPARE(openVpn->serverTexts(), serverTexts(verdict.servers));
    // Each block is looked at on its own. A key handed only to the blocks written after it would
    // pass for the last block and fail for the first.
    for (const corvel::testsupport::OpenVpnConnectionProfile &block : openVpn->profiles) {
        QCOMPARE(block.tlsAuthFile, tlsAuthFile);
        QCOMPARE(block.tlsCryptFile, tlsCryptFile);
        QCOMPARE(block.keyDirection, keyDirection);
    }
}

// The server options the reader refuses at the top after a block are those
// OpenVPN 2.6 says it ignores there, one line each; the keys of the control
// channel, of which it says the same, it uses for every block.
void TestOpenVpnProfileCheck::serverOptionsAreThoseOpenVpnIgnoresAfterBlocks()
{
    // Each option stands here once, on one line, because the last comparison sets the number of
    // warnings against the number of lines. An option that is added needs arguments OpenVPN can
    // read.
    const QStringList lines = {
        "remote 192.0.2.20 1194", "proto tcp", "port 1195", "rport 1196", "lport 1197", "local 192.0.2.1", "bind",
        "nobind", "float", "connect-retry 5", "connect-retry-max 3", "connect-timeout 10", "server-poll-timeout 4",
        "socks-proxy 192.0.2.2 1080", "http-proxy 192.0.2.3 8080", "http-proxy-option VERSION 1.1",
        "socks-proxy-retry", "http-proxy-retry", "tun-mtu 1400", "tun-mtu-extra 32", "link-mtu 1500",
        "mssfix 1400", "fragment 1300", "mtu-disc yes", "explicit-exit-notify 2", "key-direction 1",
        "tls-auth ta.key 1", "tls-crypt tc.key", "tls-crypt-v2 tc2.key",
    };
    const QStringList everyBlock = { "key-direction", "tls-auth", "tls-crypt", "tls-crypt-v2" };
    // The top's own proto and nobind are taken out, so that each of these names stands at the top
    // just once, after the block.
    QString profile = withConnectionBlocks({ "remote 192.0.2.10 1194\n" }).replace("proto udp", "# no proto");
    profile.replace(QStringLiteral("\nnobind\n"), QStringLiteral("\n"));
    for (const QString &line : lines)
        profile += line + QLatin1Char('\n');
    QString failure;
    const auto openVpn = readWithOpenVpn(profile, failure);
    if (!openVpn)
        KY_FIXTURE_UNAVAILABLE(failure);
    const QString &reading = openVpn->output;
    for (const QString &line : lines) {
        // section() returns the whole line when it has no blank, as for bind. The closing quote in
        // the searched text keeps tls-crypt from being satisfied by the warning for tls-crypt-v2.
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(reading.contains(QStringLiteral("Option '%1' in ").arg(name)), qPrintable(name));
        // The two questions exclude each other: an option after the blocks is either one the
        // reader refuses or one that serves every block. OpenVPN prints the same warning for both,
        // so its output cannot tell them apart and the expected four are listed by hand.
        QCOMPARE(corvel::isOpenVpnServerOption(name), !everyBlock.contains(name));
        QCOMPARE(corvel::isOpenVpnEveryBlockOption(name), everyBlock.contains(name));
    }
    // With a warning found for each name, equal numbers show that no line was warned about twice
    // and that nothing else in the profile drew this warning.
    QCOMPARE(reading.count(QLatin1String("is ignored by previous <connection> blocks")), qsizetype(lines.size()));
}

void TestOpenVpnProfileCheck::sizeLimitIsExact_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");

    // 131072 is 128 times 1024. A text of exactly that length is still accepted, and one character
    // more is refused.
    QTest::newRow("131072 characters examined") << 131072 << true;
    QTest::newRow("131073 characters refused") << 131073 << false;
}

void TestOpenVpnProfileCheck::sizeLimitIsExact()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);

    // Padded with comment lines up to the wanted size.
    QString profile = ProfileText().text();
    // Adds lines of 100 characters while more than 100 are missing, which leaves 1 to 100 for the
    // last line. The lines are kept short because one that passes 255 characters with its line
    // feed is refused for its own length, whatever the size of the text.
    while (size - profile.size() > 100)
        profile += QLatin1Char('#') + QString(98, QLatin1Char('x')) + QLatin1Char('\n');
    const qsizetype padding = size - profile.size();
    // The last line needs two characters for # and the line feed, and the rest is x: with 57
    // missing, it has 55 of them. Should the profile's length ever leave too little room, the test
    // stops here instead of building a line of the wrong length.
    QVERIFY(padding > 2);
    profile += QLatin1Char('#') + QString(padding - 2, QLatin1Char('x')) + QLatin1Char('\n');
    QCOMPARE(profile.size(), qsizetype(size));
    QCOMPARE(corvel::validateOpenVpnConfig(profile), accepted);
}

void TestOpenVpnProfileCheck::summaryOfAcceptedProfile()
{
    // Address and port differ from those ProfileText writes by itself, so they can only come from
    // this remote line. The DNS server is left at the profile's own value.
    corvel::OpenVpnProfileSummary summary;
    QVERIFY(corvel::validateOpenVpnConfig(
        ProfileText().replace("remote", "remote 192.168.7.20 51820 udp").text(), &summary));
    QCOMPARE(summary.remoteAddress, QStringLiteral("192.168.7.20"));
    QCOMPARE(summary.remotePort, quint16(51820));
    QCOMPARE(summary.dnsServer, QStringLiteral("10.8.0.1"));
}

void TestOpenVpnProfileCheck::summaryClearedOnRefusal()
{
    // The summary starts out filled, so anything left over would show. A refusal has to empty all
    // three fields, or a caller that uses the struct again would find the server of an earlier
    // profile in it.
    corvel::OpenVpnProfileSummary summary { QStringLiteral("10.1.1.1"), 443, QStringLiteral("10.1.1.2") };
    QVERIFY(!corvel::validateOpenVpnConfig(ProfileText().replace("proto", "proto tcp-server").text(), &summary));
    QVERIFY(summary.remoteAddress.isEmpty());
    QCOMPARE(summary.remotePort, quint16(0));
    QVERIFY(summary.dnsServer.isEmpty());
}

// The verdict's single address, port and transport describe the first server in the order of
// trying. Further servers in the rows differ from it, so taking the wrong one shows. tcp-client in
// the text is reported as tcp.
void TestOpenVpnProfileCheck::serversOfTheProfile_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("transport");

    QTest::newRow("one remote") << ProfileText().text() << "10.0.0.1" << 1194 << "udp";
    QTest::newRow("connection blocks: the first block's server")
        << withConnectionBlocks({ "remote vpn1.example 443 tcp-client\n", "remote 192.0.2.11 1194 udp\n" })
        << "vpn1.example" << 443 << "tcp";
    QTest::newRow("the block's proto")
        << withConnectionBlocks({ "proto tcp-client\nremote 192.0.2.10 443\n", "remote 192.0.2.11 1194\n" })
        << "192.0.2.10" << 443 << "tcp";
    // A block starts from the server options at the top before it.
    QTest::newRow("the top's proto before the blocks")
        << withConnectionBlocks({ "remote 192.0.2.10 443\n" }).replace("proto udp", "proto tcp") << "192.0.2.10" << 443
        << "tcp";
    // The block begins with tcp from the top and replaces it with its own udp.
    QTest::newRow("the block's proto over the top's")
        << ProfileText().replace("remote", "# servers below").replace("proto", "proto tcp").text()
               + connectionBlock("proto udp\nremote 192.0.2.10 443\n")
        << "192.0.2.10" << 443 << "udp";
    // The transport on the remote comes later in the block than proto, so it decides and the
    // result is udp.
    QTest::newRow("the remote's transport over the block's proto written before it")
        << withConnectionBlocks({ "proto tcp\nremote 192.0.2.10 443 udp\n" }) << "192.0.2.10" << 443 << "udp";
    QTest::newRow("remotes at the top: the first")
        << ProfileText().replace("remote", "remote vpn1.example 443 tcp\nremote 192.0.2.11 1194 udp").text()
        << "vpn1.example" << 443 << "tcp";
    // The tcp of the second remote must not reach the first, which names no transport and takes
    // udp from the profile's proto.
    QTest::newRow("remotes at the top: the first's transport from proto")
        << ProfileText().replace("remote", "remote 192.0.2.10 443\nremote 192.0.2.11 1194 tcp").text()
        << "192.0.2.10" << 443 << "udp";
}

void TestOpenVpnProfileCheck::serversOfTheProfile()
{
    QFETCH(QString, profile);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, transport);

    const corvel::RunnableOpenVpnProfile verdict = corvel::checkRunnableOpenVpnProfile(profile);
    QVERIFY2(verdict.accepted(), qPrintable(corvel::describeOpenVpnProfileRefusal(verdict)));
    QCOMPARE(verdict.remoteAddress, address);
    QCOMPARE(verdict.remotePort, quint16(port));
    QCOMPARE(verdict.transport, transport);
}

void TestOpenVpnProfileCheck::usableIpv4_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");

    QTest::newRow("private 10/8") << "10.0.0.1" << true;
    QTest::newRow("private 192.168") << "192.168.1.1" << true;
    QTest::newRow("public") << "198.51.100.7" << true;
    QTest::newRow("lowest") << "1.0.0.0" << true;
    QTest::newRow("highest below multicast") << "223.255.255.255" << true;
    QTest::newRow("null") << "0.0.0.0" << false;
    QTest::newRow("zero network") << "0.1.2.3" << false;
    QTest::newRow("loopback") << "127.0.0.1" << false;
    QTest::newRow("loopback net") << "127.8.9.10" << false;
    QTest::newRow("multicast") << "224.0.0.1" << false;
    QTest::newRow("multicast top") << "239.255.255.255" << false;
    QTest::newRow("reserved 240/4") << "240.0.0.1" << false;
    QTest::newRow("reserved 240/4, top") << "255.255.255.254" << false;
    QTest::newRow("broadcast") << "255.255.255.255" << false;
    QTest::newRow("leading zero") << "10.0.0.01" << false;
    QTest::newRow("three parts") << "10.0.1" << false;
    QTest::newRow("one number") << "167772161" << false;
    QTest::newRow("IPv6") << "::1" << false;
    // The text ends in a usable IPv4 address, but it is judged as a whole and not by its tail.
    QTest::newRow("mapped IPv6") << "::ffff:10.0.0.1" << false;
    QTest::newRow("host name") << "vpn.example" << false;
    QTest::newRow("space") << " 10.0.0.1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestOpenVpnProfileCheck::usableIpv4()
{
    QFETCH(QString, text);
    QFETCH(bool, usable);

    QCOMPARE(corvel::isUsableIpv4Literal(text), usable);
}

// One pair of markers has to carry the asked label, stand in the right order, enclose some content
// and be followed by a line feed. Each refused row breaks one of these conditions.
void TestOpenVpnProfileCheck::singlePemBlock_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("single");

    QTest::newRow("one block") << pemBlock("CERTIFICATE") << "CERTIFICATE" << true;
    QTest::newRow("two blocks") << pemBlock("CERTIFICATE") + pemBlock("CERTIFICATE") << "CERTIFICATE" << false;
    // The label has to match whole: RSA PRIVATE KEY ends in PRIVATE KEY and still does not count
    // as it.
    QTest::newRow("other label") << pemBlock("RSA PRIVATE KEY") << "PRIVATE KEY" << false;
    QTest::newRow("nothing between")
        << QStringLiteral("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n") << "CERTIFICATE" << false;
    QTest::newRow("end before begin")
        << QStringLiteral("-----END CERTIFICATE-----\nQUJD\n-----BEGIN CERTIFICATE-----\n") << "CERTIFICATE" << false;
    QTest::newRow("no line feed after end")
        << QStringLiteral("-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----") << "CERTIFICATE" << false;
    QTest::newRow("lower case marker") << pemBlock("certificate") << "CERTIFICATE" << false;
    QTest::newRow("empty") << QString() << "CERTIFICATE" << false;
}

void TestOpenVpnProfileCheck::singlePemBlock()
{
    QFETCH(QString, content);
    QFETCH(QString, label);
    QFETCH(bool, single);

    QCOMPARE(corvel::hasSinglePemBlock(content, label), single);
}

// launch() gives the order behind the indexes used here. Only lists of 13 and 15 entries are
// accepted, so the count alone catches an option that is missing or extra. The other rows keep the
// count and change what stands in one place, or which link the caller owns.
void TestOpenVpnProfileCheck::launchArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ownedLink");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("13 entries") << launch(13) << adapterLink << true;
    QTest::newRow("15 entries") << launch(15) << adapterLink << true;
    QTest::newRow("runtime folder elsewhere")
        << changed(launch(), 3, "/tmp/ky-tests.x/runtime/kestrelyard/s") << adapterLink << true;

    // Cuts off the value of --route-delay and leaves the option itself. The row with 12 entries
    // does the same to --verb.
    QTest::newRow("14 entries") << launch(15).mid(0, 14) << adapterLink << false;
    QTest::newRow("16 entries") << (launch(15) << "--verb") << adapterLink << false;
    QTest::newRow("12 entries") << launch(13).mid(0, 12) << adapterLink << false;
    QTest::newRow("options of another system's after the route delay")
        << (launch(15) << "--ip-win32" << "netsh") << adapterLink << false;
    QTest::newRow("route-delay 1") << changed(launch(15), 14, "1") << adapterLink << false;
    QTest::newRow("relative config path") << changed(launch(), 1, "profile.ovpn") << adapterLink << false;
    QTest::newRow("empty config path") << changed(launch(), 1, "") << adapterLink << false;
    // A path passed on as a C string would end at the NUL, so /etc/a would be opened and not the
    // path that was checked.
    QTest::newRow("NUL in config path") << changed(launch(), 1, QStringLiteral("/etc/a") + QChar(u'\0') + "b")
                                        << adapterLink << false;
    // The slash and 32767 letters make a path of 32768 characters.
    QTest::newRow("config path too long")
        << changed(launch(), 1, QLatin1Char('/') + QString(32767, QLatin1Char('a'))) << adapterLink << false;
    // OpenVPN's TCP form: whoever connects first to the port is taken for the client.
    QTest::newRow("management on 127.0.0.1")
        << changed(changed(launch(), 3, "127.0.0.1"), 4, "50123") << adapterLink << false;
    QTest::newRow("management socket kind tcp") << changed(launch(), 4, "tcp") << adapterLink << false;
    QTest::newRow("management socket path relative")
        << changed(launch(), 3, "kestrelyard/openvpn-7-1") << adapterLink << false;
    // The last folder is called kestrelyard, as required, but the path resolves to
    // /run/user/0/kestrelyard/s, the folder of another user. A look at the ending alone would
    // accept it.
    QTest::newRow("management socket path climbing out")
        << changed(launch(), 3, "/run/user/1000/kestrelyard/../../0/kestrelyard/s") << adapterLink << false;
    QTest::newRow("management socket outside a kestrelyard folder")
        << changed(launch(), 3, "/run/user/1000/bus") << adapterLink << false;
    // Only the caller's own link: the owned adapter's.
    QTest::newRow("another owned link") << changed(launch(), 7, "kytap0004") << adapterLink << false;
    QTest::newRow("link of another kind") << changed(launch(), 7, "eth0") << adapterLink << false;
    QTest::newRow("link in upper case") << changed(launch(), 7, "KYTAP0003") << adapterLink << false;
    QTest::newRow("the adapter's GUID as the link")
        << changed(launch(), 7, "{3f2504e0-4f89-41d3-9a0c-0305e82c3301}") << adapterLink << false;
    // Without an owned link there is nothing the --dev entry could match, so arguments that pass
    // elsewhere are refused.
    QTest::newRow("no owned link ready") << launch() << QString() << false;
    // Link and owned name agree in this row and the next, and both are still refused: equality is
    // not enough, the name also has to have the form of an owned adapter, in lower case.
    QTest::newRow("owned link of another name") << changed(launch(), 7, "eth0") << "eth0" << false;
    QTest::newRow("owned link in upper case") << changed(launch(), 7, "KYTAP0003") << "KYTAP0003" << false;
    QTest::newRow("verb 4") << changed(launch(), 12, "4") << adapterLink << false;
    QTest::newRow("device of another type") << changed(launch(), 9, "tap") << adapterLink << false;
    QTest::newRow("the link by its node") << changed(launch(), 6, "--dev-node") << adapterLink << false;
    QTest::newRow("first entry") << changed(launch(), 0, "--CONFIG") << adapterLink << false;
    // Another option takes the place of --disable-dco, so the count stays at 13 and the refusal
    // has to come from comparing the entry.
    QTest::newRow("dco not disabled") << changed(launch(), 10, "--verb") << adapterLink << false;
}

void TestOpenVpnProfileCheck::launchArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, ownedLink);
    QFETCH(bool, accepted);

    QCOMPARE(corvel::validateOpenVpnLaunchArguments(arguments, ownedLink), accepted);
}

// Runs the tests with a QCoreApplication, so they need no display. The .moc include below is
// required because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOpenVpnProfileCheck)
#include "tst_openvpnprofilecheck.moc"
