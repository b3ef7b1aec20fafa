/*
 * Offers typed access to the application's settings on top of one SecureQSettings store. Getters
 * go through read() with a default; most setters go through write(), which emits saveFailed when
 * the store refuses, and those with a change signal emit it only after a successful write. Site
 * list edits and the installation id are read, changed and stored as one step under m_editMutex,
 * and their signals follow once it is released. A backup passes the size, nesting and DNS checks
 * and then the filter of restorableSettings before the store sees it.
 */
#include "common/settings/secureappsettingsrepository.h"

#include "common/settings/inisettingsguard.h"
#include "common/settings/restorablebackup.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/settingslocation.h"

#include "common/core/jsonbounds.h"
#include "common/utils/networkutilities.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>

using corvel::AppsRouteMode;
using corvel::InstalledAppInfo;
using corvel::RouteMode;

namespace {

// These texts are the stored format: renaming one orphans the values users already have. Most of
// them also appear in the table of restorableSettings, which has to be changed along with them.
const QString kAutoConnect = QStringLiteral("Conf/autoConnect");
const QString kAutoUpdateCheck = QStringLiteral("Conf/autoUpdateCheck");
const QString kStartMinimized = QStringLiteral("Conf/startMinimized");
const QString kKillSwitchEnabled = QStringLiteral("Conf/killSwitchEnabled");
const QString kStrictKillSwitchEnabled = QStringLiteral("Conf/strictKillSwitchEnabled");
const QString kUseCorvelDns = QStringLiteral("Conf/useCorvelDns");
const QString kPrimaryDns = QStringLiteral("Conf/primaryDns");
const QString kSecondaryDns = QStringLiteral("Conf/secondaryDns");
const QString kAllowedDnsServers = QStringLiteral("Conf/allowedDnsServers");
const QString kRouteMode = QStringLiteral("Conf/routeMode");
const QString kSitesSplitTunnelingEnabled = QStringLiteral("Conf/sitesSplitTunnelingEnabled");
const QString kAppsRouteMode = QStringLiteral("Conf/appsRouteMode");
const QString kAppsSplitTunnelingEnabled = QStringLiteral("Conf/appsSplitTunnelingEnabled");
const QString kAppLanguage = QStringLiteral("Conf/appLanguage");
const QString kSaveLogs = QStringLiteral("Conf/saveLogs");
const QString kLogEnableDate = QStringLiteral("Conf/logEnableDate");
const QString kNewsNotifications = QStringLiteral("Conf/newsNotifications");
const QString kScreenshotsEnabled = QStringLiteral("Conf/screenshotsEnabled");
const QString kHomeAdLabelVisible = QStringLiteral("Conf/homeAdLabelVisible");
const QString kGatewayEndpoint = QStringLiteral("Conf/gatewayEndpoint");
const QString kDevGatewayEnv = QStringLiteral("Conf/devGatewayEnv");
const QString kInstallationUuid = QStringLiteral("Conf/installationUuid");
// The filter for backups does not know this key or the next one, so a backup's values for them are
// not taken back.
const QString kReadNewsIds = QStringLiteral("News/readIds");
const QString kXraySavedConfigs = QStringLiteral("Xray/savedConfigs");

// A public anycast resolver.
const QString kDefaultPrimaryDns = QStringLiteral("1.1.1.1");
// Returned when nothing is stored; the default itself is not written to the store.
const QString kDefaultSecondaryDns = QStringLiteral("1.0.0.1");

// The backend endpoints built into this client; none is set in this build.
const QString kProductionGatewayEndpoint;
const QString kDevelopmentGatewayEndpoint;

// Each mode has a list of its own, so switching modes does not touch the others. A number that
// matches no enumerator also ends at "Conf/AllSites".
QString siteListKey(RouteMode mode)
{
    switch (mode) {
    case RouteMode::VpnOnlyForwardSites:
        return QStringLiteral("Conf/ForwardSites");
    case RouteMode::VpnAllExceptSites:
        return QStringLiteral("Conf/ExceptSites");
    case RouteMode::VpnAllSites:
        break;
    }
    return QStringLiteral("Conf/AllSites");
}

// Works as siteListKey does, with "Conf/AllApps" as the fallback.
QString appListKey(AppsRouteMode mode)
{
    switch (mode) {
    case AppsRouteMode::VpnOnlyForwardApps:
        return QStringLiteral("Conf/ForwardApps");
    case AppsRouteMode::VpnAllExceptApps:
        return QStringLiteral("Conf/ExceptApps");
    case AppsRouteMode::VpnAllApps:
        break;
    }
    return QStringLiteral("Conf/AllApps");
}

// Adds the non-empty addresses that the list lacks; true when one was added.
bool mergeAddresses(QStringList &list, const QStringList &addresses)
{
    bool added = false;
    for (const QString &address : addresses) {
        // The check runs against the growing list, so repeats within the new addresses are caught
        // too: adding "", A, B, B to a list holding A gives A, B and returns true.
        if (address.isEmpty() || list.contains(address))
            continue;
        list.append(address);
        added = true;
    }
    return added;
}

QJsonArray toJsonArray(const QVariant &stored)
{
    // A list restored from a backup comes back as a variant list.
    if (stored.typeId() == QMetaType::QJsonArray)
        return stored.toJsonArray();
    // A value that is no list converts to an empty one, so callers get an empty array and no
    // error.
    return QJsonArray::fromVariantList(stored.toList());
}

QString withoutBraces(const QUuid &uuid)
{
    // QUuid writes braces by default; the id is stored and handed out without them.
    return uuid.toString(QUuid::WithoutBraces);
}

} // namespace

