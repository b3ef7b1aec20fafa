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

#include <algorithm>

namespace corvel {

namespace {

bool isLineBreak(QChar character)
{
    return character == u'\n' || character == u'\r' || character == u'\v' || character == u'\f'
        || character == QChar(0x85) || character == QChar::LineSeparator || character == QChar::ParagraphSeparator;
}

bool startsWithLinkScheme(QStringView text)
{
    static const QLatin1String schemes[] = {QLatin1String("vless://"), QLatin1String("vmess://"),
                                            QLatin1String("trojan://"), QLatin1String("ss://"),
                                            QLatin1String("ssd://"), QLatin1String("vpn://")};
    return std::any_of(std::begin(schemes), std::end(schemes),
                       [text](QLatin1String scheme) { return text.startsWith(scheme); });
}

// One link, on one line. A paste of several links (one a line, as
// subscription texts list them, or side by side) would otherwise read as
// one link whose name holds the others, their user ids included; an import
// stores one server, so such a paste is refused.
bool holdsOneLink(QStringView data)
{
    if (std::any_of(data.cbegin(), data.cend(), isLineBreak))
        return false;
    bool first = true;
    qsizetype word = -1;
    for (qsizetype i = 0; i <= data.size(); ++i) {
        const bool blank = i == data.size() || data.at(i).isSpace();
        if (!blank && word < 0) {
            word = i;
        } else if (blank && word >= 0) {
            if (!first && startsWithLinkScheme(data.sliced(word, i - word)))
                return false;
            first = false;
            word = -1;
        }
    }
    return true;
}

// A link's name as a server's one-line name: a decoded "%0A" or another
// control character becomes a space.
QString serverNameOf(const QString &alias)
{
    QString name;
    name.reserve(alias.size());
    for (const QChar character : alias) {
        const bool breaks = isLineBreak(character) || character.category() == QChar::Other_Control;
        if (!breaks)
            name.append(character);
        else if (!name.isEmpty() && !name.endsWith(u' '))
            name.append(u' ');
    }
    return name.trimmed();
}

} // namespace

QJsonObject extractShareLink(const QString &data, const std::function<QString()> &nextServerName,
                             ConfigFormat *format)
{
    if (startsWithLinkScheme(data) && !holdsOneLink(data))
        return {};

    // One alias for every attempt, so a failed URI-form vmess link hands its
    // alias to the base64-form attempt.
    QString alias;
    QString message;

    const auto attempt = [&](const QJsonObject &document, ConfigFormat kind, const QString &description) {
        const QJsonObject record =
            processXrayConfig(Utils::jsonToString(document), kind, serverNameOf(description), nextServerName);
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
