#include "client/ui/controllers/windowpreferences.h"

#include <QSettings>

#include "common/core/startupconstants.h"

namespace corvel {

namespace {
const QString kLanguageKey = QStringLiteral("languagePreferenceV2");
const QString kTrafficModeKey = QStringLiteral("trafficMode");
const QString kGlobalTraffic = QStringLiteral("global");
const QString kSmartTraffic = QStringLiteral("smart");
} // namespace

const QStringList &WindowPreferences::allowedKeys()
{
    static const QStringList keys = {
        QStringLiteral("trayPreferenceV39"), QStringLiteral("deviceReleaseRequests"),
        QStringLiteral("switchV1Enrollment"), QStringLiteral("accountDeletionRequestId"),
        kTrafficModeKey, QStringLiteral("country"), QStringLiteral("mode"), QStringLiteral("closeToTray"),
        QStringLiteral("closeToTrayWindowsExitDefaultV1"), QStringLiteral("ownedProfiles"), QStringLiteral("language"),
        kLanguageKey, QStringLiteral("node"), QStringLiteral("usageHistory"), QStringLiteral("favorites"),
        QStringLiteral("heldProfile"),
    };
    return keys;
}

QString WindowPreferences::read(const QString &key, const QString &fallback)
{
    const QVariant value = QSettings().value(kGroup + key);
    return value.isValid() ? value.toString() : fallback;
}

bool WindowPreferences::store(const QString &key, const QString &value)
{
    if (!allowedKeys().contains(key))
        return false;
    if (key == kLanguageKey && !installer_options::languages.contains(value))
        return false;
    QSettings settings;
    const QString fullKey = kGroup + key;
    const QVariant previous = settings.value(fullKey);
    settings.setValue(fullKey, normalized(key, value));
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    // The process shares one cache per settings file and keeps unsaved
    // changes in it: take the change back, so every later read in this run
    // answers what the file still holds.
    if (previous.isValid())
        settings.setValue(fullKey, previous);
    else
        settings.remove(fullKey);
    return false;
}

QString WindowPreferences::normalized(const QString &key, const QString &value)
{
    // The connection acts only on these two words, and the window reads
    // anything but "global" as smart: the stored word says what was shown.
    if (key == kTrafficModeKey)
        return value == kGlobalTraffic ? kGlobalTraffic : kSmartTraffic;
    return value;
}

} // namespace corvel
