/*
 * Decides whether an OpenVPN command line and a profile text have the accepted form. Arguments are
 * compared by position with a fixed layout in which only the configuration path, the socket path
 * and the link vary. The profile goes through checkRunnableOpenVpnProfile, whose result fills the
 * summary. The PEM helper stands apart and looks at marker text only, not at what is encoded.
 */
#include "service/privileged/openvpnprofilecheck.h"

#include "common/openvpn/managementsocketpath.h"
#include "common/openvpn/runnableopenvpnprofile.h"
#include "common/ownedadapter/ownedadapterstate.h"

#include <QDir>

#include <array>

namespace corvel {

bool validateOpenVpnLaunchArguments(const QStringList &arguments, const QString &adapterLink)
{
    const qsizetype count = arguments.size();
    // Settles the length before any at() below: 13 arguments fill positions 0 to 12, and 15 add
    // the route delay pair at 13 and 14.
    if (count != 13 && count != 15)
        return false;
    // Checked apart from the comparison below, which two equal but malformed names would pass.
    if (!isOwnedAdapterLinkName(adapterLink))
        return false;
    if (count == 15 && (arguments.at(13) != QLatin1String("--route-delay") || arguments.at(14) != QLatin1String("0")))
        return false;

    const QString &configPath = arguments.at(1);
    if (arguments.at(0) != QLatin1String("--config") || configPath.isEmpty() || configPath.size() > 32767
        || configPath.contains(QChar(u'\0')) || !QDir::isAbsolutePath(configPath))
        return false;

    static const std::array<std::pair<int, QLatin1String>, 10> fixed = { {
        { 2, QLatin1String("--management") },
        { 4, QLatin1String("unix") },
        { 5, QLatin1String("--management-client") },
        { 6, QLatin1String("--dev") },
        { 8, QLatin1String("--dev-type") },
        { 9, QLatin1String("tun") },
        { 10, QLatin1String("--disable-dco") },
        { 11, QLatin1String("--verb") },
        { 12, QLatin1String("3") },
        { 0, QLatin1String("--config") },
    } };
    for (const auto &[index, text] : fixed) {
        if (arguments.at(index) != text)
            return false;
    }
    // The link is the caller's own: the owned adapter's.
    if (arguments.at(7) != adapterLink)
        return false;
    return isManagementSocketPath(arguments.at(3));
}

bool validateOpenVpnConfig(const QString &config, OpenVpnProfileSummary *summary)
{
    if (summary)
        *summary = OpenVpnProfileSummary();
    if (config.size() > maxRunnableOpenVpnProfileSize)
        return false;
    const RunnableOpenVpnProfile profile = checkRunnableOpenVpnProfile(config);
    if (!profile.accepted())
        return false;
    if (summary) {
        summary->servers = profile.servers;
        summary->remoteAddress = profile.remoteAddress;
        summary->remotePort = profile.remotePort;
        // value(0) gives an empty string for a profile without DNS servers, where at(0) would be
        // out of range.
        summary->dnsServer = profile.dnsServers.value(0);
    }
    return true;
}

bool hasSinglePemBlock(const QString &content, const QString &label)
{
    const QString begin = QLatin1String("-----BEGIN ") + label + QLatin1String("-----\n");
    const QString end = QLatin1String("-----END ") + label + QLatin1String("-----\n");
    if (content.count(begin) != 1 || content.count(end) != 1)
        return false;
    // Needs at least one character between the markers: with label "CERT" the BEGIN text is 21
    // long, so from 0 an END at 21 fails and one at 22 passes.
    return content.indexOf(begin) + begin.size() < content.indexOf(end);
}

} // namespace corvel
