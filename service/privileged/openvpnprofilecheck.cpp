#include "service/privileged/openvpnprofilecheck.h"

#include "service/privileged/secretwipe.h"

#include <QDir>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringTokenizer>
#include <QUuid>

#include <array>
#include <functional>

namespace corvel {

namespace {

bool isPortText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{0,4}$"));
    return pattern.match(text).hasMatch() && text.toUInt() <= 65535;
}

bool hasOnlyProfileCharacters(const QString &text)
{
    const QChar *data = text.constData();
    for (qsizetype i = 0, size = text.size(); i < size; ++i) {
        const char16_t code = data[i].unicode();
        if (code == u'\t' || code == u'\n' || code == u'\r')
            continue;
        if (code < 32 || code > 126)
            return false;
    }
    return true;
}

const QStringList &blockNames()
{
    static const QStringList names = { QStringLiteral("ca"), QStringLiteral("cert"), QStringLiteral("key"),
                                       QStringLiteral("tls-crypt") };
    return names;
}

bool isCommentOrEmpty(QStringView line)
{
    return line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';');
}

// The blocks hold the private key: wiped when the check ends.
struct ParsedProfile
{
    ~ParsedProfile()
    {
        for (QString &block : blocks)
            wipeText(block);
        wipeText(content);
    }

    QHash<QString, QStringList> directives;
    QHash<QString, QString> blocks;
    QString content;
};

// Views into the text, so a profile at the size limit is read without a copy
// per line: the check runs on the thread that serves every other call.
bool parseProfile(const QString &config, ParsedProfile &profile)
{
    static const QRegularExpression separators(QStringLiteral("[ \\t]+"));
    QString currentBlock;
    QString closingLine;
    QString &content = profile.content;
    bool inBlock = false;
    for (const QStringView rawLine : QStringTokenizer(config, u'\n')) {
        const QStringView line = rawLine.trimmed();
        if (!inBlock) {
            if (isCommentOrEmpty(line))
                continue;
            if (!line.startsWith(u'<')) {
                QStringList parts = line.toString().split(separators, Qt::SkipEmptyParts);
                const QString name = parts.takeFirst();
                if (profile.directives.contains(name))
                    return false;
                profile.directives.insert(name, parts);
                continue;
            }
            const QString name = line.mid(1, line.size() - 2).toString();
            if (!line.endsWith(u'>') || !blockNames().contains(name) || profile.blocks.contains(name))
                return false;
            currentBlock = name;
            closingLine = QLatin1String("</") + name + QLatin1Char('>');
            content.clear();
            inBlock = true;
            continue;
        }
        if (line == closingLine) {
            if (content.isEmpty())
                return false;
            profile.blocks.insert(currentBlock, content);
            // The block keeps this text; the next block starts a new one.
            content = QString();
            inBlock = false;
            continue;
        }
        if (line.contains(u'<') || line.contains(u'>'))
            return false;
        if (!isCommentOrEmpty(line)) {
            content += line;
            content += u'\n';
        }
    }
    return !inBlock;
}

bool hasFixedDirectives(const QHash<QString, QStringList> &directives)
{
    static const QHash<QString, QStringList> fixed = {
        { QStringLiteral("client"), {} },
        { QStringLiteral("dev"), { QStringLiteral("tun") } },
        { QStringLiteral("proto"), { QStringLiteral("udp") } },
        { QStringLiteral("nobind"), {} },
        { QStringLiteral("persist-key"), {} },
        { QStringLiteral("persist-tun"), {} },
        { QStringLiteral("remote-cert-tls"), { QStringLiteral("server") } },
        { QStringLiteral("tls-version-min"), { QStringLiteral("1.2") } },
        { QStringLiteral("auth"), { QStringLiteral("SHA256") } },
        { QStringLiteral("data-ciphers"), { QStringLiteral("AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305") } },
        { QStringLiteral("redirect-gateway"), { QStringLiteral("def1") } },
        { QStringLiteral("verb"), { QStringLiteral("0") } },
    };
    for (auto it = fixed.constBegin(); it != fixed.constEnd(); ++it) {
        const auto found = directives.constFind(it.key());
        if (found == directives.constEnd() || found.value() != it.value())
            return false;
    }
    return true;
}

bool hasCheckedDirectives(const QHash<QString, QStringList> &directives)
{
    static const QRegularExpression x509Name(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,127}$"));
    const QStringList remote = directives.value(QStringLiteral("remote"));
    const QStringList verifyName = directives.value(QStringLiteral("verify-x509-name"));
    const QStringList dhcpOption = directives.value(QStringLiteral("dhcp-option"));
    return remote.size() == 3 && isUsableIpv4Text(remote.at(0)) && isPortText(remote.at(1))
           && remote.at(2) == QLatin1String("udp")
           && verifyName.size() == 2 && x509Name.match(verifyName.at(0)).hasMatch()
           && verifyName.at(1) == QLatin1String("name")
           && dhcpOption.size() == 2 && dhcpOption.at(0) == QLatin1String("DNS")
           && isUsableIpv4Text(dhcpOption.at(1));
}

