#include "tools/openvpn-wrapper/openvpnlaunch.h"

#include "platform/network/interfacednsstore.h"
#include "platform/network/ownsocketmark.h"

namespace corvel {

namespace {

// OpenVPN splits a hook command at spaces unless quoted.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

OpenVpnLaunch::OpenVpnLaunch(LinkNameForGuid linkNameForGuid, QString hookProgram, QString dnsStoreFolder)
    : m_linkNameForGuid(std::move(linkNameForGuid)), m_hookProgram(std::move(hookProgram)),
      m_dnsStoreFolder(std::move(dnsStoreFolder))
{
}

std::optional<QStringList> OpenVpnLaunch::translate(const QStringList &arguments) const
{
    // Windows-only profile directive that this OpenVPN does not know; it
    // must be named before the profile is read.
    QStringList translated { QStringLiteral("--ignore-unknown-option"), QStringLiteral("block-outside-dns") };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool windowsOnly = argument == QLatin1String("--windows-driver") || argument == QLatin1String("--ip-win32");
        if (windowsOnly || argument == QLatin1String("--dev-node")) {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            const QString value = arguments.at(++i);
            if (windowsOnly)
                continue;
            const QUuid guid = QUuid::fromString(value);
            const QString link = guid.isNull() ? QString() : m_linkNameForGuid(guid);
            if (link.isEmpty())
                return std::nullopt;
            translated << QStringLiteral("--dev") << link << QStringLiteral("--dev-type") << QStringLiteral("tun");
            continue;
        }
        translated << argument;
    }
    const QString hook = quoted(m_hookProgram) + QLatin1Char(' ') + hookOption();
    // Its socket to the server carries the service's mark, which the kill
    // switch lets through as it lets the service's own programs.
    translated << QStringLiteral("--mark") << QString::number(ownSocketMark());
    translated << QStringLiteral("--setenv") << InterfaceDnsStore::folderVariable() << m_dnsStoreFolder
               << QStringLiteral("--script-security") << QStringLiteral("2")
               << QStringLiteral("--up") << hook + QStringLiteral(" up")
               << QStringLiteral("--down") << hook + QStringLiteral(" down");
    return translated;
}

std::optional<QHostAddress> OpenVpnLaunch::profileDnsServer(const QProcessEnvironment &environment)
{
    for (int n = 1; environment.contains(QStringLiteral("foreign_option_%1").arg(n)); ++n) {
        const QStringList words = environment.value(QStringLiteral("foreign_option_%1").arg(n))
                                          .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != 3 || words.at(0) != QLatin1String("dhcp-option") || words.at(1) != QLatin1String("DNS"))
            continue;
        const QHostAddress address(words.at(2));
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return std::nullopt;
}

} // namespace corvel
