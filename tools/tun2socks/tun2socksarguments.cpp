#include "tools/tun2socks/tun2socksarguments.h"

#include <QRegularExpression>

#include "common/tun2socks/socks5proxyurl.h"

namespace corvel {

namespace {

// The size of a Linux interface name, its terminating zero excluded.
constexpr int kMaxLinkNameBytes = 15;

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

    const std::optional<Socks5ProxyUrl> proxy = Socks5ProxyUrl::parse(arguments.at(3));
    if (!proxy)
        return std::nullopt;
    parsed.user = proxy->user;
    parsed.password = proxy->password;
    parsed.host = proxy->host;
    parsed.address = proxy->address;
    parsed.port = proxy->port;
    return parsed;
}

} // namespace corvel
