/*
 * Keeps the site list of the current route mode in memory and mirrors changes to it in the
 * settings repository. m_sites holds the rows in order and m_siteRows finds a row by host, so the
 * two must change together. addSite stores a host name without addresses, then starts a lookup
 * under a fresh number in m_pendingLookups; onHostResolved adds the IPv4 addresses only while that
 * number is current. Import parses the whole file before mergeSites touches the list, and export
 * writes the same format back.
 */
#include "client/ui/controllers/ipsplittunnelingcontroller.h"

#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QtDebug>

#include "client/ui/controllers/hostlookup.h"
#include "client/ui/controllers/importlimits.h"
#include "client/ui/controllers/siteinput.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

namespace {

bool isRouteMode(int mode)
{
    return mode >= RouteMode::VpnAllSites && mode <= RouteMode::VpnAllExceptSites;
}

// A site resolves to a handful of addresses; a file listing more for one
// site is cut here rather than slowing every later merge.
constexpr qsizetype maxImportedAddresses = 1024;

// The addresses of one imported object: its "ips", then its "ip", each once.
// Only address texts are kept: they become routes of the connection.
QStringList importedAddresses(const QJsonObject &site)
{
    QStringList texts;
    const QJsonValue ips = site.value(QLatin1String("ips"));
    if (ips.isArray()) {
        for (const QJsonValue &ip : ips.toArray())
            texts.append(ip.toString());
    }
    texts.append(site.value(QLatin1String("ip")).toString());
    QStringList addresses;
    QSet<QString> seen;
    for (const QString &text : std::as_const(texts)) {
        if (addresses.size() == maxImportedAddresses)
            break;
        if (site_input::isAddressOrSubnet(text) && !seen.contains(text)) {
            seen.insert(text);
            addresses.append(text);
        }
    }
    return addresses;
}

} // namespace

IpSplitTunnelingController::IpSplitTunnelingController(SecureAppSettingsRepository *appSettingsRepository,
                                                       QObject *parent)
    : IpSplitTunnelingController(appSettingsRepository, std::make_unique<QtHostLookup>(), parent)
{
}

IpSplitTunnelingController::IpSplitTunnelingController(SecureAppSettingsRepository *appSettingsRepository,
                                                       std::unique_ptr<HostLookup> lookup, QObject *parent)
    : QObject(parent), m_appSettingsRepository(appSettingsRepository), m_lookup(std::move(lookup))
{
    // A stored VpnAllSites is replaced by VpnOnlyForwardSites, which is also the initial value of
    // m_routeMode, so member and repository agree before load() reads the list.
    const RouteMode stored = m_appSettingsRepository->routeMode();
    if (stored == RouteMode::VpnAllSites)
        m_appSettingsRepository->setRouteMode(RouteMode::VpnOnlyForwardSites);
    else
        m_routeMode = stored;
    load();
}

IpSplitTunnelingController::~IpSplitTunnelingController() = default;

bool IpSplitTunnelingController::isSplitTunnelingEnabled() const
{
    return m_appSettingsRepository->isSitesSplitTunnelingEnabled();
}

void IpSplitTunnelingController::toggleSplitTunneling(bool enabled)
{
    m_appSettingsRepository->setSitesSplitTunnelingEnabled(enabled);
}

void IpSplitTunnelingController::setRouteMode(int mode)
{
    if (!isRouteMode(mode))
        return;
    m_routeMode = mode;
    // load() reads the list of m_routeMode, so the member has to be set first. Setting the mode
    // already held reloads too and drops its running lookups.
    load();
    m_appSettingsRepository->setRouteMode(RouteMode(mode));
}

void IpSplitTunnelingController::load()
{
    m_sites.clear();
    m_siteRows.clear();
    m_pendingLookups.clear();
    const QVariantMap stored = m_appSettingsRepository->vpnSites(RouteMode(m_routeMode));
    m_sites.reserve(stored.size());
    // QVariantMap iterates in key order, so loaded rows are sorted by host, while sites added
    // later stand at the end until the next load.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        appendSite(it.key(), it.value().toStringList());
}

