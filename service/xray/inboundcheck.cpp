/*
 * Decides whether the listeners in a core configuration may be opened. hasOnlyClientInbounds()
 * passes each entry to isClientInbound(), which checks address, port, protocol and accounts. A
 * field that is missing from an entry or has the wrong JSON type counts as a refusal, and a single
 * refused entry refuses the whole configuration.
 */
#include "service/xray/inboundcheck.h"

#include <QHostAddress>
#include <QJsonArray>

namespace corvel {

namespace {

bool isLoopbackText(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    const QHostAddress address(text);
    // Written as the address prints itself: nothing a parser could read otherwise.
    return !address.isNull() && address.toString() == text && address.isLoopback();
}

bool isPort(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double port = value.toDouble();
    // The range is tested first, so the cast to int is defined; it then drops fractions, and
    // 1080.5 fails against 1080.
    return port >= 1 && port <= 65535 && port == double(int(port));
}

bool hasAccounts(const QJsonObject &settings)
{
    const QJsonValue accounts = settings.value(QLatin1String("accounts"));
    if (!accounts.isArray() || accounts.toArray().isEmpty())
        return false;
    for (const QJsonValue &entry : accounts.toArray()) {
        const QJsonObject account = entry.toObject();
        const QJsonValue user = account.value(QLatin1String("user"));
        const QJsonValue pass = account.value(QLatin1String("pass"));
        // One account without a user or password fails the list, however good the others are.
        if (!user.isString() || !pass.isString() || user.toString().isEmpty() || pass.toString().isEmpty())
            return false;
    }
    return true;
}

} // namespace

bool isClientInbound(const QJsonObject &inbound)
{
    if (!isLoopbackText(inbound.value(QLatin1String("listen"))) || !isPort(inbound.value(QLatin1String("port"))))
        return false;
    const QJsonValue settingsValue = inbound.value(QLatin1String("settings"));
    if (!settingsValue.isObject())
        return false;
    const QJsonObject settings = settingsValue.toObject();
    const QJsonValue protocol = inbound.value(QLatin1String("protocol"));
    if (protocol == QJsonValue(QLatin1String("socks")))
        return settings.value(QLatin1String("auth")) == QJsonValue(QLatin1String("password")) && hasAccounts(settings);
    if (protocol == QJsonValue(QLatin1String("http")))
        return hasAccounts(settings);
    return false;
}

bool hasOnlyClientInbounds(const QJsonObject &config)
{
    const QJsonValue inbounds = config.value(QLatin1String("inbounds"));
    // An absent key passes, and so does an empty array; an explicit null is no array and is
    // refused.
    if (inbounds.isUndefined())
        return true;
    if (!inbounds.isArray())
        return false;
    for (const QJsonValue &entry : inbounds.toArray()) {
        if (!entry.isObject() || !isClientInbound(entry.toObject()))
            return false;
    }
    return true;
}

} // namespace corvel
