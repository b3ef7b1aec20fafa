#include "client/account/checkout/checkoutscripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "client/account/origins/backendorigins.h"

namespace corvel {

namespace {

QString boundToWebsite(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A JSON string is a JavaScript string literal.
    const QString origin = BackendOrigins::originText(BackendOrigins::current().website);
    const QByteArray literal = QJsonDocument(QJsonArray { origin }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return QString::fromUtf8(file.readAll()).replace(QLatin1String("KY_WEBSITE_ORIGIN"), QString::fromUtf8(literal));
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

} // namespace corvel