void IpSplitTunnelingController::appendSite(const QString &host, const QStringList &addresses)
{
    // The size before the append is the new row's index: with two rows present the host gets row
    // 2. The host must not be listed yet, or it would end up with two rows.
    m_siteRows.insert(host, m_sites.size());
    m_sites.append({ host, addresses });
}

bool IpSplitTunnelingController::appendMissing(QStringList &list, const QStringList &addresses)
{
    bool appended = false;
    for (const QString &address : addresses) {
        if (!address.isEmpty() && !list.contains(address)) {
            list.append(address);
            appended = true;
        }
    }
    return appended;
}

bool IpSplitTunnelingController::addSite(const QString &input)
{
    const QString site = site_input::normalized(input);
    if (!site_input::isValid(site))
        return false;
    if (site_input::isAddressOrSubnet(site))
        return addSiteAddresses(site, {});
    // Storing the bare name first lists it at once and keeps it even if the lookup fails; a site
    // listed already stops here without a lookup.
    if (!addSiteAddresses(site, {}))
        return false;

    const quint64 lookup = ++m_lastLookup;
    // Registered before the lookup starts, so the answer finds its number however early it comes.
    // The mode is captured because m_routeMode may differ by then.
    m_pendingLookups.insert(site, lookup);
    const RouteMode mode = RouteMode(m_routeMode);
    m_lookup->lookupHost(site, this, [this, site, mode, lookup](const QHostInfo &hostInfo) {
        onHostResolved(hostInfo, site, mode, lookup);
    });
    return true;
}

// The host is taken as given, so callers pass it normalized, as addSite does. Without addresses
// this can only add a missing site; with addresses it also fills up a listed one.
bool IpSplitTunnelingController::addSiteAddresses(const QString &host, const QStringList &addresses)
{
    const RouteMode mode = RouteMode(m_routeMode);
    if (addresses.isEmpty() && m_appSettingsRepository->vpnSites(mode).contains(host))
        return false;
    const auto row = m_siteRows.constFind(host);
    if (row != m_siteRows.cend()) {
        if (!appendMissing(m_sites[*row].second, addresses))
            return false;
    } else {
        appendSite(host, addresses);
    }
    m_appSettingsRepository->addVpnSite(mode, host, addresses);
    return true;
}

// The answer counts only for the lookup the site is still waiting for, in the
// mode it was asked in: a site removed, re-added or left behind by a mode
// switch meanwhile keeps what it has.
void IpSplitTunnelingController::onHostResolved(const QHostInfo &hostInfo, const QString &host, RouteMode mode,
                                                quint64 token)
{
    QStringList addresses;
    for (const QHostAddress &address : hostInfo.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            addresses.append(address.toString());
    }
    addresses.removeDuplicates();
    qDebug() << "[SplitTunneling] Host resolved:" << host << "-> adding all IPv4 addresses to list:" << addresses;

    const auto pending = m_pendingLookups.constFind(host);
    // If a host is added, removed and added again under numbers 1 and 2, the answer to 1 finds 2
    // waiting and leaves that entry alone.
    if (pending == m_pendingLookups.cend() || *pending != token)
        return;
    // An empty or failed answer ends the wait too; the site stays listed as it is.
    m_pendingLookups.erase(pending);
    if (addresses.isEmpty() || mode != m_routeMode)
        return;
    const auto row = m_siteRows.constFind(host);
    if (row == m_siteRows.cend())
        return;
    if (appendMissing(m_sites[*row].second, addresses))
        m_appSettingsRepository->addVpnSite(mode, host, addresses);
}

