/*
 * Parses a Shadowsocks link in either of its two forms into a client configuration. parseSsLink
 * cuts off the fragment, picks readUrlForm or readOlderForm by whether an "@" remains, and passes
 * the result through isUsable before building anything. The readers may leave an invalid port in
 * the server, relying on isUsable to refuse it.
 */
#include "client/config/sharelinks/sslinkparser.h"

#include <QObject>
#include <QUrl>

#include <optional>

#include "client/config/sharelinks/linkhost.h"
#include "client/config/sharelinks/linktext_p.h"
#include "client/config/sharelinks/shadowsocksserver.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"
#include "common/utils/utils.h"

namespace corvel {

namespace {

QString missingMethodColonMessage()
{
    return QObject::tr("Can't find the colon separator between method and password");
}

// "method:password@host:port", the password possibly holding ":" and "@".
std::optional<ShadowsocksServer> readOlderForm(const QString &encoded, QString &errorMessage)
{
    QString text = Utils::fromBase64Url(encoded);
    ShadowsocksServer server;

    // The method ends at the first colon and the password at the last "@", so both characters may
    // occur in the password: "m:p:q@r@h:8388" gives method m, password "p:q@r", host h and port
    // 8388.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        errorMessage = missingMethodColonMessage();
        return std::nullopt;
    }
    server.method = text.left(colon);
    text.remove(0, colon + 1);

    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0) {
        errorMessage = QObject::tr("Can't find the at separator between password and hostname");
        return std::nullopt;
    }
    server.password = text.left(at);
    text.remove(0, at + 1);

    // The last colon is taken because an IPv6 address holds colons of its own.
    const qsizetype portColon = text.lastIndexOf(QLatin1Char(':'));
    if (portColon < 0) {
        errorMessage = QObject::tr("Can't find the colon separator between hostname and port");
        return std::nullopt;
    }
    server.address = linktext::withoutBrackets(text.left(portColon));
    // Text that is no number becomes 0, which isUsable refuses.
    server.port = text.mid(portColon + 1).toInt();
    return server;
}

// userinfo@host:port, the user information either base64 of
// "method:password" or, as newer ciphers write it, percent-encoded
// "method:password" itself.
std::optional<ShadowsocksServer> readUrlForm(const QString &rest, QString &errorMessage)
{
    const QString link = QStringLiteral("ss://") + rest;
    const QUrl url(link, QUrl::TolerantMode);
    if (!isAcceptedLinkHost(url, link, errorMessage))
        return std::nullopt;
    ShadowsocksServer server;
    server.address = url.host(QUrl::FullyDecoded);
    // A link without a port gives -1 here, which isUsable refuses.
    server.port = url.port();

    // The base64 alphabet has no colon, so a literal one means method and password are written
    // out.
    if (url.userInfo(QUrl::FullyEncoded).contains(QLatin1Char(':'))) {
        server.method = url.userName(QUrl::FullyDecoded);
        server.password = url.password(QUrl::FullyDecoded);
        return server;
    }
    // Percent-decoding comes first, because base64 padding may arrive as %3D.
    const QString userInfo = Utils::fromBase64Url(url.userName(QUrl::FullyDecoded));
    const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        errorMessage = missingMethodColonMessage();
        return std::nullopt;
    }
    server.method = userInfo.left(colon);
    server.password = userInfo.mid(colon + 1);
    return server;
}

// A server Xray could never reach is refused here rather than stored.
bool isUsable(const ShadowsocksServer &server, QString &errorMessage)
{
    if (server.address.isEmpty()) {
        errorMessage = QObject::tr("SS URI has no server address");
        return false;
    }
    if (server.port < 1 || server.port > 65535) {
        errorMessage = QObject::tr("SS URI has no valid port (1-65535)");
        return false;
    }
    return isAcceptedServerAddress(server.address, errorMessage);
}

} // namespace

QJsonObject parseSsLink(const QString &uri, QString &alias, QString &errorMessage)
{
    if (uri.size() < 5) {
        errorMessage = QObject::tr("SS URI is too short");
        return {};
    }
    QString rest = uri.mid(5);
    QString aliasSource;
    // The fragment goes before the form is chosen, or an "@" in the server's name would send an
    // older link to readUrlForm.
    const qsizetype hash = rest.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0) {
        aliasSource = rest.mid(hash + 1);
        rest.truncate(hash);
    }

    const std::optional<ShadowsocksServer> server = rest.contains(QLatin1Char('@'))
                                                        ? readUrlForm(rest, errorMessage)
                                                        : readOlderForm(rest, errorMessage);
    if (!server || !isUsable(*server, errorMessage))
        return {};

    const QString name = QUrl::fromPercentEncoding(aliasSource.toUtf8());
    // Reached after every check, so a failed parse leaves alias alone. Given "home" and the
    // fragment "my%20node", alias becomes "home_my node".
    alias = alias.isEmpty() ? name : alias + QLatin1Char('_') + name;

    return buildShadowsocksClientConfig(*server);
}

} // namespace corvel
