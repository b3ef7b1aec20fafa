#include "common/ownedadapter/ownedadapterstate.h"

#include <QRegularExpression>

namespace corvel {

namespace {

bool isBoolean(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

} // namespace

bool isBracedAdapterGuid(const QString &text)
{
    static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral("\\{[0-9a-fA-F]{8}(?:-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}\\}")));
    return pattern.match(text).hasMatch();
}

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
    if (!state.link.isEmpty() && !isOwnedAdapterLinkName(state.link))
        return {};

    if (state.hasOwner) {
        if (!isOwnedAdapterLeaseId(state.leaseId))
            return {};
        const bool ownedNotYetReady = state.guid.isEmpty() && !state.ready;
        if (!ownedNotYetReady && !isBracedAdapterGuid(state.guid))
            return {};
    } else if (state.ready || !state.leaseId.isEmpty() || !state.guid.isEmpty() || !state.link.isEmpty()) {
        return {};
    }
    state.valid = true;
    return state;
}

QString readyOwnedAdapterGuid(const QJsonObject &reply)
{
    const QJsonValue ready = reply.value(QStringLiteral("ready"));
    const QString guid = reply.value(QStringLiteral("guid")).toString();
    if (!ready.isBool() || !ready.toBool() || !isBracedAdapterGuid(guid))
        return {};
    return guid;
}

QString readyOwnedAdapterLink(const QJsonObject &reply)
{
    const QJsonValue ready = reply.value(QStringLiteral("ready"));
    const QString link = reply.value(QStringLiteral("link")).toString();
    if (!ready.isBool() || !ready.toBool() || !isOwnedAdapterLinkName(link))
        return {};
    return link;
}

} // namespace corvel