QStringList corvel::stringListFromVariant(const QVariant &stored)
{
    QStringList addresses = stored.toStringList();
    addresses.removeAll(QString());
    addresses.removeDuplicates();
    return addresses;
}

SecureAppSettingsRepository::SecureAppSettingsRepository(SecureQSettings *settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
}

// A backup is a file from outside: it may not nest deeper than the import
// allows (in itself or in its server list), nor set DNS texts that are not
// addresses. Such a backup is refused whole, before anything is written.
bool SecureAppSettingsRepository::isRestorableBackup(const QByteArray &backup)
{
    // Measured on the raw bytes, so that a text nested too deeply is turned away before the JSON
    // parser runs on it.
    if (corvel::jsonTextNestsTooDeep(backup))
        return false;
    const QJsonObject object = QJsonDocument::fromJson(backup).object();
    // The server list is JSON kept as a text inside the backup. To the outer document it is a
    // single string, so its own nesting has to be measured separately.
    if (corvel::jsonTextNestsTooDeep(object.value(QStringLiteral("Servers/serversList")).toString().toUtf8()))
        return false;
    for (const QString &key : {kPrimaryDns, kSecondaryDns}) {
        // A missing DNS key is fine and leaves that setting out. A key whose value is not a text
        // is checked as an empty text.
        if (object.contains(key) && !corvel::NetworkUtilities::isIpv4AddressText(object.value(key).toString())) {
            qWarning() << "SecureAppSettingsRepository: refused a backup whose DNS server is not an IPv4 address";
            return false;
        }
    }
    return true;
}

QVariant SecureAppSettingsRepository::read(const QString &key, const QVariant &defaultValue) const
{
    // The default comes back untyped, so each getter converts it just like a stored value; a
    // default must therefore have a type that converts to the getter's result.
    return m_settings->value(key, defaultValue);
}

// A write the store did not take leaves the stored value as it was; the
// failure is announced, and the caller emits no change.
bool SecureAppSettingsRepository::write(const QString &key, const QVariant &value)
{
    // Must not be called with m_editMutex held: saveFailed is emitted right here, and a directly
    // connected slot that edits a list would need that lock. Code under the lock calls setValue
    // itself.
    if (m_settings->setValue(key, value))
        return true;
    emit saveFailed();
    return false;
}

bool SecureAppSettingsRepository::isAutoConnect() const { return read(kAutoConnect, false).toBool(); }
// Setters like this one, without a change signal, may ignore the result, since write() has already
// announced a failure.
void SecureAppSettingsRepository::setAutoConnect(bool enabled) { write(kAutoConnect, enabled); }

bool SecureAppSettingsRepository::isAutoUpdateCheckEnabled() const { return read(kAutoUpdateCheck, true).toBool(); }
void SecureAppSettingsRepository::setAutoUpdateCheck(bool enabled) { write(kAutoUpdateCheck, enabled); }

