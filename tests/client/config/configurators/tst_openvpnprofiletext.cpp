/*
 * Checks the text edits made to an OpenVPN profile before it is used on this machine or exported,
 * and the removal of comment lines. One fixed profile goes through adaptedForLocalRouting and
 * adaptedForExport, and the result is compared as a whole string, so line breaks and blank lines
 * count too. The expected texts are put together from a trimmed profile and a routing tail: the
 * DNS settings pick the first, the split tunnelling settings pick the second.
 */
#include "client/config/configurators/openvpnprofiletext.h"

#include <QTest>

using namespace corvel;

namespace {

// A profile after its DNS placeholders were filled: the container resolver
// first, then 8.8.4.4, and a server whose address starts with the same text.
const QString kProfile = QStringLiteral("client\n"
                                        "redirect-gateway def1 bypass-dhcp\n"
                                        "dhcp-option DNS 172.29.172.254\n"
                                        "dhcp-option DNS 8.8.4.4\n"
                                        "dhcp-option DNS 8.8.4.44\n"
                                        "block-outside-dns\n"
                                        "remote 203.0.113.7 1194\n");
// The redirect-gateway line loses its text but keeps its line break, which is why a blank line
// stands in its place.
const QString kWithoutRedirect = QStringLiteral("client\n"
                                                "\n"
                                                "dhcp-option DNS 172.29.172.254\n"
                                                "dhcp-option DNS 8.8.4.4\n"
                                                "dhcp-option DNS 8.8.4.44\n"
                                                "block-outside-dns\n"
                                                "remote 203.0.113.7 1194\n");
const QString kWithoutRedirectAndSecondary = QStringLiteral("client\n"
                                                            "\n"
                                                            "dhcp-option DNS 172.29.172.254\n"
                                                            "dhcp-option DNS 8.8.4.44\n"
                                                            "block-outside-dns\n"
                                                            "remote 203.0.113.7 1194\n");
// The tail opens with a line break of its own; since the profile already ends in one, a blank line
// comes before redirect-gateway.
const QString kAllThroughTunnel = QStringLiteral("\nredirect-gateway def1 ipv6 bypass-dhcp\nblock-ipv6\n");
const QString kIpv6ThroughTunnel = QStringLiteral("\nredirect-gateway ipv6 !ipv4 bypass-dhcp\nblock-ipv6\n");

// The secondary DNS is fixed to the address written in kProfile, so the rows with the container
// resolver as primary have a line to drop.
ConnectionSettings settings(const QString &primary, bool splitTunnelling, RouteMode mode)
{
    ConnectionSettings result;
    result.primaryDns = primary;
    result.secondaryDns = QStringLiteral("8.8.4.4");
    result.isSitesSplitTunnelingEnabled = splitTunnelling;
    result.routeMode = mode;
    return result;
}

} // namespace

class TestOpenVpnProfileText : public QObject
{
    Q_OBJECT

private slots:
    void localRouting_data()
    {
        QTest::addColumn<ConnectionSettings>("settings");
        QTest::addColumn<QString>("expected");
        const QString other = QStringLiteral("1.1.1.1");
        const QString resolver = QStringLiteral("172.29.172.254");
        QTest::newRow("split tunnelling off") << settings(other, false, RouteMode::VpnAllSites)
                                              << kWithoutRedirect + kAllThroughTunnel;
        // With split tunnelling off the mode must not matter: VpnOnlyForwardSites still gets the
        // full tail, while the same mode with split tunnelling on gets none.
        QTest::newRow("split tunnelling off ignores the route mode")
            << settings(other, false, RouteMode::VpnOnlyForwardSites) << kWithoutRedirect + kAllThroughTunnel;
        QTest::newRow("all except sites") << settings(other, true, RouteMode::VpnAllExceptSites)
                                          << kWithoutRedirect + kIpv6ThroughTunnel;
        QTest::newRow("only forward sites") << settings(other, true, RouteMode::VpnOnlyForwardSites) << kWithoutRedirect;
        QTest::newRow("all sites with split tunnelling on") << settings(other, true, RouteMode::VpnAllSites)
                                                            << kWithoutRedirect;
        QTest::newRow("container resolver drops exactly the secondary line")
            << settings(resolver, false, RouteMode::VpnAllSites) << kWithoutRedirectAndSecondary + kAllThroughTunnel;
        QTest::newRow("container resolver with split tunnelling")
            << settings(resolver, true, RouteMode::VpnOnlyForwardSites) << kWithoutRedirectAndSecondary;
    }

    void localRouting()
    {
        // The fetched variable hides the settings() helper inside this method.
        QFETCH(ConnectionSettings, settings);
        QFETCH(QString, expected);
        QCOMPARE(OpenVpnProfileText::adaptedForLocalRouting(kProfile, settings), expected);
    }

    void exportRouting_data()
    {
        QTest::addColumn<DnsPair>("dns");
        QTest::addColumn<QString>("expected");
        // Only the words block-outside-dns are taken out, not the line break, so the exported text
        // has an empty line there.
        QTest::newRow("other primary") << DnsPair(u"1.1.1.1"_qs, u"8.8.4.4"_qs)
                                       << QString(kWithoutRedirect + kAllThroughTunnel).remove(u"block-outside-dns"_qs);
        QTest::newRow("container resolver")
            << DnsPair(u"172.29.172.254"_qs, u"8.8.4.4"_qs)
            << QString(kWithoutRedirectAndSecondary + kAllThroughTunnel).remove(u"block-outside-dns"_qs);
        // A pattern built from the text would read the dots as wildcards.
        QTest::newRow("secondary written with pattern characters")
            << DnsPair(u"172.29.172.254"_qs, u"8.8.4.4.*"_qs)
            << QString(kWithoutRedirect + kAllThroughTunnel).remove(u"block-outside-dns"_qs);
    }

    void exportRouting()
    {
        QFETCH(DnsPair, dns);
        QFETCH(QString, expected);
        const QString exported = OpenVpnProfileText::adaptedForExport(kProfile, dns);
        QCOMPARE(exported, expected);
        // Holds for each row on its own, so a wrong expected text cannot let the directive
        // through.
        QVERIFY(!exported.contains(u"block-outside-dns"_qs));
    }

    void stripCommentLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The result ends in a line break whether or not the input did: a last line "b" gains one,
        // "a # b" with its own line break gets no second, and empty text becomes a lone line
        // break.
        QTest::newRow("static key file") << u"#\n# 2048 bit OpenVPN static key\n#\n-----BEGIN X-----\nab\n-----END X-----\n"_qs
                                         << u"-----BEGIN X-----\nab\n-----END X-----\n"_qs;
        QTest::newRow("indented comment, blank lines kept") << u"a\n  # c\n\nb"_qs << u"a\n\nb\n"_qs;
        QTest::newRow("hash inside a line stays") << u"a # b\n"_qs << u"a # b\n"_qs;
        QTest::newRow("empty") << QString() << u"\n"_qs;
    }

    void stripCommentLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(OpenVpnProfileText::stripCommentLines(text), expected);
    }
};

QTEST_APPLESS_MAIN(TestOpenVpnProfileText)
#include "tst_openvpnprofiletext.moc"
