#include "client/config/import/sharelinkimport.h"

#include "client/config/import/importattemptdiagnostics.h"
#include "client/config/import/xrayimport.h"
#include "client/config/sharelinks/ssdlinkparser.h"
#include "client/config/sharelinks/sslinkparser.h"
#include "client/config/sharelinks/trojanlinkparser.h"
#include "client/config/sharelinks/vlesslinkparser.h"
#include "client/config/sharelinks/vmesslinkparser.h"
#include "client/config/sharelinks/vmessurilinkparser.h"
#include "common/utils/utils.h"

namespace corvel {

QJsonObject extractShareLink(const QString &data, const std::function<QString()> &nextServerName,
                             ConfigFormat *format)
{
    // One alias for every attempt, so a failed URI-form vmess link hands its
    // alias to the base64-form attempt.
    QString alias;
    QString message;

    const auto attempt = [&](const QJsonObject &document, ConfigFormat kind, const QString &description) {
        const QJsonObject record = processXrayConfig(Utils::jsonToString(document), kind, description, nextServerName);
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
