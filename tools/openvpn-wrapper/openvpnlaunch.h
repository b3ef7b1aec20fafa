#pragma once

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvel {

// Turns the launch the service asks for on Windows into one Debian's OpenVPN
// runs: the driver and address-method options go, the adapter named by its
// GUID becomes the TUN link whose derived GUID that is, and the up and down
// hooks keep the link's entry in the per-interface DNS store, as the
// adapter's DHCP does on Windows; its socket carries the service's own mark,
// so the kill switch lets it through, and the profile's Windows-only DNS block
// is ignored. Everything else passes unchanged.
class OpenVpnLaunch
{
public:
    // The name of the link whose derived GUID is this; empty when none is.
    using LinkNameForGuid = std::function<QString(const QUuid &guid)>;

    // hookProgram: the wrapper itself, run by OpenVPN for its up and down hooks.
    // dnsStoreFolder: the store the hooks write, handed to them by name
    // because OpenVPN runs its hooks with its own variables only.
    OpenVpnLaunch(LinkNameForGuid linkNameForGuid, QString hookProgram, QString dnsStoreFolder);

    // Nothing when the adapter named is no link here or an option lacks its value.
    std::optional<QStringList> translate(const QStringList &arguments) const;

    // The hook mode's first argument, followed by "up" or "down".
    static QString hookOption() { return QStringLiteral("--ky-interface-dns"); }

    // The first "dhcp-option DNS <IPv4>" among OpenVPN's foreign_option_<n>
    // variables, in their order.
    static std::optional<QHostAddress> profileDnsServer(const QProcessEnvironment &environment);

private:
    LinkNameForGuid m_linkNameForGuid;
    QString m_hookProgram;
    QString m_dnsStoreFolder;
};

} // namespace corvel