bool hasExpectedBlocks(const QHash<QString, QString> &blocks)
{
    if (blocks.size() != blockNames().size())
        return false;
    const QString key = blocks.value(QStringLiteral("key"));
    return hasSinglePemBlock(blocks.value(QStringLiteral("ca")), QStringLiteral("CERTIFICATE"))
           && hasSinglePemBlock(blocks.value(QStringLiteral("cert")), QStringLiteral("CERTIFICATE"))
           && (hasSinglePemBlock(key, QStringLiteral("PRIVATE KEY"))
               || hasSinglePemBlock(key, QStringLiteral("RSA PRIVATE KEY"))
               || hasSinglePemBlock(key, QStringLiteral("EC PRIVATE KEY")))
           && hasSinglePemBlock(blocks.value(QStringLiteral("tls-crypt")), QStringLiteral("OpenVPN Static key V1"));
}

} // namespace

bool validateOpenVpnLaunchArguments(const QStringList &arguments, const QString &adapterGuid)
{
    const qsizetype count = arguments.size();
    if (count != 13 && count != 15 && count != 17)
        return false;
    const QUuid guid = QUuid::fromString(adapterGuid);
    if (guid.isNull())
        return false;
    if (count >= 15 && (arguments.at(13) != QLatin1String("--route-delay") || arguments.at(14) != QLatin1String("0")))
        return false;
    if (count == 17 && (arguments.at(15) != QLatin1String("--ip-win32") || arguments.at(16) != QLatin1String("netsh")))
        return false;

    const QString &configPath = arguments.at(1);
    if (arguments.at(0) != QLatin1String("--config") || configPath.isEmpty() || configPath.size() > 32767
        || configPath.contains(QChar(u'\0')) || !QDir::isAbsolutePath(configPath))
        return false;

    static const std::array<std::pair<int, QLatin1String>, 10> fixed = { {
        { 2, QLatin1String("--management") },
        { 3, QLatin1String("127.0.0.1") },
        { 5, QLatin1String("--management-client") },
        { 6, QLatin1String("--dev-node") },
        { 8, QLatin1String("--windows-driver") },
        { 9, QLatin1String("tap-windows6") },
        { 10, QLatin1String("--disable-dco") },
        { 11, QLatin1String("--verb") },
        { 12, QLatin1String("3") },
        { 0, QLatin1String("--config") },
    } };
    for (const auto &[index, text] : fixed) {
        if (arguments.at(index) != text)
            return false;
    }
    if (arguments.at(7).compare(adapterGuid, Qt::CaseInsensitive) != 0)
        return false;
    return isPortText(arguments.at(4));
}

bool validateOpenVpnConfig(const QString &config, OpenVpnProfileSummary *summary)
{
    if (summary)
        *summary = OpenVpnProfileSummary();
    if (config.isEmpty() || config.size() > maxOpenVpnProfileSize || !hasOnlyProfileCharacters(config))
        return false;

    ParsedProfile profile;
    if (!parseProfile(config, profile) || !hasExpectedBlocks(profile.blocks))
        return false;
    if (profile.directives.size() != 15 || !hasFixedDirectives(profile.directives)
        || !hasCheckedDirectives(profile.directives))
        return false;

    if (summary) {
        const QStringList remote = profile.directives.value(QStringLiteral("remote"));
        summary->remoteAddress = QHostAddress(remote.at(0)).toString();
        summary->remotePort = static_cast<quint16>(remote.at(1).toUInt());
        summary->dnsServer = QHostAddress(profile.directives.value(QStringLiteral("dhcp-option")).at(1)).toString();
    }
    return true;
}

bool isUsableIpv4Text(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (address.toString() != text)
        return false;
    const quint32 value = address.toIPv4Address();
    const bool zeroNetwork = (value >> 24) == 0;
    const bool loopback = (value >> 24) == 127;
    const bool multicast = (value >> 28) == 0xE;
    return !zeroNetwork && !loopback && !multicast && value != 0xFFFFFFFFu;
}

bool hasSinglePemBlock(const QString &content, const QString &label)
{
    const QString begin = QLatin1String("-----BEGIN ") + label + QLatin1String("-----\n");
    const QString end = QLatin1String("-----END ") + label + QLatin1String("-----\n");
    if (content.count(begin) != 1 || content.count(end) != 1)
        return false;
    return content.indexOf(begin) + begin.size() < content.indexOf(end);
}

} // namespace corvel
