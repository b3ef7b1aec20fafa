#pragma once

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QStringList>
#include <optional>

namespace corvel {

// What the launch the service checked needs on top to run here: the up and
// down hooks keep the link's entry in the per-interface DNS store, its socket
// carries the service's own mark, so the kill switch lets it through, and the
// profile's DNS block for another system is ignored. The service's arguments
// (the owned TUN link among them) pass unchanged.
class OpenVpnLaunch
{
public:
    // hookProgram: the wrapper itself, run by OpenVPN for its up and down hooks.
    // dnsStoreFolder: the store the hooks write, handed to them by name
    // because OpenVPN runs its hooks with its own variables only.
    OpenVpnLaunch(QString hookProgram, QString dnsStoreFolder);

    QStringList completed(const QStringList &arguments) const;

    // The hook mode's first argument, followed by "up" or "down".
    static QString hookOption() { return QStringLiteral("--ky-interface-dns"); }

    // The first "dhcp-option DNS <IPv4>" among OpenVPN's foreign_option_<n>
    // variables, in their order.
    static std::optional<QHostAddress> profileDnsServer(const QProcessEnvironment &environment);

private:
    QString m_hookProgram;
    QString m_dnsStoreFolder;
};

} // namespace corvel
