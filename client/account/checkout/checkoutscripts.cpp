/*
 * Loads the checkout's page scripts from the Qt resources and hands them out as text. The
 * readiness and timing scripts go through boundToWebsite, which writes the current web site origin
 * into them, while the two public resources scripts are returned as stored.
 */
#include "client/account/checkout/checkoutscripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "client/account/origins/backendorigins.h"

namespace corvel {

namespace {

QString readScript(const QString &resource)
{
    QFile file(resource);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString boundToWebsite(const QString &resource)
{
    // A JSON string is a JavaScript string literal.
    const QString origin = BackendOrigins::originText(BackendOrigins::current().website);
    // The array is only a wrapper that gets the text quoted and escaped: ["x"] loses its first and
    // last character, which leaves "x" with its quotes.
    const QByteArray literal = QJsonDocument(QJsonArray { origin }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return readScript(resource).replace(QLatin1String("KY_WEBSITE_ORIGIN"), QString::fromUtf8(literal));
}

} // namespace

QString billingReadinessScript()
{
    return boundToWebsite(QStringLiteral(":/checkout/scripts/billingreadiness.js"));
}

QString websiteTimingScript()
{
    return boundToWebsite(QStringLiteral(":/checkout/scripts/websitetiming.js"));
}

QString publicResourcesScript()
{
    return readScript(QStringLiteral(":/checkout/scripts/publicresources.js"));
}

QString publicResourcesPollScript()
{
    return readScript(QStringLiteral(":/checkout/scripts/publicresourcespoll.js"));
}

} // namespace corvel
