/*
 * Rewrites outdated values in a stored configuration in place: a browser-style fingerprint in the
 * TLS and REALITY settings, and an old listen address of the inbounds. Qt's JSON containers are
 * values, so each change is made on a copy and written back level by level up to the config. Both
 * public functions return whether anything changed and leave the config untouched otherwise.
 */
#include "client/connection/xray/legacypatches.h"

#include <QJsonArray>

namespace corvel {

namespace {

const QString kFingerprint = QStringLiteral("fingerprint");

bool patchFingerprintIn(QJsonObject &stream, const QString &key, const QString &fingerprint)
{
    const QJsonValue value = stream.value(key);
    if (!value.isObject())
        return false;
    QJsonObject settings = value.toObject();
    const QJsonValue current = settings.value(kFingerprint);
    // The whole text must match, in any case: "mozilla/5.0" is replaced, while a longer string
    // that merely starts with it stays.
    if (!current.isString() || current.toString().compare(QLatin1String("Mozilla/5.0"), Qt::CaseInsensitive) != 0)
        return false;
    settings.insert(kFingerprint, fingerprint);
    stream.insert(key, settings);
    return true;
}

} // namespace

bool patchLegacyFingerprint(QJsonObject &config, const QString &fingerprint)
{
    if (fingerprint.isEmpty())
        return false;
    bool changed = false;
    for (const QString &key : {QStringLiteral("inbounds"), QStringLiteral("outbounds")}) {
        const QJsonValue value = config.value(key);
        if (!value.isArray())
            continue;
        QJsonArray array = value.toArray();
        bool arrayChanged = false;
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!array.at(i).isObject())
                continue;
            QJsonObject element = array.at(i).toObject();
            const QJsonValue streamValue = element.value(QStringLiteral("streamSettings"));
            if (!streamValue.isObject())
                continue;
            QJsonObject stream = streamValue.toObject();
            // Both results are computed before the test, since joining the calls with || would
            // skip the REALITY settings once the TLS ones were patched.
            const bool tls = patchFingerprintIn(stream, QStringLiteral("tlsSettings"), fingerprint);
            const bool reality = patchFingerprintIn(stream, QStringLiteral("realitySettings"), fingerprint);
            if (!tls && !reality)
                continue;
            element.insert(QStringLiteral("streamSettings"), stream);
            // Replacing at the same index keeps the array's size and order, so the loop can go on.
            array.replace(i, element);
            arrayChanged = true;
        }
        if (arrayChanged) {
            config.insert(key, array);
            changed = true;
        }
    }
    return changed;
}

bool patchLegacyInboundListen(QJsonObject &config, const QString &oldAddress, const QString &newAddress)
{
    if (oldAddress.isEmpty() || newAddress.isEmpty() || oldAddress == newAddress)
        return false;
    const QJsonValue value = config.value(QStringLiteral("inbounds"));
    if (!value.isArray() || value.toArray().isEmpty())
        return false;
    QJsonArray inbounds = value.toArray();
    bool changed = false;
    for (qsizetype i = 0; i < inbounds.size(); ++i) {
        // An entry that is no object becomes an empty one here; its missing "listen" never equals
        // oldAddress, so the entry is skipped and kept as it was.
        QJsonObject inbound = inbounds.at(i).toObject();
        if (inbound.value(QStringLiteral("listen")) != QJsonValue(oldAddress))
            continue;
        inbound.insert(QStringLiteral("listen"), newAddress);
        inbounds.replace(i, inbound);
        changed = true;
    }
    if (changed)
        config.insert(QStringLiteral("inbounds"), inbounds);
    return changed;
}

} // namespace corvel
