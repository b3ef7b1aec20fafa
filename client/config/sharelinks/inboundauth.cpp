/*
 * Gives the local SOCKS inbound of an Xray configuration a free port and password login, and
 * returns what a client needs to connect to it. Existing credentials are kept when complete,
 * otherwise random ones are made. The configuration is written back only in the last step.
 */
#include "client/config/sharelinks/inboundauth.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTcpServer>

#include <stdexcept>

#include "common/core/startupconstants.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"

namespace corvel {

namespace {

int pickFreeLoopbackPort()
{
    // Port 0 lets the system choose a free port. The socket is closed again because the inbound
    // has to bind that port itself.
    QTcpServer server;
    if (!server.listen(QHostAddress(xray_defaults::localAddress), 0)) {
        throw std::runtime_error("Failed to bind a local TCP port on 127.0.0.1 for SOCKS inbound "
                                 "(QTcpServer::listen failed; possible permission or OS network error).");
    }
    const int port = server.serverPort();
    server.close();
    return port;
}

} // namespace

QString randomHexString(int byteCount)
{
    if (byteCount <= 0)
        return {};
    // Random data comes in 4-byte words, so the count is rounded up and the surplus dropped: 5
    // bytes take two words and leave out three bytes.
    QList<quint32> words((byteCount + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.constData()), byteCount);
    return QString::fromLatin1(bytes.toHex());
}

InboundAuth EnsureInboundAuth(QJsonObject &config)
{
    QJsonArray inbounds = config.value(QStringLiteral("inbounds")).toArray();
    const int index = findSocksInbound(inbounds);
    // Without a SOCKS inbound the configuration stays as it is, and the empty credentials come
    // with the default port.
    if (index < 0)
        return {QString(), QString(), defaultLocalInboundPort};

    QJsonObject inbound = inbounds.at(index).toObject();
    const int port = pickFreeLoopbackPort();
    inbound.insert(QStringLiteral("port"), port);

    QJsonObject settings = inbound.value(QStringLiteral("settings")).toObject();
    const QJsonArray accounts = settings.value(QStringLiteral("accounts")).toArray();
    QString user;
    QString password;
    if (!accounts.isEmpty()) {
        const QJsonObject first = accounts.first().toObject();
        user = first.value(QStringLiteral("user")).toString();
        password = first.value(QStringLiteral("pass")).toString();
    }
    // A half-filled account counts as none: both values are made anew and the whole account list
    // is replaced by this one.
    if (user.isEmpty() || password.isEmpty()) {
        user = randomHexString(8);
        password = randomHexString(16);
        settings.insert(QStringLiteral("accounts"),
                        QJsonArray{QJsonObject{{QStringLiteral("user"), user}, {QStringLiteral("pass"), password}}});
    }
    // Set for kept accounts too, since Xray checks accounts only in this mode.
    settings.insert(QStringLiteral("auth"), QStringLiteral("password"));

    inbound.insert(QStringLiteral("settings"), settings);
    inbounds.replace(index, inbound);
    config.insert(QStringLiteral("inbounds"), inbounds);
    return {user, password, port};
}

} // namespace corvel
