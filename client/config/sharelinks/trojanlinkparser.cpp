#include "client/config/sharelinks/trojanlinkparser.h"

#include <QDebug>
#include <QObject>
#include <QUrl>

#include "client/config/sharelinks/linkhost.h"
#include "client/config/sharelinks/linkquery.h"
#include "client/config/sharelinks/linkstreamsettings.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"

namespace corvel {

QJsonObject parseTrojanLink(const QString &link, QString &alias, QString &errorMessage)
{
    if (!link.startsWith(QLatin1String("trojan://"))) {
        errorMessage = QStringLiteral("Invalid Trojan URI");
        return {};
    }
    const QString text = link.trimmed();
    const QUrl url(text, QUrl::TolerantMode);

    TrojanServer server;
    server.address = url.host(QUrl::FullyDecoded);
    if (server.address.isEmpty()) {
        errorMessage = QObject::tr("Invalid Trojan URI: missing host");
        return {};
    }
    if (!isAcceptedLinkHost(url, text, errorMessage))
        return {};
    const int port = url.port();
    if (port < 1 || port > 65535) {
        errorMessage = QObject::tr("Invalid Trojan URI: missing or invalid port");
        return {};
    }
    server.port = quint16(port);
    server.password = QUrl::fromPercentEncoding(url.userInfo(QUrl::PrettyDecoded).toUtf8());
    if (server.password.isEmpty()) {
        errorMessage = QObject::tr("Invalid Trojan URI: missing password");
        return {};
    }
    alias = url.fragment(QUrl::FullyDecoded);

    const LinkQuery query(url);
    if (!query.has(QStringLiteral("sni")) && query.has(QStringLiteral("peer")))
        qWarning() << "use of 'peer' in trojan url is deprecated";

    QJsonObject outbound = buildOutboundEntry(QStringLiteral("PROXY"), QStringLiteral("trojan"),
                                              buildTrojanOutboundSettings({server}), QJsonObject(),
                                              QJsonObject(), QStringLiteral("0.0.0.0"));
    // Trojan is defined over TLS; writers leave "security" out for it.
    outbound.insert(QStringLiteral("streamSettings"), streamSettingsFromLink(query, QStringLiteral("tls")));
    return buildClientConfig(outbound);
}

} // namespace corvel
