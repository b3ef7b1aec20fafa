/*
 * Filters a settings backup down to the known keys whose values have the expected shape. A table
 * gives each accepted key a kind, and storedForm checks a value against that kind and turns flags
 * and route modes into their typed form. Application lists also depend on the platform the backup
 * names, which is decided once before the loop over the keys. An entry that fails is dropped by
 * itself and the rest of the backup is still used.
 */
#include "common/settings/restorablebackup.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <optional>

namespace corvel {

namespace {

// The shape a value must have; storedForm has one case for each, so a new kind needs a case there
// too.
enum class Kind { Flag, RouteMode, Text, DateText, TextList, SiteMap, AppList };

// Serves as both the list of accepted keys and their types: a setting missing here is dropped from
// a restored backup with a warning. The table is built on the first call and shared afterwards.
const QHash<QString, Kind> &knownSettings()
{
    static const QHash<QString, Kind> known{
        {QStringLiteral("Conf/autoConnect"), Kind::Flag},
        {QStringLiteral("Conf/autoUpdateCheck"), Kind::Flag},
        {QStringLiteral("Conf/startMinimized"), Kind::Flag},
        {QStringLiteral("Conf/killSwitchEnabled"), Kind::Flag},
        {QStringLiteral("Conf/strictKillSwitchEnabled"), Kind::Flag},
        {QStringLiteral("Conf/useCorvelDns"), Kind::Flag},
        {QStringLiteral("Conf/sitesSplitTunnelingEnabled"), Kind::Flag},
        {QStringLiteral("Conf/appsSplitTunnelingEnabled"), Kind::Flag},
        {QStringLiteral("Conf/saveLogs"), Kind::Flag},
        {QStringLiteral("Conf/newsNotifications"), Kind::Flag},
        {QStringLiteral("Conf/screenshotsEnabled"), Kind::Flag},
        {QStringLiteral("Conf/homeAdLabelVisible"), Kind::Flag},
        {QStringLiteral("Conf/devGatewayEnv"), Kind::Flag},
        {QStringLiteral("Conf/routeMode"), Kind::RouteMode},
        {QStringLiteral("Conf/appsRouteMode"), Kind::RouteMode},
        {QStringLiteral("Conf/primaryDns"), Kind::Text},
        {QStringLiteral("Conf/secondaryDns"), Kind::Text},
        {QStringLiteral("Conf/appLanguage"), Kind::Text},
        {QStringLiteral("Conf/gatewayEndpoint"), Kind::Text},
        {QStringLiteral("Conf/logEnableDate"), Kind::DateText},
        {QStringLiteral("Conf/allowedDnsServers"), Kind::TextList},
        {QStringLiteral("Conf/ForwardSites"), Kind::SiteMap},
        {QStringLiteral("Conf/ExceptSites"), Kind::SiteMap},
        {QStringLiteral("Conf/AllSites"), Kind::SiteMap},
        {QStringLiteral("Conf/ForwardApps"), Kind::AppList},
        {QStringLiteral("Conf/ExceptApps"), Kind::AppList},
        {QStringLiteral("Conf/AllApps"), Kind::AppList},
        {QStringLiteral("Servers/serversList"), Kind::Text},
        {QStringLiteral("Servers/defaultServerId"), Kind::Text},
    };
    return known;
}

// Keys a backup holds that are not settings to take back: the ones the
// settings controller handles, the store's own flag, this device's id and the
// legacy default index that is only ever read.
bool isQuietlySkipped(const QString &key)
{
    // These keys are absent from knownSettings(), so without this set each of them would be logged
    // as unknown.
    static const QSet<QString> skipped{restorablebackup::platformKey, QStringLiteral("Conf/autoStart"),
                                       QStringLiteral("Conf/encrypted"), QStringLiteral("Conf/installationUuid"),
                                       QStringLiteral("Servers/defaultServerIndex")};
    return skipped.contains(key);
}

bool isTextArray(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // An empty array passes, since no element contradicts the test; one number or null among the
    // texts fails the whole array.
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &element) { return element.isString(); });
}

// The store's settings file keeps flags and numbers as texts, so a backup
// made from it may hold "true" or "2": those are taken in their typed form.
std::optional<bool> flagOf(const QJsonValue &value)
{
    // Apart from real booleans, just the exact lower-case texts count: "True" or the number 1
    // gives no flag.
    if (value.isBool())
        return value.toBool();
    if (value == QJsonValue(QStringLiteral("true")))
        return true;
    if (value == QJsonValue(QStringLiteral("false")))
        return false;
    return std::nullopt;
}

std::optional<int> routeModeOf(const QJsonValue &value)
{
    // The start value lies outside the accepted range, so a boolean, null, array or object, which
    // enters neither branch, is turned away by the range check below.
    double number = -1;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        // Texts must be whole integers: "2" becomes 2, while "abc" leaves ok false. A JSON number
        // such as 1.5 gets past this step but equals none of the three modes.
        number = value.toString().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Every route mode has three values: 0, 1 and 2.
    if (number != 0 && number != 1 && number != 2)
        return std::nullopt;
    return int(number);
}

