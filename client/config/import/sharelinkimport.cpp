#include "client/config/import/sharelinkimport.h"

#include "client/config/import/importattemptdiagnostics.h"
#include "client/config/import/xrayimport.h"
#include "client/config/sharelinks/shadowsockslink.h"
#include "client/config/sharelinks/trojanlink.h"
#include "client/config/sharelinks/vlesslink.h"
#include "client/config/sharelinks/vmesslink.h"

#include <QJsonDocument>

namespace corvel {

namespace {

QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QJsonObject extractShareLink(const QString &data, const std::function<QString()> &nextServerName,
                             ConfigFormat *format)
{
    // One alias for every attempt, so a failed URI-form vmess link hands its
    // alias to the base64-form attempt.
    QString alias;
    QString message;

    const auto attempt = [&](const QJsonObject &document, ConfigFormat kind, const QString &description) {
        const QJsonObject record = processXrayConfig(compactText(document), kind, description, nextServerName);
        if (!record.isEmpty())
            *format = kind;
        return record;
    };

    QJsonObject record;
    if (data.startsWith(QLatin1String("vless://"))) {
        noteImportStage("vless_link");
        record = attempt(parseVlessLink(data, alias, message), ConfigFormat::Xray, alias);
        if (!record.isEmpty())
            return record;
    }
    if (data.startsWith(QLatin1String("vmess://")) && data.contains(QLatin1Char('@'))) {
        record = attempt(parseVmessUriLink(data, alias, message), ConfigFormat::Xray, alias);
        if (!record.isEmpty())
            return record;
    }
    if (data.startsWith(QLatin1String("vmess://"))) {
        record = attempt(parseVmessLink(data, alias, message), ConfigFormat::Xray, alias);
        if (!record.isEmpty())
            return record;
    }
    if (data.startsWith(QLatin1String("trojan://"))) {
        record = attempt(parseTrojanLink(data, alias, message), ConfigFormat::Xray, alias);
        if (!record.isEmpty())
            return record;
    }
    if (data.startsWith(QLatin1String("ss://")) && !data.contains(QLatin1String("plugin="))) {
        record = attempt(parseSsLink(data, alias, message), ConfigFormat::ShadowSocks, alias);
        if (!record.isEmpty())
            return record;
    }
    if (data.startsWith(QLatin1String("ssd://"))) {
        QString groupName;
        QStringList messages;
        const auto servers = parseSsdLink(data, groupName, messages);
        if (!servers.isEmpty())
            return attempt(servers.first().second, ConfigFormat::ShadowSocks, QString());
    }
    return {};
}

} // namespace corvel
