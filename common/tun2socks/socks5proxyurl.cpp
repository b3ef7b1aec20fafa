#include "common/tun2socks/socks5proxyurl.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace corvel {

namespace {

const QString kScheme = QStringLiteral("socks5://");
constexpr quint32 kLoopbackNetwork = 127;

QString percentDecoded(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// One to three decimal digits without a leading zero: other readers take
// "010" as octal, and the address a reader dials must be the one checked.
std::optional<quint32> decimalGroup(const QString &text)
{
    if (text.isEmpty() || text.size() > 3 || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + quint32(c.unicode() - u'0');
    }
    return value <= 255 ? std::optional<quint32>(value) : std::nullopt;
}

std::optional<quint32> loopbackAddress(const QString &host)
{
    const QStringList groups = host.split(u'.');
    if (groups.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &group : groups) {
        const std::optional<quint32> value = decimalGroup(group);
        if (!value)
            return std::nullopt;
        address = (address << 8) | *value;
    }
    if (address >> 24 != kLoopbackNetwork)
        return std::nullopt;
    return address;
}

} // namespace

std::optional<Socks5ProxyUrl> Socks5ProxyUrl::parse(const QString &text)
{
    if (!text.startsWith(kScheme))
        return std::nullopt;
    // Split by hand: the parts are taken exactly as written, the way a URL
    // parser that follows the standard reads them, and only then decoded.
    const QString rest = text.mid(kScheme.size());
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    const QString userInfo = rest.left(at);
    const QString hostPort = rest.mid(at + 1);
    if (userInfo.contains(u'@') || userInfo.contains(u'/') || hostPort.contains(u'/') || hostPort.contains(u'?')
        || hostPort.contains(u'#'))
        return std::nullopt;
    const qsizetype colon = userInfo.indexOf(u':');
    const qsizetype portColon = hostPort.lastIndexOf(u':');
    if (colon <= 0 || portColon <= 0)
        return std::nullopt;
    Socks5ProxyUrl parsed;
    parsed.user = percentDecoded(userInfo.left(colon));
    parsed.password = percentDecoded(userInfo.mid(colon + 1));
    parsed.host = hostPort.left(portColon);
    const std::optional<quint32> address = loopbackAddress(parsed.host);
    const QString portText = hostPort.mid(portColon + 1);
    const bool digits = !portText.isEmpty() && portText.size() <= 5
            && std::all_of(portText.cbegin(), portText.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const uint port = digits ? portText.toUInt() : 0;
    if (!address || port == 0 || port > 65535 || parsed.password.isEmpty())
        return std::nullopt;
    parsed.address = *address;
    parsed.port = quint16(port);
    return parsed;
}

} // namespace corvel
