#include "client/config/sharelinks/vlesslinkparser.h"

#include <QObject>
#include <QUrl>

#include "client/config/sharelinks/jsonpath.h"
#include "client/config/sharelinks/linkhost.h"
#include "client/config/sharelinks/linkquery.h"
#include "client/config/sharelinks/linktext_p.h"
#include "client/config/sharelinks/linkstreamsettings.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"

namespace corvel {

QJsonObject parseVlessLink(const QString &link, QString &alias, QString &errorMessage)
{
    if (!link.startsWith(QLatin1String("vless://"))) {
        errorMessage = QObject::tr("VLESS link should start with vless://");
        return {};
    }
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid()) {
        errorMessage = QObject::tr("link parse failed: %1").arg(url.errorString());
        return {};
    }
    const QString host = linktext::withoutBrackets(url.host(QUrl::FullyDecoded));
    if (host.isEmpty()) {
        errorMessage = QObject::tr("empty host");
        return {};
    }
    if (!isAcceptedLinkHost(url, link, errorMessage))
        return {};
    const int port = url.port();
    if (port < 0) {
        errorMessage = QObject::tr("missing port");
        return {};
    }
    // Fully decoded, so that a name holding "#" or "%" comes back as written.
    const QString fragment = url.fragment(QUrl::FullyDecoded);
    if (!fragment.isEmpty())
        alias = fragment;
    const QString id = url.userInfo(QUrl::PrettyDecoded);
    if (id.isEmpty()) {
        errorMessage = QObject::tr("missing uuid");
        return {};
    }

    QJsonObject outbound{{QStringLiteral("protocol"), QStringLiteral("vless")}};
    setJsonValueAtPath(outbound, jsonPath(QStringLiteral("settings.vnext[0].address")), host);
    setJsonValueAtPath(outbound, jsonPath(QStringLiteral("settings.vnext[0].port")), port);
    setJsonValueAtPath(outbound, jsonPath(QStringLiteral("settings.vnext[0].users[0].id")), id);

    const LinkQuery query(url);
    setJsonValueAtPath(outbound, jsonPath(QStringLiteral("settings.vnext[0].users[0].encryption")),
                       query.pretty(QStringLiteral("encryption"), QStringLiteral("none")));
    // A server whose user has a flow refuses clients without it, whatever
    // kind of TLS carries the connection.
    if (securityCarriesFlow(linkSecurity(query))) {
        setJsonValueAtPath(outbound, jsonPath(QStringLiteral("settings.vnext[0].users[0].flow")),
                           query.pretty(QStringLiteral("flow")));
    }
    outbound.insert(QStringLiteral("streamSettings"), streamSettingsFromLink(query));
    return buildClientConfig(outbound);
}

} // namespace corvel
