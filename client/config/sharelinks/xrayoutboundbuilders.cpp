#include "client/config/sharelinks/xrayoutboundbuilders.h"

#include "common/core/startupconstants.h"

namespace corvel {

QJsonObject buildOutboundEntry(const QString &tag, const QString &protocol, const QJsonObject &settings,
                               const QJsonObject &streamSettings, const QJsonObject &mux,
                               const QString &sendThrough)
{
    return QJsonObject{
        {QStringLiteral("sendThrough"), sendThrough},
        {QStringLiteral("protocol"), protocol},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("streamSettings"), streamSettings},
        {QStringLiteral("mux"), mux},
    };
}

QJsonObject buildShadowsocksOutboundSettings(const QList<ShadowsocksServer> &servers)
{
    QJsonArray list;
    for (const ShadowsocksServer &server : servers) {
        list.append(QJsonObject{
            {QStringLiteral("address"), server.address},
            {QStringLiteral("port"), server.port},
            {QStringLiteral("method"), server.method},
            {QStringLiteral("password"), server.password},
        });
    }
    return QJsonObject{{QStringLiteral("servers"), list}};
}

QJsonObject buildTrojanOutboundSettings(const QList<TrojanServer> &servers)
{
    QJsonArray list;
    for (const TrojanServer &server : servers) {
        list.append(QJsonObject{
            {QStringLiteral("address"), server.address},
            {QStringLiteral("port"), int(server.port)},
            {QStringLiteral("password"), server.password},
        });
    }
    return QJsonObject{{QStringLiteral("servers"), list}};
}

QJsonObject buildDefaultInbound()
{
    return QJsonObject{
        {QStringLiteral("listen"), xray_defaults::localAddress},
        {QStringLiteral("port"), defaultLocalInboundPort},
        {QStringLiteral("protocol"), xray_defaults::inboundProtocol},
        {QStringLiteral("settings"), QJsonObject{{QStringLiteral("udp"), true}}},
    };
}

QJsonObject buildClientConfig(const QJsonObject &outbound)
{
    return QJsonObject{
        {QStringLiteral("outbounds"), QJsonArray{outbound}},
        {QStringLiteral("inbounds"), QJsonArray{buildDefaultInbound()}},
    };
}

QJsonObject buildShadowsocksClientConfig(const ShadowsocksServer &server)
{
    return buildClientConfig(buildOutboundEntry(QStringLiteral("PROXY"), QStringLiteral("shadowsocks"),
                                                buildShadowsocksOutboundSettings({server}), QJsonObject(),
                                                QJsonObject(), QStringLiteral("0.0.0.0")));
}

int findSocksInbound(const QJsonArray &inbounds)
{
    for (qsizetype i = 0; i < inbounds.size(); ++i) {
        const QJsonValue protocol = inbounds.at(i).toObject().value(QStringLiteral("protocol"));
        if (protocol.isString()
            && protocol.toString().compare(xray_defaults::inboundProtocol, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

} // namespace corvel
