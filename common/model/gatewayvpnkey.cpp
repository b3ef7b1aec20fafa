/*
 * Builds a key from a stored backend record. Records of other kinds are turned away first; for the
 * rest a few fields are picked, written as JSON text by small string helpers that nest into one
 * another, and passed to the key encoder. Values must be quoted before they are joined, since the
 * joining helpers escape nothing but member names.
 */
#include "common/model/gatewayvpnkey.h"

#include "common/model/serverconfigtype.h"
#include "common/vpnkey/vpnkey.h"

namespace corvel {

namespace {

// A JSON string literal: quotation mark and backslash escaped, every code
// unit outside printable ASCII as a lower-case \u escape.
QString quoted(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : value) {
        const ushort unit = c.unicode();
        if (unit < 32 || unit > 126)
            out += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString member(const char *name, const QString &value)
{
    return quoted(QLatin1String(name)) + QStringLiteral(": ") + value;
}

QString objectText(const QStringList &members)
{
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString text(const QJsonObject &object, const char *key)
{
    // A missing or non-string value yields an empty quoted text, so the member is still written.
    return quoted(object.value(QLatin1String(key)).toString());
}

} // namespace

QString buildVpnKeyForApiConfig(const QJsonObject &record)
{
    const ServerConfigType type = getConfigType(record);
    if (type != ServerConfigType::ApiV2Premium && type != ServerConfigType::ApiV2ExternalPremium)
        return {};

    const QJsonObject api = record.value(QLatin1String("api_config")).toObject();
    const QJsonObject auth = record.value(QLatin1String("auth_data")).toObject();
    // A missing version gives 0, and a fraction is cut off.
    const int version = int(record.value(QLatin1String("config_version")).toDouble(0));
    // QJsonObject would sort the members by key; joining them by hand keeps the order of this
    // list.
    const QString json = objectText({
        member("name", text(record, "name")),
        member("description", text(record, "description")),
        member("config_version", QString::number(version)),
        member("api_config", objectText({member("service_type", text(api, "service_type")),
                                         member("service_protocol", text(api, "service_protocol")),
                                         member("user_country_code", text(api, "user_country_code"))})),
        member("auth_data", objectText({member("api_key", text(auth, "api_key"))})),
    });

    return encodeVpnKey(json.toUtf8(), VpnKeyForm::Gateway);
}

} // namespace corvel