bool SecureAppSettingsRepository::isStartMinimized() const { return read(kStartMinimized, false).toBool(); }
void SecureAppSettingsRepository::setStartMinimized(bool enabled) { write(kStartMinimized, enabled); }

// On unless the user has stored otherwise; the strict variant below starts off.
bool SecureAppSettingsRepository::isKillSwitchEnabled() const { return read(kKillSwitchEnabled, true).toBool(); }
void SecureAppSettingsRepository::setKillSwitchEnabled(bool enabled) { write(kKillSwitchEnabled, enabled); }

bool SecureAppSettingsRepository::isStrictKillSwitchEnabled() const
{
    return read(kStrictKillSwitchEnabled, false).toBool();
}
void SecureAppSettingsRepository::setStrictKillSwitchEnabled(bool enabled) { write(kStrictKillSwitchEnabled, enabled); }

// The product's own resolver is not offered by this client: whatever is stored, it is off.
bool SecureAppSettingsRepository::useCorvelDns() const { return false; }
void SecureAppSettingsRepository::setUseCorvelDns(bool enabled)
{
    // The signal carries the choice just stored, not the answer of useCorvelDns(), which stays
    // false.
    if (write(kUseCorvelDns, enabled))
        emit useCorvelDnsChanged(enabled);
}

QString SecureAppSettingsRepository::primaryDns() const { return read(kPrimaryDns, kDefaultPrimaryDns).toString(); }
// False can mean a refused address or a failed write; only the failed write also emits saveFailed.
bool SecureAppSettingsRepository::setPrimaryDns(const QString &address) { return writeDnsAddress(kPrimaryDns, address); }

QString SecureAppSettingsRepository::secondaryDns() const
{
    return read(kSecondaryDns, kDefaultSecondaryDns).toString();
}
bool SecureAppSettingsRepository::setSecondaryDns(const QString &address)
{
    return writeDnsAddress(kSecondaryDns, address);
}

// The DNS texts are written into connection profiles as they are: only
// addresses are kept, anything else is refused and nothing changes.
bool SecureAppSettingsRepository::writeDnsAddress(const QString &key, const QString &address)
{
    // Runs before the store is touched, so a refused address leaves the earlier one in use. The
    // same test guards restored backups in isRestorableBackup.
    if (!corvel::NetworkUtilities::isIpv4AddressText(address)) {
        qWarning() << "SecureAppSettingsRepository: refused a DNS server that is not an IPv4 address";
        return false;
    }
    return write(key, address);
}

QStringList SecureAppSettingsRepository::getAllowedDnsServers() const
{
    return read(kAllowedDnsServers, QStringList()).toStringList();
}
void SecureAppSettingsRepository::setAllowedDnsServers(const QStringList &servers)
{
    if (write(kAllowedDnsServers, servers))
        emit allowedDnsServersChanged(servers);
}

RouteMode SecureAppSettingsRepository::routeMode() const
{
    // The mode is stored as its number, so the enumerators' values are part of the stored format
    // and must not be renumbered. Restored backups supply 0, 1 or 2.
    return RouteMode(read(kRouteMode, int(RouteMode::VpnAllSites)).toInt());
}
void SecureAppSettingsRepository::setRouteMode(RouteMode mode)
{
    if (write(kRouteMode, int(mode)))
        emit routeModeChanged(mode);
}

bool SecureAppSettingsRepository::isSitesSplitTunnelingEnabled() const
{
    return read(kSitesSplitTunnelingEnabled, false).toBool();
}
void SecureAppSettingsRepository::setSitesSplitTunnelingEnabled(bool enabled)
{
    if (write(kSitesSplitTunnelingEnabled, enabled))
        emit sitesSplitTunnelingEnabledChanged(enabled);
}

QVariantMap SecureAppSettingsRepository::storedSites(RouteMode mode) const
{
    // Returns the map as stored, where a site's value may still be a single text or a list. It
    // takes no lock, because editSites calls it while holding m_editMutex.
    return read(siteListKey(mode), QVariantMap()).toMap();
}

QVariantMap SecureAppSettingsRepository::vpnSites(RouteMode mode) const
{
    // Works on a copy: each value is brought into list form for the caller, and the store keeps
    // what it had.
    QVariantMap sites = storedSites(mode);
    for (auto it = sites.begin(); it != sites.end(); ++it)
        it.value() = corvel::stringListFromVariant(it.value());
    return sites;
}

