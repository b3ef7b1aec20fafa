/*
 * Checks answers about an owned adapter before their values are used, so that a malformed or
 * contradictory one yields an invalid state or an empty text. A variant map is judged as a whole
 * by validateOwnedAdapterReply, while the two JSON readers each take one field and share
 * readyField. Both ways rest on the same text patterns.
 */
#include "common/ownedadapter/ownedadapterstate.h"

#include <QRegularExpression>

namespace corvel {

namespace {

// Looks at the stored type, because toBool() would also convert a text or a number. An absent key
// gives an invalid variant and fails as well.
bool isBoolean(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

// The answer's field when it says the adapter is ready and the field is well
// formed; else nothing.
QString readyField(const QJsonObject &reply, const QString &key, bool (*wellFormed)(const QString &))
{
    // An absent "ready" is no boolean, and an absent field becomes an empty text that no pattern
    // here matches.
    const QJsonValue ready = reply.value(QStringLiteral("ready"));
    const QString value = reply.value(key).toString();
    if (!ready.isBool() || !ready.toBool() || !wellFormed(value))
        return {};
    return value;
}

} // namespace

bool isBracedAdapterGuid(const QString &text)
{
    static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral("\\{[0-9a-fA-F]{8}(?:-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}\\}")));
    return pattern.match(text).hasMatch();
}

// Lower case only, unlike the GUID, which may use either.
bool isOwnedAdapterLeaseId(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    return pattern.match(text).hasMatch();
}

bool isOwnedAdapterLinkName(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("kytap[0-9]{4}")));
    return pattern.match(text).hasMatch();
}

OwnedOpenVpnAdapterState validateOwnedAdapterReply(const QVariantMap &reply)
{
    const QVariant hasOwner = reply.value(QStringLiteral("hasOwner"));
    const QVariant ready = reply.value(QStringLiteral("ready"));
    // A text "true" is not an answer of the tool's.
    if (reply.value(QStringLiteral("schema")).toString() != QLatin1String(kOwnedTapSchema) || !isBoolean(hasOwner)
        || !isBoolean(ready))
        return {};

    OwnedOpenVpnAdapterState state;
    state.hasOwner = hasOwner.toBool();
    state.ready = ready.toBool();
    state.leaseId = reply.value(QStringLiteral("leaseId")).toString();
    state.guid = reply.value(QStringLiteral("guid")).toString();
    state.link = reply.value(QStringLiteral("link")).toString();
    // The link may be absent even when the adapter is ready, but not malformed.
    if (!state.link.isEmpty() && !isOwnedAdapterLinkName(state.link))
        return {};

    if (state.hasOwner) {
        if (!isOwnedAdapterLeaseId(state.leaseId))
            return {};
        // An owner may lack a GUID only while not ready; a GUID that is present must be well
        // formed in either case.
        const bool ownedNotYetReady = state.guid.isEmpty() && !state.ready;
        if (!ownedNotYetReady && !isBracedAdapterGuid(state.guid))
            return {};
    } else if (state.ready || !state.leaseId.isEmpty() || !state.guid.isEmpty() || !state.link.isEmpty()) {
        return {};
    }
    // Set last, so a refused reply never returns half-filled fields.
    state.valid = true;
    return state;
}

QString readyOwnedAdapterGuid(const QJsonObject &reply)
{
    return readyField(reply, QStringLiteral("guid"), isBracedAdapterGuid);
}

QString readyOwnedAdapterLink(const QJsonObject &reply)
{
    return readyField(reply, QStringLiteral("link"), isOwnedAdapterLinkName);
}

} // namespace corvel
