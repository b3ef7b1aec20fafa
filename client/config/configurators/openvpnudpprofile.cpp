/*
 * Accepts one strict shape of OpenVPN profile and extracts server, port and DNS from it.
 * parseUdpProfile() checks length and characters, collect() splits the text into directives and
 * inline blocks, hasFixedDirectives() compares the constant ones, and the parser itself checks the
 * three variable ones and the PEM blocks. The stages lean on each other: hasFixedDirectives() only
 * counts the variable directives, and hasSinglePemBlock() relies on the line endings collect()
 * writes. An unknown or repeated directive gets the profile refused, not skipped.
 */
#include "client/config/configurators/openvpnudpprofile.h"

#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include "common/openvpn/runnableopenvpnprofile.h"

namespace corvel {

namespace {

// 131072 characters; a text of exactly this length is still accepted.
constexpr qsizetype kMaxProfileLength = 0x20000;

// Compiled once, on first use; only read afterwards, from any thread.
const QRegularExpression &blankRun()
{
    static const QRegularExpression re(QStringLiteral("[ \\t]+"));
    return re;
}

// One to five digits without a leading zero, so "0" and "080" fail but "99999" matches; the parser
// checks the upper limit.
const QRegularExpression &portPattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,4}")));
    return re;
}

// At most 128 characters: one letter or digit and up to 127 more.
const QRegularExpression &x509NamePattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_.-]{0,127}")));
    return re;
}

bool hasOnlyProfileCharacters(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 32 || u > 126) && u != u'\t' && u != u'\n' && u != u'\r')
            return false;
    }
    return true;
}

bool isPlainUnicastIPv4(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // The round trip through toString() admits only the canonical spelling, so "010" for an octet
    // is refused.
    if (address.toString() != text || address.isNull() || address.isLoopback() || address.isMulticast())
        return false;
    const quint32 value = address.toIPv4Address();
    // Leaves out addresses starting with 0 and the broadcast address, whose value is 0xFFFFFFFF.
    return value >= 0x01000000u && value <= 0xFFFFFFFEu;
}

// The dashes are part of the match, so the label "PRIVATE KEY" does not match a block marked "RSA
// PRIVATE KEY". The end marker must follow the begin marker with text in between.
bool hasSinglePemBlock(const QString &content, const QString &label)
{
    const QString begin = QStringLiteral("-----BEGIN %1-----\n").arg(label);
    const QString end = QStringLiteral("-----END %1-----\n").arg(label);
    if (content.count(begin) != 1 || content.count(end) != 1)
        return false;
    // A block with nothing between its two lines is not a key or certificate.
    return content.indexOf(begin) + begin.size() < content.indexOf(end);
}

bool isComment(QStringView line)
{
    return line.startsWith(u'#') || line.startsWith(u';');
}

using Directives = QHash<QString, QStringList>;
using Blocks = QHash<QString, QString>;

// Walks the lines into directives and inline blocks; false on any line that
// does not belong to the accepted shape.
bool collect(const QString &text, Directives &directives, Blocks &blocks)
{
    static const QStringList blockNames{QStringLiteral("ca"), QStringLiteral("cert"), QStringLiteral("key"),
                                        QStringLiteral("tls-crypt")};
    QString currentBlock;
    QString buffer;
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        // Trimming also drops the carriage return of a CRLF line.
        const QStringView line = rawLine.trimmed();
        if (currentBlock.isEmpty()) {
            if (line.isEmpty() || isComment(line))
                continue;
            if (line.startsWith(u'<')) {
                if (!line.endsWith(u'>') || line.size() < 2)
                    return false;
                const QString name = line.mid(1, line.size() - 2).toString();
                if (!blockNames.contains(name) || blocks.contains(name))
                    return false;
                currentBlock = name;
                continue;
            }
            // The line is trimmed and not empty here, so there is at least one token to take.
            QStringList tokens = line.toString().split(blankRun(), Qt::SkipEmptyParts);
            const QString name = tokens.takeFirst();
            // Refusing repeats means no second line can differ from the value checked later.
            if (directives.contains(name))
                return false;
            directives.insert(name, tokens);
            continue;
        }
        // A block of only blank or comment lines leaves the buffer empty and is refused.
        if (line == QString(QStringLiteral("</") + currentBlock + u'>')) {
            if (buffer.isEmpty())
                return false;
            blocks.insert(currentBlock, buffer);
            buffer.clear();
            currentBlock.clear();
            continue;
        }
        // Runs before the comment test, so a tag is refused even inside a comment line.
        if (line.contains(u'<') || line.contains(u'>'))
            return false;
        if (line.isEmpty() || isComment(line))
            continue;
        buffer += line;
        buffer += u'\n';
    }
    // Names are unique and come from the list, so an equal count means all four blocks are
    // present.
    return currentBlock.isEmpty() && blocks.size() == blockNames.size();
}