void SecureAppSettingsRepository::setVpnSites(RouteMode mode, const QVariantMap &sites)
{
    bool stored = false;
    {
        // Replaces the whole list under the edit lock, so it cannot fall between the read and the
        // store of a running editSites, which would then overwrite it with the older list.
        QMutexLocker lock(&m_editMutex);
        stored = m_settings->setValue(siteListKey(mode), sites);
    }
    // Emitted outside the locked block, as in editSites. Success sends no sitesChanged from here.
    if (!stored)
        emit saveFailed();
}

// Every edit of a site list: read, edit and store under the edit lock, then
// signal once the lock is released. The edit returns false to leave the list
// as it is.
bool SecureAppSettingsRepository::editSites(RouteMode mode, const std::function<bool(QVariantMap &)> &edit)
{
    bool stored = false;
    {
        // The lock spans the read and the store. Without it, two threads adding a site at once
        // could both start from the same list, and the later store would lose the other's site.
        QMutexLocker lock(&m_editMutex);
        QVariantMap sites = storedSites(mode);
        // No change means no write and no signal. The caller gets false here as well as on a
        // failed store, and saveFailed tells the two apart.
        if (!edit(sites))
            return false;
        stored = m_settings->setValue(siteListKey(mode), sites);
    }
    // The lock is gone by now, so a directly connected slot may edit the list again without
    // waiting for a mutex its own thread holds.
    if (!stored) {
        emit saveFailed();
        return false;
    }
    emit sitesChanged(mode);
    return true;
}

bool SecureAppSettingsRepository::addVpnSite(RouteMode mode, const QString &host, const QStringList &addresses)
{
    return editSites(mode, [&](QVariantMap &sites) {
        // A new host is stored even without addresses, with an empty list. A known host is
        // rewritten only if an address is really new: with A stored, adding A returns false, while
        // adding A and B stores A, B and returns true.
        const bool known = sites.contains(host);
        if (known && addresses.isEmpty())
            return false;
        QStringList list = known ? corvel::stringListFromVariant(sites.value(host)) : QStringList();
        const bool added = mergeAddresses(list, addresses);
        if (known && !added)
            return false;
        sites.insert(host, list);
        return true;
    });
}

void SecureAppSettingsRepository::addVpnSites(RouteMode mode, const QMap<QString, QStringList> &newSites)
{
    // One read, one write and one signal for the whole batch, where calling addVpnSite in a loop
    // would repeat all three for each host.
    editSites(mode, [&](QVariantMap &sites) {
        for (auto it = newSites.cbegin(); it != newSites.cend(); ++it) {
            // An unknown host yields an invalid variant, which converts to an empty list, so new
            // and known hosts need no separate branches.
            QStringList list = corvel::stringListFromVariant(sites.value(it.key()));
            mergeAddresses(list, it.value());
            sites.insert(it.key(), list);
        }
        // Unlike addVpnSite, this stores and signals even if the batch brought nothing new.
        return true;
    });
}

void SecureAppSettingsRepository::removeVpnSite(RouteMode mode, const QString &host)
{
    // Removing an unknown host counts 0, so nothing is written and no signal goes out.
    editSites(mode, [&](QVariantMap &sites) { return sites.remove(host) > 0; });
}

void SecureAppSettingsRepository::removeAllVpnSites(RouteMode mode)
{
    // Stores an empty map under the key instead of removing the key, and signals even if the list
    // was empty before.
    editSites(mode, [](QVariantMap &sites) {
        sites.clear();
        return true;
    });
}

AppsRouteMode SecureAppSettingsRepository::appsRouteMode() const
{
    // Stored as a number like the route mode, with the same need to keep the enumerators' values.
    return AppsRouteMode(read(kAppsRouteMode, int(AppsRouteMode::VpnAllApps)).toInt());
}
void SecureAppSettingsRepository::setAppsRouteMode(AppsRouteMode mode)
{
    if (write(kAppsRouteMode, int(mode)))
        emit appsRouteModeChanged(mode);
}

bool SecureAppSettingsRepository::isAppsSplitTunnelingEnabled() const
{
    return read(kAppsSplitTunnelingEnabled, false).toBool();
}
void SecureAppSettingsRepository::setAppsSplitTunnelingEnabled(bool enabled)
{
    if (write(kAppsSplitTunnelingEnabled, enabled))
        emit appsSplitTunnelingEnabledChanged(enabled);
}

