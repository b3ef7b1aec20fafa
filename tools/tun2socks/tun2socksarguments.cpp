#include "tools/tun2socks/tun2socksarguments.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

namespace corvel {

namespace {

// The size of a Linux interface name, its terminating zero excluded.
constexpr int kMaxLinkNameBytes = 15;

QString percentDecoded(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace

std::optional<Tun2SocksArguments> Tun2SocksArguments::parse(const QStringList &arguments)
{
    if (arguments.size() != 4 || arguments.at(0) != QLatin1String("-device") || arguments.at(2) != QLatin1String("-proxy"))
        return std::nullopt;
    Tun2SocksArguments parsed;
    const QString device = arguments.at(1);
    if (device.startsWith(QLatin1String("fd://"))) {
        bool ok = false;
        const uint descriptor = device.mid(5).toUInt(&ok);
        static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,4}")));
        if (!ok || !digits.match(device.mid(5)).hasMatch() || descriptor <= 2)
            return std::nullopt;
        parsed.descriptor = int(descriptor);
    } else if (device.startsWith(QLatin1String("tun://"))) {
        parsed.device = device.mid(6);
        if (parsed.device.isEmpty() || parsed.device.toUtf8().size() > kMaxLinkNameBytes || parsed.device.contains(u'/'))
            return std::nullopt;
    } else {
        return std::nullopt;
    }

    // Split by hand: the parts are taken exactly as written, the way a URL
    // parser that follows the standard reads them, and only then decoded.
    const QString proxy = arguments.at(3);
    if (!proxy.startsWith(QLatin1String("socks5://")))
        return std::nullopt;
    const QString rest = proxy.mid(9);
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
    parsed.user = percentDecoded(userInfo.left(colon));
    parsed.password = percentDecoded(userInfo.mid(colon + 1));
    parsed.host = hostPort.left(portColon);
    bool ok = false;
    const uint port = hostPort.mid(portColon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535 || parsed.password.isEmpty())
        return std::nullopt;
    parsed.port = static_cast<quint16>(port);
    return parsed;
}

} // namespace corvel
