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

#include <QDebug>
#include <QUrl>

#include <algorithm>

namespace corvel {

namespace {

bool isLineBreak(QChar character)
{
    return character == u'\n' || character == u'\r' || character == u'\v' || character == u'\f'
        || character == QChar(0x85) || character == QChar::LineSeparator || character == QChar::ParagraphSeparator;
}

const QLatin1String kLinkSchemes[] = {QLatin1String("vless://"), QLatin1String("vmess://"),
                                     QLatin1String("trojan://"), QLatin1String("ss://"),
                                     QLatin1String("ssd://"), QLatin1String("vpn://")};

// A scheme is read in any letter case, as URLs are ("VLESS://").
qsizetype linkSchemeLength(QStringView text)
{
    for (QLatin1String scheme : kLinkSchemes) {
        if (text.startsWith(scheme, Qt::CaseInsensitive))
            return scheme.size();
    }
    return 0;
}

bool startsWithLinkScheme(QStringView text)
{
    return linkSchemeLength(text) > 0;
}

// Characters that editors put in unseen: a link pasted with them around it
// is the same link.
bool isInvisible(QChar character)
{
    return character == QChar(0x200B) || character == QChar(0x200C) || character == QChar(0x200D)
        || character == QChar(0x2060) || character == QChar(0xFEFF);
}

// Where a paste may put one link after the other: white space, line
// breaks, the list separators of chats and tables, and unseen characters.
bool isLinkSeparator(QChar character)
{
    return character.isSpace() || isLineBreak(character) || isInvisible(character) || character == u','
        || character == u';' || character == u'|';
}

QStringView withoutInvisibleEnds(QStringView text)
{
    while (!text.isEmpty() && (isInvisible(text.front()) || text.front().isSpace()))
        text = text.sliced(1);
    while (!text.isEmpty() && (isInvisible(text.back()) || text.back().isSpace()))
        text.chop(1);
    return text;
}

// One link, on one line. A paste of several links (one a line, as
// subscription texts list them, or side by side, apart by any separator)
// would otherwise read as one link whose name holds the others, their user
// ids included; an import stores one server, so such a paste is refused.
bool holdsOneLink(QStringView data)
{
    if (std::any_of(data.cbegin(), data.cend(), isLineBreak))
        return false;
    for (qsizetype i = 1; i < data.size(); ++i) {
        if (isLinkSeparator(data.at(i - 1)) && !isLinkSeparator(data.at(i)) && startsWithLinkScheme(data.sliced(i)))
            return false;
    }
    return true;
}

} // namespace

bool isPasteOfSeveralLinks(const QString &data)
{
    const QStringView link = withoutInvisibleEnds(data);
    return startsWithLinkScheme(link) && !holdsOneLink(link);
}

QString linkAsTyped(const QString &data)
{
    const QStringView trimmed = withoutInvisibleEnds(data);
    const qsizetype schemeLength = linkSchemeLength(trimmed);
    if (schemeLength == 0)
        return data;
    return trimmed.first(schemeLength).toString().toLower() + trimmed.sliced(schemeLength).toString();
}

namespace {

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

// A second link joined to the first by something no paste check sees as a
// separator ("&", "%2C", a full-width comma, U+180E or nothing) lands in the
// first one's name, its user id included (or, for a Shadowsocks link, whose
// name starts at its last "#", in the part no reader looks at).
bool holdsALink(const QString &text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC);
    folded.removeIf([](QChar character) {
        return isInvisible(character) || character.category() == QChar::Other_Format;
    });
    for (QLatin1String scheme : kLinkSchemes) {
        if (folded.contains(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QJsonObject extractShareLink(const QString &input, const std::function<QString()> &nextServerName,
                             ConfigFormat *format)
{
    if (isPasteOfSeveralLinks(input))
        return {};
    const QString data = linkAsTyped(input);
    const qsizetype schemeLength = linkSchemeLength(data);
    if (schemeLength > 0 && holdsALink(QUrl::fromPercentEncoding(data.sliced(schemeLength).toUtf8()))) {
        qWarning() << "A share link holds another link: nothing is imported";
        return {};
    }

    // One alias for every attempt, so a failed URI-form vmess link hands its
    // alias to the base64-form attempt.
    QString alias;
    QString message;

    const auto attempt = [&](const QJsonObject &document, ConfigFormat kind, const QString &description) {
        if (holdsALink(description)) {
            qWarning() << "A share link's name holds another link: nothing is imported";
            return QJsonObject();
        }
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