QList<InstalledAppInfo> SecureAppSettingsRepository::vpnApps(AppsRouteMode mode) const
{
    QList<InstalledAppInfo> apps;
    // toJsonArray accepts both the array setVpnApps stores and the variant list a restored backup
    // leaves.
    const QJsonArray stored = toJsonArray(read(appListKey(mode), QJsonArray()));
    for (const QJsonValue &element : stored) {
        // An element that is no object, or lacks a field, still yields an entry, with empty texts
        // in place of what is missing.
        const QJsonObject app = element.toObject();
        apps.append({app.value("appName").toString(), app.value("packageName").toString(),
                     app.value("appPath").toString()});
    }
    return apps;
}

void SecureAppSettingsRepository::setVpnApps(AppsRouteMode mode, const QList<InstalledAppInfo> &apps)
{
    QJsonArray stored;
    // The field names must match those vpnApps reads; "appPath" is also what the backup filter
    // inspects to tell whose platform a list belongs to.
    for (const InstalledAppInfo &app : apps)
        stored.append(QJsonObject{{"appName", app.appName}, {"packageName", app.packageName}, {"appPath", app.appPath}});
    if (write(appListKey(mode), stored))
        emit appsChanged(mode);
}

QLocale SecureAppSettingsRepository::getAppLanguage() const
{
    // Follows the system's language until one is stored. Both the default and the stored value are
    // locale names such as "en_US", the form that locale.name() gives below.
    return QLocale(read(kAppLanguage, QLocale::system().name()).toString());
}
void SecureAppSettingsRepository::setAppLanguage(const QLocale &locale)
{
    if (write(kAppLanguage, locale.name()))
        emit appLanguageChanged(locale);
}

bool SecureAppSettingsRepository::isSaveLogs() const { return read(kSaveLogs, false).toBool(); }
void SecureAppSettingsRepository::setSaveLogs(bool enabled)
{
    if (write(kSaveLogs, enabled))
        emit saveLogsChanged(enabled);
}

// An unset date comes back invalid, so callers should test it. A date restored from a backup is
// ISO text, which toDateTime parses.
QDateTime SecureAppSettingsRepository::getLogEnableDate() const { return read(kLogEnableDate, QDateTime()).toDateTime(); }
void SecureAppSettingsRepository::setLogEnableDate(const QDateTime &date) { write(kLogEnableDate, date); }

bool SecureAppSettingsRepository::isNewsNotificationsEnabled() const
{
    return read(kNewsNotifications, true).toBool();
}
void SecureAppSettingsRepository::setNewsNotifications(bool enabled) { write(kNewsNotifications, enabled); }

bool SecureAppSettingsRepository::isScreenshotsEnabled() const { return read(kScreenshotsEnabled, true).toBool(); }
void SecureAppSettingsRepository::setScreenshotsEnabled(bool enabled)
{
    if (write(kScreenshotsEnabled, enabled))
        emit screenshotsEnabledChanged(enabled);
}

bool SecureAppSettingsRepository::isHomeAdLabelVisible() const { return read(kHomeAdLabelVisible, true).toBool(); }
// Writes nothing but false: this class has no setter that turns the label on again.
void SecureAppSettingsRepository::disableHomeAdLabel() { write(kHomeAdLabelVisible, false); }

// No backend endpoint is configurable in this client: the answer is empty
// whatever is stored.
QString SecureAppSettingsRepository::getGatewayEndpoint(bool) const { return QString(); }
void SecureAppSettingsRepository::setGatewayEndpoint(const QString &endpoint) { write(kGatewayEndpoint, endpoint); }
void SecureAppSettingsRepository::resetGatewayEndpoint() { write(kGatewayEndpoint, kProductionGatewayEndpoint); }
void SecureAppSettingsRepository::setDevGatewayEndpoint() { write(kGatewayEndpoint, kDevelopmentGatewayEndpoint); }

bool SecureAppSettingsRepository::isDevGatewayEnv(bool force) const
{
    // With force set, the answer is true and the store is not read.
    return force || read(kDevGatewayEnv, false).toBool();
}
void SecureAppSettingsRepository::toggleDevGatewayEnv(bool enabled) { write(kDevGatewayEnv, enabled); }

