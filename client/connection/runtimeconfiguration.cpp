/*
 * Turns the user's kill switch and split tunnelling settings into keys of a connect request,
 * changing the configuration in place. For split tunnelling a WireGuard part is completed first,
 * because whether it carries all traffic decides if a site list is passed on. Sites and apps are
 * then worked out independently, and a selection that turns out empty falls back to all sites or
 * all apps.
 */
#include "client/connection/runtimeconfiguration.h"

#include <QDebug>
#include <QJsonArray>

#include <optional>

#include "client/connection/sitelist.h"
#include "common/core/protocolprops.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

namespace {

const QLatin1String kProtocol("protocol");
const QLatin1String kAllowedIps("allowed_ips");
const QLatin1String kKeepAlive("persistent_keep_alive");

// The value of the first "<name> = value" line of a WireGuard profile, or
// nothing when no line carries the name.
std::optional<QString> profileValue(const QString &profile, const QString &name)
{
    // Joining the rest again keeps a "=" inside the value: "Name = a=b" gives "a=b". The name must
    // match exactly, case included. Section headers are not looked at, so the first match in the
    // whole text wins.
    for (const QString &line : profile.split(QLatin1Char('\n'))) {
        QStringList parts = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (parts.size() < 2 || parts.first().trimmed() != name)
            continue;
        parts.removeFirst();
        return parts.join(QLatin1Char('=')).trimmed();
    }
    return std::nullopt;
}

QJsonArray listOf(const QStringList &entries)
{
    return QJsonArray::fromStringList(entries);
}

// Completes the WireGuard part from its profile text and tells whether the
// tunnel carries everything (both default routes).
bool completeWireGuardPart(QJsonObject &configuration, const QString &protocol)
{
    // The part's key comes from the protocol name. A missing part is treated as empty and is still
    // written back below.
    const QString key = protocol + QStringLiteral("_config_data");
    QJsonObject part = configuration.value(key).toObject();
    const QString profile = part.value(QLatin1String("config")).toString();

    if (part.value(kAllowedIps).isString()) {
        part.insert(kAllowedIps, listOf(part.value(kAllowedIps).toString().split(QStringLiteral(", "), Qt::SkipEmptyParts)));
    } else if (!part.contains(kAllowedIps)) {
        if (const auto allowed = profileValue(profile, QStringLiteral("AllowedIPs"))) {
            QStringList entries;
            for (const QString &entry : allowed->split(QLatin1Char(','), Qt::SkipEmptyParts))
                entries << entry.trimmed();
            part.insert(kAllowedIps, listOf(entries));
        }
    }
    // A value already present wins over the profile; one taken from the profile stays text.
    if (!part.contains(kKeepAlive)) {
        if (const auto keepAlive = profileValue(profile, QStringLiteral("PersistentKeepalive")))
            part.insert(kKeepAlive, *keepAlive);
    }
    configuration.insert(key, part);

    const QJsonArray allowedIps = part.value(kAllowedIps).toArray();
    return allowedIps.contains(QStringLiteral("0.0.0.0/0")) && allowedIps.contains(QStringLiteral("::/0"));
}

QStringList appPaths(const SecureAppSettingsRepository &settings, AppsRouteMode mode)
{
    QStringList paths;
    // An app stored without a path is named by its package name instead.
    for (const InstalledAppInfo &app : settings.vpnApps(mode))
        paths << (app.appPath.isEmpty() ? app.packageName : app.appPath);
    return paths;
}

} // namespace

bool isWireGuardFamily(DockerContainer container)
{
    return container == DockerContainer::Cwg || container == DockerContainer::Cwg2
        || container == DockerContainer::WireGuard;
}

void appendKillSwitchConfig(QJsonObject &configuration, const SecureAppSettingsRepository *settings)
{
    if (!settings) {
        qCritical() << "VpnConnection::appendKillSwitchConfig: repositories not initialized";
        return;
    }
    configuration.insert(QLatin1String("killSwitchOption"),
                         settings->isKillSwitchEnabled() ? QStringLiteral("true") : QStringLiteral("false"));
    configuration.insert(QLatin1String("allowedDnsServers"), listOf(settings->getAllowedDnsServers()));
}

void appendSplitTunnelingConfig(QJsonObject &configuration, const SecureAppSettingsRepository *settings)
{
    if (!settings) {
        qCritical() << "VpnConnection::appendSplitTunnelingConfig: repositories not initialized";
        return;
    }

    const QString protocol = configuration.value(kProtocol).toString();
    const bool wireGuardFamily =
        protocol == ProtocolProps::protoToString(Proto::Cwg) || protocol == ProtocolProps::protoToString(Proto::WireGuard);
    // Only a WireGuard part can name narrower routes here; any other protocol counts as carrying
    // everything.
    const bool fullTunnel = wireGuardFamily ? completeWireGuardPart(configuration, protocol) : true;

    const bool sitesEnabled = settings->isSitesSplitTunnelingEnabled();
    int splitTunnelType = RouteMode::VpnAllSites;
    QStringList sites;
    if (sitesEnabled) {
        const RouteMode mode = settings->routeMode();
        splitTunnelType = mode;
        // With narrower WireGuard routes the chosen mode is still passed on, but the site list
        // stays empty.
        if (fullTunnel) {
            sites = SiteList::from(settings->vpnSites(mode)).addresses;
            // Only addresses are taken from the stored sites, so a list of host names with no
            // stored IPv4 address counts as empty too.
            if (sites.isEmpty()) {
                splitTunnelType = RouteMode::VpnAllSites;
            } else if (mode == RouteMode::VpnOnlyForwardSites) {
                // When only listed sites use the tunnel, its DNS servers have to be listed as
                // well, or queries to them would take the ordinary route.
                sites << configuration.value(QLatin1String("dns1")).toString()
                      << configuration.value(QLatin1String("dns2")).toString();
            }
        }
    }
    // Written even when splitting is off, so the type and the list are there in either case.
    configuration.insert(QLatin1String("splitTunnelType"), splitTunnelType);
    configuration.insert(QLatin1String("splitTunnelSites"), listOf(sites));

    const bool appsEnabled = settings->isAppsSplitTunnelingEnabled();
    int appSplitTunnelType = AppsRouteMode::VpnAllApps;
    QStringList apps;
    if (appsEnabled) {
        const AppsRouteMode mode = settings->appsRouteMode();
        apps = appPaths(*settings, mode);
        // The chosen mode needs at least one app to act on; without one the type stays at all
        // apps.
        if (!apps.isEmpty())
            appSplitTunnelType = mode;
    }
    configuration.insert(QLatin1String("appSplitTunnelType"), appSplitTunnelType);
    configuration.insert(QLatin1String("splitTunnelApps"), listOf(apps));

    const auto onOff = [](bool enabled) { return enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"); };
    qDebug().noquote() << QStringLiteral("Site split tunneling is %1, route mode is %2").arg(onOff(sitesEnabled)).arg(splitTunnelType);
    qDebug().noquote() << QStringLiteral("App split tunneling is %1, route mode is %2").arg(onOff(appsEnabled)).arg(appSplitTunnelType);
}

} // namespace corvel
