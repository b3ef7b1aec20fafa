#include "resources/countryflag.h"

#include <QFile>
#include <QRegularExpression>

#include "resources/resourceroots.h"

namespace corvel {

QString countryFlagImageUrl(const QString &countryCode)
{
    // The flags are named by lower-case code (and a few regions by name);
    // nothing else may reach the resource path.
    static const QRegularExpression plainName(QStringLiteral("^[a-z]{2,32}$"));
    const QString name = countryCode.toLower();
    if (!plainName.match(name).hasMatch())
        return {};
    const QString path = QStringLiteral("%1/%2.png").arg(resource_roots::countryFlags, name);
    if (!QFile::exists(path))
        return {};
    return QLatin1String("qrc") + path;
}

} // namespace corvel