QString SecureAppSettingsRepository::getInstallationUuid(bool createIfMissing)
{
    // Looking up and creating the id is one step under the lock; otherwise two first callers could
    // each create an id and one would hold an id that is not the stored one.
    QMutexLocker lock(&m_editMutex);
    return installationUuidLocked(createIfMissing);
}

QString SecureAppSettingsRepository::installationUuidLocked(bool createIfMissing)
{
    // The caller must hold m_editMutex. The sources are tried in order: the stored id, then the
    // legacy one, then a new one, the last two only with createIfMissing. Writes go straight to
    // setValue, so no signal is emitted under the lock.
    QString id = read(kInstallationUuid, QString()).toString();
    if (createIfMissing && id.isEmpty()) {
        // Keep the identifier of an installation from before the organisation
        // was renamed, unless QSettings could not read its files.
        const QSettings legacy(corvel::kLegacySettingsOrganization, corvel::kSettingsApplication);
        // QUuid accepts the text with or without braces and turns an empty or malformed one into
        // the null id, so unusable legacy text falls through to a new id.
        const QUuid legacyId(
                corvel::areUserSettingsFilesReadable(corvel::kLegacySettingsOrganization, corvel::kSettingsApplication)
                        ? legacy.value(kInstallationUuid).toString()
                        : QString());
        if (!legacyId.isNull()) {
            id = withoutBraces(legacyId);
            m_settings->setValue(kInstallationUuid, id);
        }
    }
    // Still empty here means that neither store had a usable id.
    if (createIfMissing && id.isEmpty()) {
        id = withoutBraces(QUuid::createUuid());
        m_settings->setValue(kInstallationUuid, id);
        return id;
    }
    // A stored id may carry braces: for the 38 characters of "{...}", mid(1, 36) keeps the 36
    // inside. The bare form is stored back, even when createIfMissing is false.
    if (id.contains('{') && id.contains('}')) {
        id = id.mid(1, id.size() - 2);
        m_settings->setValue(kInstallationUuid, id);
    }
    return id;
}

QStringList SecureAppSettingsRepository::getReadNewsIds() const { return read(kReadNewsIds, QStringList()).toStringList(); }
void SecureAppSettingsRepository::setReadNewsIds(const QStringList &ids) { write(kReadNewsIds, ids); }

QByteArray SecureAppSettingsRepository::xraySavedConfigs() const
{
    return read(kXraySavedConfigs, QByteArray()).toByteArray();
}
void SecureAppSettingsRepository::setXraySavedConfigs(const QByteArray &configs) { write(kXraySavedConfigs, configs); }

QByteArray SecureAppSettingsRepository::backupAppConfig() const { return m_settings->backupAppConfig(); }
bool SecureAppSettingsRepository::restoreAppConfig(const QByteArray &backup)
{
    // The size comes first, so an oversized backup is not parsed at all. A refusal here returns
    // false without saveFailed, because nothing was attempted on the store.
    if (backup.size() > corvel::restorablebackup::maxBackupBytes || !isRestorableBackup(backup))
        return false;
    // From here on the store sees the filtered settings, serialized anew, and not the bytes of the
    // file.
    const QJsonObject settings = corvel::restorableSettings(QJsonDocument::fromJson(backup).object());
    bool writeFailed = false;
    if (m_settings->restoreAppConfig(QJsonDocument(settings).toJson(QJsonDocument::Compact), &writeFailed))
        return true;
    // Separates a store that could not save from input it did not accept; both return false, but
    // only the first is announced.
    if (writeFailed)
        emit saveFailed();
    return false;
}

void SecureAppSettingsRepository::clearSettings()
{
    bool cleared = false;
    {
        QMutexLocker lock(&m_editMutex);
        // Has to be read before the store is emptied. The unlocked lookup is used because the lock
        // is already held, and false keeps a clear from creating an id.
        const QString id = installationUuidLocked(false);
        cleared = m_settings->clearSettings();
        // The id outlives the clear, so the installation keeps its identity. If there was none, an
        // empty text is stored, which installationUuidLocked treats as missing later.
        if (cleared)
            m_settings->setValue(kInstallationUuid, id);
    }
    // Signals wait until the lock is released, since a slot reacting to the clear may ask for the
    // installation id, which takes the same lock.
    if (!cleared) {
        emit saveFailed();
        return;
    }
    emit settingsCleared();
}