// The count does not show which three other directives are present. With an unknown one in place
// of "dhcp-option" the total is still 15 and this returns true, but the parser then finds no DNS
// value and refuses.
bool hasFixedDirectives(const Directives &directives)
{
    static const QList<QPair<QString, QStringList>> fixed{
        {QStringLiteral("client"), {}},
        {QStringLiteral("dev"), {QStringLiteral("tun")}},
        {QStringLiteral("proto"), {QStringLiteral("udp")}},
        {QStringLiteral("nobind"), {}},
        {QStringLiteral("persist-key"), {}},
        {QStringLiteral("persist-tun"), {}},
        {QStringLiteral("remote-cert-tls"), {QStringLiteral("server")}},
        {QStringLiteral("tls-version-min"), {QStringLiteral("1.2")}},
        {QStringLiteral("auth"), {QStringLiteral("SHA256")}},
        {QStringLiteral("data-ciphers"), {QStringLiteral("AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305")}},
        {QStringLiteral("redirect-gateway"), {QStringLiteral("def1")}},
        {QStringLiteral("verb"), {QStringLiteral("0")}},
    };
    // Twelve fixed directives plus remote, verify-x509-name and dhcp-option.
    if (directives.size() != fixed.size() + 3)
        return false;
    for (const auto &[name, arguments] : fixed) {
        const auto it = directives.constFind(name);
        if (it == directives.cend() || *it != arguments)
            return false;
    }
    return true;
}

} // namespace

// With out null this only tests the text. Otherwise out is reset first and filled after the last
// check, so a refusal leaves it at its defaults.
bool parseUdpProfile(const QString &text, OpenVpnUdpProfile *out)
{
    if (out)
        *out = OpenVpnUdpProfile();
    if (text.isEmpty() || text.size() > kMaxProfileLength || !hasOnlyProfileCharacters(text))
        return false;

    Directives directives;
    Blocks blocks;
    if (!collect(text, directives, blocks) || !hasFixedDirectives(directives))
        return false;

    // A missing directive gives an empty list, which the size checks below refuse. "remote" needs
    // exactly a host, a port and "udp".
    const QStringList remote = directives.value(QStringLiteral("remote"));
    const QStringList x509Name = directives.value(QStringLiteral("verify-x509-name"));
    const QStringList dhcpOption = directives.value(QStringLiteral("dhcp-option"));
    if (remote.size() != 3 || remote.at(2) != QLatin1String("udp"))
        return false;
    if (x509Name.size() != 2 || x509Name.at(1) != QLatin1String("name"))
        return false;
    if (dhcpOption.size() != 2 || dhcpOption.at(0) != QLatin1String("DNS"))
        return false;

    const QString &host = remote.at(0);
    const QString &portText = remote.at(1);
    const QString &dns = dhcpOption.at(1);
    const bool literalServer = isPlainUnicastIPv4(host);
    if ((!literalServer && !isOpenVpnServerHostName(host)) || !isPlainUnicastIPv4(dns))
        return false;
    if (!portPattern().match(portText).hasMatch() || portText.toUInt() > 65535)
        return false;
    if (!x509NamePattern().match(x509Name.at(0)).hasMatch())
        return false;

    const QString key = blocks.value(QStringLiteral("key"));
    if (!hasSinglePemBlock(blocks.value(QStringLiteral("ca")), QStringLiteral("CERTIFICATE"))
        || !hasSinglePemBlock(blocks.value(QStringLiteral("cert")), QStringLiteral("CERTIFICATE"))
        || !(hasSinglePemBlock(key, QStringLiteral("PRIVATE KEY"))
             || hasSinglePemBlock(key, QStringLiteral("RSA PRIVATE KEY"))
             || hasSinglePemBlock(key, QStringLiteral("EC PRIVATE KEY")))
        || !hasSinglePemBlock(blocks.value(QStringLiteral("tls-crypt")), QStringLiteral("OpenVPN Static key V1")))
        return false;

    if (out) {
        // Host names are case-insensitive, so the lower-case form gives equal names one spelling.
        out->remoteAddress = literalServer ? QHostAddress(host).toString() : host.toLower();
        out->port = portText.toUInt();
        out->dnsServer = QHostAddress(dns).toString();
    }
    return true;
}

} // namespace corvel
