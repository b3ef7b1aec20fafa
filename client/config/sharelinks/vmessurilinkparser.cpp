#include "client/config/sharelinks/vmessurilinkparser.h"

#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include "client/config/sharelinks/linkhost.h"
#include "common/core/startupconstants.h"
#include "client/config/sharelinks/vmessconfig_p.h"

namespace corvel {

namespace {

class UriQuery
{
public:
    explicit UriQuery(const QUrl &url) : m_query(url) {}

    QString value(const char *item, const QString &fallback = QString()) const
    {
        const QString key = QString::fromLatin1(item);
        return m_query.hasQueryItem(key) ? m_query.queryItemValue(key, QUrl::FullyDecoded) : fallback;
    }

private:
    QUrlQuery m_query;
};

void applyTransport(StreamSettingsObject &stream, const QString &network, const UriQuery &query)
{
    const QString none = QStringLiteral("none");
    if (network == QLatin1String("tcp")) {
        stream.tcpSettings.header.type = query.value("type", none);
    } else if (network == QLatin1String("http")) {
        stream.httpSettings.host << query.value("host");
        stream.httpSettings.path = query.value("path", QStringLiteral("/"));
    } else if (network == QLatin1String("ws")) {
        stream.wsSettings.headers.insert(QStringLiteral("Host"), query.value("host"));
        stream.wsSettings.path = query.value("path", QStringLiteral("/"));
    } else if (network == QLatin1String("kcp")) {
        stream.kcpSettings.seed = query.value("seed");
        stream.kcpSettings.header = query.value("type", none);
    } else if (network == QLatin1String("quic")) {
        stream.quicSettings.security = query.value("security", none);
        stream.quicSettings.key = query.value("key");
        stream.quicSettings.header = query.value("type", none);
    } else if (network == QLatin1String("grpc")) {
        stream.grpcSettings.serviceName = query.value("serviceName");
    }
}

// Turning certificate checks off takes an explicit yes: an empty, unknown
// or misspelt value leaves them on. Writers spell the words in any case.
bool isTrueWord(const QString &value)
{
    static const QStringList trueWords{QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("on"),
                                       QStringLiteral("1")};
    return trueWords.contains(value, Qt::CaseInsensitive);
}

} // namespace

QJsonObject parseVmessUriLink(const QString &link, QString &nameHint, QString &errorMessage)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid()) {
        errorMessage = QObject::tr("vmess:// url is invalid");
        return {};
    }

    bool tls = false;
    QString network;
    for (const QString &part : url.userName(QUrl::FullyDecoded).split(QLatin1Char('+'))) {
        if (part == QLatin1String("tls"))
            tls = true;
        else
            network = part;
    }
    if (!share_links::streamNetworks.contains(network)) {
        errorMessage = QObject::tr("Invalid streamSettings protocol: ") + network;
        return {};
    }

    // Password "id-alterId"; the id itself holds dashes.
    const QString password = url.password(QUrl::FullyDecoded);
    const qsizetype dash = password.lastIndexOf(QLatin1Char('-'));
    VMessUserObject user;
    user.id = dash < 0 ? password : password.left(dash);
    user.alterId = dash < 0 ? password.toInt() : password.mid(dash + 1).toInt();

    VMessServerObject server;
    server.address = url.host(QUrl::FullyDecoded);
    server.port = url.port();
    server.users = {user};
    if (server.address.isEmpty()) {
        errorMessage = QObject::tr("vmess:// url has no host");
        return {};
    }
    if (!isAcceptedLinkHost(url, link, errorMessage))
        return {};
    if (server.port < 1) {
        errorMessage = QObject::tr("vmess:// url has no port");
        return {};
    }
    if (user.id.isEmpty()) {
        errorMessage = QObject::tr("vmess:// url has no user id");
        return {};
    }

    const UriQuery query(url);
    StreamSettingsObject stream;
    stream.network = network;
    stream.security = tls ? QStringLiteral("tls") : QString();
    applyTransport(stream, network, query);
    if (tls) {
        stream.tlsSettings.allowInsecure = isTrueWord(query.value("allowInsecure"));
        stream.tlsSettings.serverName = query.value("tlsServerName");
    }

    const QString remark = url.fragment(QUrl::FullyDecoded).trimmed();
    nameHint = nameHint.isEmpty() ? remark : nameHint + QLatin1Char('_') + remark;
    return buildVmessClientConfig(server, stream);
}

} // namespace corvel
