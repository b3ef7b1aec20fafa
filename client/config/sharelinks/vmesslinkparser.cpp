#include "client/config/sharelinks/vmesslinkparser.h"

#include <QDebug>
#include <QObject>

#include <cmath>

#include "client/config/sharelinks/linkhost.h"
#include "client/config/sharelinks/vmessconfig_p.h"
#include "common/utils/utils.h"

namespace corvel {

namespace {

QString textOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Converting a double outside the range of qint64 is undefined.
        constexpr double kInt64Limit = 9223372036854775808.0; // 2^63
        if (number >= kInt64Limit || number < -kInt64Limit || std::floor(number) != number)
            return QString::number(number);
        return QString::number(qint64(number));
    }
    return value.toString();
}

int integerOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toInt();
    return value.toString().toInt();
}

bool isBlank(const QJsonObject &object, const QString &key)
{
    return textOf(object.value(key)).trimmed().isEmpty();
}

// A value outside a list of two or more words gives the list's first word.
QString readWord(const QJsonObject &object, const QString &key, const QStringList &candidates)
{
    const QString value = textOf(object.value(key));
    if (!isBlank(object, key) && (candidates.size() < 2 || candidates.contains(value)))
        return value;
    return candidates.first();
}

// Older objects without "v" carried a WebSocket or HTTP/2 path in "host",
// as "path;host".
void upgradeVersionOne(QJsonObject &object)
{
    qDebug() << "Detected deprecated vmess v1. Trying to upgrade...";
    const QString network = object.value(QStringLiteral("net")).toString();
    if (network != QLatin1String("ws") && network != QLatin1String("h2"))
        return;
    QString host = object.value(QStringLiteral("host")).toString();
    host.remove(QLatin1Char(' '));
    const QStringList parts = host.split(QLatin1Char(';'));
    QString path = QStringLiteral("/");
    QString newHost;
    if (parts.size() == 1) {
        path = parts.at(0);
    } else if (parts.size() == 2) {
        path = parts.at(0);
        newHost = parts.at(1);
    }
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("host"), newHost);
}

void applyTransport(StreamSettingsObject &stream, const QString &network, const QString &host,
                    const QString &path, const QString &headerType)
{
    if (network == QLatin1String("tcp")) {
        stream.tcpSettings.header.type = headerType;
    } else if (network == QLatin1String("http") || network == QLatin1String("h2")) {
        for (const QString &part : host.split(QLatin1Char(','))) {
            if (!part.isEmpty())
                stream.httpSettings.host << part.trimmed();
        }
        stream.httpSettings.path = path;
    } else if (network == QLatin1String("ws")) {
        if (!host.isEmpty())
            stream.wsSettings.headers.insert(QStringLiteral("Host"), host);
        stream.wsSettings.path = path;
    } else if (network == QLatin1String("kcp")) {
        stream.kcpSettings.header = headerType;
    } else if (network == QLatin1String("quic")) {
        stream.quicSettings.security = host;
        stream.quicSettings.key = path;
        stream.quicSettings.header = headerType;
    } else if (network == QLatin1String("grpc")) {
        stream.grpcSettings.serviceName = path;
    }
}

} // namespace

QJsonObject parseVmessLink(const QString &link, QString &nameHint, QString &errorMessage)
{
    const QString trimmed = link.trimmed();
    errorMessage.clear();
    if (!trimmed.toLower().startsWith(QLatin1String("vmess://"))) {
        errorMessage = QObject::tr("VMess string should start with 'vmess://'");
        return {};
    }
    const QString encoded = trimmed.mid(8);
    if (encoded.isEmpty()) {
        errorMessage = QObject::tr("VMess string should be a valid base64 string");
        return {};
    }
    const QString json = Utils::fromBase64Url(encoded);
    const QString syntaxError = Utils::verifyJsonString(json);
    if (!syntaxError.isEmpty()) {
        errorMessage = syntaxError;
        return {};
    }
    QJsonObject object = Utils::jsonFromString(json);
    if (object.isEmpty()) {
        errorMessage = QObject::tr("JSON should not be empty");
        return {};
    }
    if (!object.contains(QStringLiteral("v")))
        upgradeVersionOne(object);

    const QString defaultRemark = textOf(object.value(QStringLiteral("add"))) + QLatin1Char(':')
                                  + textOf(object.value(QStringLiteral("port")));
    const QString remark = readWord(object, QStringLiteral("ps"), {defaultRemark});
    // Without an address, an id or a port the server cannot be reached.
    if (isBlank(object, QStringLiteral("add"))) {
        errorMessage = QObject::tr("add does not exist.");
        return {};
    }
    if (isBlank(object, QStringLiteral("id"))) {
        errorMessage = QObject::tr("id does not exist.");
        return {};
    }
    if (!isAcceptedServerAddress(textOf(object.value(QStringLiteral("add"))), errorMessage))
        return {};
    const int port = integerOf(object.value(QStringLiteral("port")));
    if (port < 1 || port > 65535) {
        errorMessage = QObject::tr("port does not exist or is not a valid port.");
        return {};
    }
    const QString security = readWord(object, QStringLiteral("scy"),
                                      {QStringLiteral("aes-128-gcm"), QStringLiteral("chacha20-poly1305"),
                                       QStringLiteral("auto"), QStringLiteral("none"), QStringLiteral("zero")});
    QString headerType = readWord(object, QStringLiteral("type"),
                                  {QStringLiteral("none"), QStringLiteral("http"), QStringLiteral("srtp"),
                                   QStringLiteral("utp"), QStringLiteral("wechat-video")});
    const QString network = readWord(object, QStringLiteral("net"),
                                     {QStringLiteral("tcp"), QStringLiteral("http"), QStringLiteral("h2"),
                                      QStringLiteral("ws"), QStringLiteral("kcp"), QStringLiteral("quic"),
                                      QStringLiteral("grpc")});
    const QString tls = readWord(object, QStringLiteral("tls"), {QStringLiteral("none"), QStringLiteral("tls")});

    const bool quic = network == QLatin1String("quic");
    const QString path = object.contains(QStringLiteral("path")) ? textOf(object.value(QStringLiteral("path")))
                                                                  : (quic ? QString() : QStringLiteral("/"));
    const QString host = object.contains(QStringLiteral("host")) ? textOf(object.value(QStringLiteral("host")))
                                                                  : (quic ? QStringLiteral("none") : QString());
    // Packet disguises exist only for the UDP transports.
    if (!quic && network != QLatin1String("kcp")
        && QStringList{QStringLiteral("srtp"), QStringLiteral("utp"), QStringLiteral("wechat-video")}.contains(
            headerType))
        headerType = QStringLiteral("none");

    VMessUserObject user;
    user.id = textOf(object.value(QStringLiteral("id")));
    user.alterId = integerOf(object.value(QStringLiteral("aid")));
    user.security = security;
    VMessServerObject server;
    server.address = textOf(object.value(QStringLiteral("add")));
    server.port = port;
    server.users = {user};

    StreamSettingsObject stream;
    applyTransport(stream, network, host, path, headerType);
    stream.security = tls;
    if (tls == QLatin1String("tls")) {
        stream.tlsSettings.serverName = host;
        stream.tlsSettings.allowInsecure = false;
    }
    stream.network = network == QLatin1String("h2") ? QStringLiteral("http") : network;

    nameHint = nameHint.trimmed().isEmpty() ? remark : nameHint + QLatin1Char('_') + remark;
    return buildVmessClientConfig(server, stream);
}

} // namespace corvel
