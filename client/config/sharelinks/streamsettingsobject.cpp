/*
 * Writes a stream settings object as JSON by comparing each member with a default-constructed one.
 * Nested objects supply their own JSON, and gRPC settings get theirs from a local helper.
 */
#include "client/config/sharelinks/streamsettingsobject.h"

#include "client/config/sharelinks/jsonwriter_p.h"

namespace corvel {

namespace {

// Applies the omission rule by hand: an empty serviceName and a false multiMode are left out.
QJsonObject grpcToJson(const GrpcObject &grpc)
{
    QJsonObject object;
    if (!grpc.serviceName.isEmpty())
        object.insert(QStringLiteral("serviceName"), grpc.serviceName);
    if (grpc.multiMode)
        object.insert(QStringLiteral("multiMode"), true);
    return object;
}

} // namespace

QJsonObject StreamSettingsObject::toJson() const
{
    const StreamSettingsObject d;
    // Arguments are evaluated for unchanged members too, so every nested toJson() runs on each
    // call and must stay free of side effects. A new member needs its own add() here, or it is
    // never written.
    return ChangedMembersWriter()
        .add("network", network, d.network)
        .add("security", security, d.security)
        .add("sockopt", sockopt, d.sockopt, sockopt.toJson())
        .add("tcpSettings", tcpSettings, d.tcpSettings,
             QJsonObject{{QStringLiteral("header"), tcpSettings.header.toJson()}})
        .add("tlsSettings", tlsSettings, d.tlsSettings, tlsSettings.toJson())
        .add("xtlsSettings", xtlsSettings, d.xtlsSettings, xtlsSettings.toJson())
        .add("kcpSettings", kcpSettings, d.kcpSettings, kcpSettings.toJson())
        .add("wsSettings", wsSettings, d.wsSettings, wsSettings.toJson())
        .add("httpSettings", httpSettings, d.httpSettings, httpSettings.toJson())
        .add("dsSettings", dsSettings, d.dsSettings, QJsonObject{{QStringLiteral("path"), dsSettings.path}})
        .add("quicSettings", quicSettings, d.quicSettings, quicSettings.toJson())
        .add("grpcSettings", grpcSettings, d.grpcSettings, grpcToJson(grpcSettings))
        .object();
}

} // namespace corvel
