#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

#include "common/core/routemode.h"

class QHostInfo;
class SecureAppSettingsRepository;

namespace corvel {

class HostLookup;

// Site split tunnelling: its route mode, its switch and the site list of the
// held mode, each site with the IPv4 addresses that belong to it. Every change
// is written straight to the repository; host names are looked up after they
// are added, and the answer lands only where the site still is.
class IpSplitTunnelingController : public QObject
{
    Q_OBJECT
public:
    using Site = std::pair<QString, QStringList>;

    // Looks hosts up through the system's resolver.
    explicit IpSplitTunnelingController(SecureAppSettingsRepository *appSettingsRepository, QObject *parent = nullptr);
    IpSplitTunnelingController(SecureAppSettingsRepository *appSettingsRepository, std::unique_ptr<HostLookup> lookup,
                               QObject *parent = nullptr);
    ~IpSplitTunnelingController() override;

    QList<Site> getSites() const { return m_sites; }
    int getRouteMode() const { return m_routeMode; }

    bool isSplitTunnelingEnabled() const;
    void toggleSplitTunneling(bool enabled);
    // Reloads the target mode's own list; a number that is no mode is ignored.
    void setRouteMode(int mode);

    // False for input that is no site and for a site listed already; a host
    // name is looked up afterwards.
    bool addSite(const QString &input);
    bool removeSite(const QString &host);
    void removeSites();

    // A JSON array of {"hostname", "ips", "ip"} objects, merged into the list
    // or replacing it. False, with the reason, for data that is no such array.
    bool importSites(const QByteArray &data, bool replaceExisting, QString &errorMessage);
    QByteArray exportSites() const;

    // Adds the site, or the addresses it lacks; false when nothing changed.
    bool addSiteAddresses(const QString &host, const QStringList &addresses);
    void mergeSites(const QMap<QString, QStringList> &sites, bool replaceExisting);

private:
    void onHostResolved(const QHostInfo &hostInfo, const QString &host, RouteMode mode, quint64 token);
    void load();
    void appendSite(const QString &host, const QStringList &addresses);
    // Whether anything was appended.
    static bool appendMissing(QStringList &list, const QStringList &addresses);

    SecureAppSettingsRepository *m_appSettingsRepository;
    std::unique_ptr<HostLookup> m_lookup;
    int m_routeMode = RouteMode::VpnOnlyForwardSites;
    QList<Site> m_sites;
    // Host -> its row in m_sites, so merging large lists stays linear.
    QHash<QString, qsizetype> m_siteRows;
    // Host -> the lookup whose answer may still change it. A removal, a
    // clearing or a mode switch forgets the lookup, so its answer is dropped.
    QHash<QString, quint64> m_pendingLookups;
    quint64 m_lastLookup = 0;
};

} // namespace corvel