// Gives the value to store, or nothing when its shape does not fit the kind. Flags and route modes
// come back converted, for example "true" as the boolean true; the other kinds come back
// unchanged.
std::optional<QJsonValue> storedForm(Kind kind, const QJsonValue &value)
{
    switch (kind) {
    case Kind::Flag:
        if (const auto flag = flagOf(value))
            return QJsonValue(*flag);
        return std::nullopt;
    case Kind::RouteMode:
        if (const auto mode = routeModeOf(value))
            return QJsonValue(*mode);
        return std::nullopt;
    case Kind::Text:
        return value.isString() ? std::optional(value) : std::nullopt;
    case Kind::DateText:
        // The date is parsed just to prove that it is valid; what gets stored is the original
        // text.
        if (value.isString() && QDateTime::fromString(value.toString(), Qt::ISODateWithMs).isValid())
            return value;
        return std::nullopt;
    case Kind::TextList:
        return isTextArray(value) ? std::optional(value) : std::nullopt;
    case Kind::SiteMap: {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject sites = value.toObject();
        // A site may map to one address text or to an array of texts. A single entry of another
        // type rejects the whole map, so a list is never restored in part.
        for (auto it = sites.begin(); it != sites.end(); ++it) {
            if (!it.value().isString() && !isTextArray(it.value()))
                return std::nullopt;
        }
        return value;
    }
    case Kind::AppList: {
        if (!value.isArray())
            return std::nullopt;
        const QJsonArray apps = value.toArray();
        // Checks that the elements are objects, not which fields they hold; an empty list passes.
        const bool objects = std::all_of(apps.begin(), apps.end(), [](const QJsonValue &app) { return app.isObject(); });
        return objects ? std::optional(value) : std::nullopt;
    }
    }
    return std::nullopt;
}

// The earlier name of this platform in this client's backups.
const QString kEarlierPlatformName = QStringLiteral("Windows");

bool isThisPlatformsPath(const QJsonValue &app)
{
    // A missing or non-text appPath reads as an empty text, which does not start with "/" and so
    // fails. "/usr/bin/app" passes, "C:\app.exe" does not.
    const QString path = app.toObject().value(QStringLiteral("appPath")).toString();
    return path.startsWith(u'/') && !path.contains(u'\\');
}

bool listsOnlyThisPlatformsPaths(const QJsonObject &backup)
{
    for (auto it = backup.begin(); it != backup.end(); ++it) {
        // Keys outside the table fall back to Flag, which here means no more than "not an
        // application list".
        if (knownSettings().value(it.key(), Kind::Flag) != Kind::AppList)
            continue;
        // A value that is no array reads as an empty one and so does not decide the platform;
        // storedForm turns it away later.
        const QJsonArray apps = it.value().toArray();
        if (!std::all_of(apps.begin(), apps.end(), isThisPlatformsPath))
            return false;
    }
    return true;
}

} // namespace

bool backupAppsAreThisPlatforms(const QJsonObject &backup)
{
    const QJsonValue platform = backup.value(restorablebackup::platformKey);
    // Undefined means the key is absent. A key that is present but holds null or a number is not
    // undefined, so it matches neither name and counts as another platform.
    if (platform.isUndefined() || platform == QJsonValue(restorablebackup::thisPlatform))
        return true;
    return platform == QJsonValue(kEarlierPlatformName) && listsOnlyThisPlatformsPaths(backup);
}

QJsonObject restorableSettings(const QJsonObject &backup)
{
    QJsonObject settings;
    // Taken once from the whole backup, because one foreign path in any of the lists can decide
    // for all of them.
    const bool appsAreThisPlatforms = backupAppsAreThisPlatforms(backup);
    for (auto it = backup.begin(); it != backup.end(); ++it) {
        const QString &key = it.key();
        if (isQuietlySkipped(key))
            continue;
        const auto known = knownSettings().constFind(key);
        if (known == knownSettings().constEnd()) {
            // The key is outside text of any length, so the log line takes at most 80 characters
            // of it.
            qWarning().noquote() << "The backup's key" << key.left(80) << "is not a setting of this client; skipped";
            continue;
        }
        if (known.value() == Kind::AppList && !appsAreThisPlatforms) {
            qWarning().noquote() << "The backup's" << key << "lists another platform's applications; skipped";
            continue;
        }
        const std::optional<QJsonValue> value = storedForm(known.value(), it.value());
        if (!value) {
            qWarning().noquote() << "The backup's value of" << key << "has an unexpected type; skipped";
            continue;
        }
        // The converted value goes in, not the backup's own, so a flag given as "true" is handed
        // on as a boolean.
        settings.insert(key, *value);
    }
    return settings;
}

} // namespace corvel
