/*
 * Turns checkout failures and readiness probes into small JSON files in the application's local
 * data folder. A failure is written on each call, while a probe is first reduced to a fixed set of
 * flags and written only when these differ from the caller's last set. The caller keeps that last
 * set between calls, so it decides how long repeats stay suppressed.
 */
#include "client/account/checkout/checkoutrecords.h"

#include <QDateTime>
#include <QStandardPaths>

#include <cmath>

#include "common/checkout/checkoutfailurecode.h"
#include "common/records/jsonobjectfile.h"

namespace corvel {

QString checkoutRecordFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void recordCheckoutFailure(const QString &stage, const platform::Failure &cause)
{
    const QJsonObject record { { QStringLiteral("stage"), stage },
                               { QStringLiteral("hresult"), QString::fromLatin1(checkout_failure_code::of(cause)) },
                               { QStringLiteral("externalBrowserOpened"), false } };
    writeJsonObjectFile(checkoutRecordFolder(), kCheckoutFailureFile, record);
}

QJsonObject billingReadinessFlags(const QJsonObject &probe)
{
    static const char *const booleans[] = { "clientContext",  "bootReady",   "bootFailed",       "sessionReady",
                                            "handoffReady",   "layoutReady", "hasBootstrap",     "hasTiming",
                                            "accountPanelReady", "plansHaveBounds" };
    QJsonObject flags;
    for (const char *name : booleans) {
        const QJsonValue value = probe.value(QLatin1String(name));
        // A flag that is absent or of another type is left out, not stored as false, so a reader
        // can tell unknown from false.
        if (value.isBool())
            flags.insert(QLatin1String(name), value);
    }
    for (const char *name : { "visibleImages", "missingImages" }) {
        const QJsonValue value = probe.value(QLatin1String(name));
        const double count = value.toDouble(-1);
        // Both ends count: 0 and 100 pass, while -1 and 100.5 are left out.
        if (value.isDouble() && std::isfinite(count) && count >= 0 && count <= 100)
            flags.insert(QLatin1String(name), count);
    }
    return flags;
}

bool recordCheckoutReadiness(const QJsonObject &probe, qint64 navigationElapsedMs, QJsonObject *lastFlags)
{
    const QJsonObject flags = billingReadinessFlags(probe);
    if (flags == *lastFlags)
        return false;
    const QJsonObject record {
        { QStringLiteral("schemaVersion"), 1 },
        { QStringLiteral("checkedUTC"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) },
        { QStringLiteral("navigationElapsedMs"), double(navigationElapsedMs) },
        { QStringLiteral("flags"), flags },
    };
    // lastFlags changes only after a successful write, so the next probe with the same flags tries
    // again after a failed one.
    if (!writeJsonObjectFile(checkoutRecordFolder(), kCheckoutReadinessFile, record))
        return false;
    *lastFlags = flags;
    return true;
}

} // namespace corvel
