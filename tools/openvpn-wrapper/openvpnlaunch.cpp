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

OpenVpnLaunch::OpenVpnLaunch(QString hookProgram, QString dnsStoreFolder)
    : m_hookProgram(std::move(hookProgram)), m_dnsStoreFolder(std::move(dnsStoreFolder))
{
}

QStringList OpenVpnLaunch::completed(const QStringList &arguments) const
{
    // A profile directive of another system's that this OpenVPN does not
    // know; it must be named before the profile is read.
    QStringList launch { QStringLiteral("--ignore-unknown-option"), QStringLiteral("block-outside-dns") };
    launch << arguments;
    const QString hook = quoted(m_hookProgram) + QLatin1Char(' ') + hookOption();
    // Its socket to the server carries the service's mark, which the kill
    // switch lets through as it lets the service's own programs.
    launch << QStringLiteral("--mark") << QString::number(ownSocketMark());
    launch << QStringLiteral("--setenv") << InterfaceDnsStore::folderVariable() << m_dnsStoreFolder
               << QStringLiteral("--script-security") << QStringLiteral("2")
               << QStringLiteral("--up") << hook + QStringLiteral(" up")
               << QStringLiteral("--down") << hook + QStringLiteral(" down");
    return launch;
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
