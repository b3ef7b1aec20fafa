/*
 * Reads the stored traffic mode without checking it; an unknown text comes back unchanged.
 */
#include "client/connection/xray/trafficmode.h"

#include <QSettings>

namespace corvel {

QString readTrafficModePreference()
{
    const QSettings settings;
    return settings.value(QStringLiteral("KestrelYardV4/trafficMode"), kSmartTrafficMode).toString();
}

} // namespace corvel