bool IpSplitTunnelingController::removeSite(const QString &host)
{
    const auto row = m_siteRows.constFind(host);
    if (row == m_siteRows.cend())
        return false;
    // The row is read before m_siteRows is cleared, which invalidates the iterator. Later rows
    // move up by one, so the index is rebuilt: without row 1, the old row 2 becomes row 1.
    m_sites.removeAt(*row);
    m_siteRows.clear();
    for (qsizetype i = 0; i < m_sites.size(); ++i)
        m_siteRows.insert(m_sites.at(i).first, i);
    m_pendingLookups.remove(host);
    m_appSettingsRepository->removeVpnSite(RouteMode(m_routeMode), host);
    return true;
}

void IpSplitTunnelingController::removeSites()
{
    m_sites.clear();
    m_siteRows.clear();
    m_pendingLookups.clear();
    m_appSettingsRepository->removeAllVpnSites(RouteMode(m_routeMode));
}

bool IpSplitTunnelingController::importSites(const QByteArray &data, bool replaceExisting, QString &errorMessage)
{
    if (data.size() > maxListFileBytes) {
        // The shift turns bytes into MiB for the message: 4194304 >> 20 is 4.
        errorMessage =
            tr("Failed to parse JSON data: %1").arg(tr("the data is larger than %1 MiB").arg(maxListFileBytes >> 20));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errorMessage = tr("Failed to parse JSON data: %1").arg(parseError.errorString());
        return false;
    }
    if (!document.isArray()) {
        errorMessage = tr("The JSON data is not an array");
        return false;
    }

    // Keyed by normalized host: when two objects name the same host, the later one replaces the
    // earlier, addresses included.
    QMap<QString, QStringList> sites;
    const QJsonArray elements = document.array();
    for (const QJsonValue &element : elements) {
        const QJsonObject object = element.toObject();
        const QString hostText = object.value(QLatin1String("hostname")).toString();
        const QString host = site_input::normalized(hostText);
        // A bad entry is skipped and does not fail the import. An array without one valid site
        // therefore still returns true, and with replaceExisting it empties the list.
        if (!site_input::isValid(host)) {
            qDebug().noquote() << hostText.left(site_input::maxHostLength) + " not look like ip adress or domain name";
            continue;
        }
        sites.insert(host, importedAddresses(object));
    }
    mergeSites(sites, replaceExisting);
    return true;
}

void IpSplitTunnelingController::mergeSites(const QMap<QString, QStringList> &sites, bool replaceExisting)
{
    // A plain merge leaves running lookups alone, so their answers can still add to the merged
    // rows; a replacement drops them.
    if (replaceExisting) {
        m_sites.clear();
        m_siteRows.clear();
        m_pendingLookups.clear();
    }
    m_sites.reserve(m_sites.size() + sites.size());
    for (auto it = sites.cbegin(); it != sites.cend(); ++it) {
        const auto row = m_siteRows.constFind(it.key());
        if (row != m_siteRows.cend())
            appendMissing(m_sites[*row].second, it.value());
        else
            appendSite(it.key(), it.value());
    }
    const RouteMode mode = RouteMode(m_routeMode);
    // The stored list has to be emptied before the new sites are written, or they would be removed
    // along with the old ones.
    if (replaceExisting)
        m_appSettingsRepository->removeAllVpnSites(mode);
    m_appSettingsRepository->addVpnSites(mode, sites);
}

QByteArray IpSplitTunnelingController::exportSites() const
{
    QJsonArray sites;
    for (const Site &site : m_sites) {
        // "ip" repeats the first address, and importedAddresses drops the repeat on the way back.
        // value(0) gives an empty text for a site without addresses, where at(0) would be out of
        // range.
        sites.append(QJsonObject{ { QLatin1String("hostname"), site.first },
                                  { QLatin1String("ips"), QJsonArray::fromStringList(site.second) },
                                  { QLatin1String("ip"), site.second.value(0) } });
    }
    return QJsonDocument(sites).toJson(QJsonDocument::Indented);
}

} // namespace corvel
