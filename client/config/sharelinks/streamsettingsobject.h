#pragma once

#include <QJsonObject>
#include <QString>

#include "client/config/sharelinks/tcpobjects.h"
#include "client/config/sharelinks/tlsobjects.h"
#include "client/config/sharelinks/transportobjects.h"

namespace corvel {

// The "streamSettings" of an Xray outbound. Its JSON holds only what
// differs from the defaults, so a default object writes {}.
struct StreamSettingsObject
{
    QString network = QStringLiteral("tcp");
    QString security = QStringLiteral("none");
    SockoptObject sockopt;
    TlsObject tlsSettings;
    XtlsObject xtlsSettings;
    TcpObject tcpSettings;
    KcpObject kcpSettings;
    WebSocketObject wsSettings;
    HttpObject httpSettings;
    DomainSocketObject dsSettings;
    QuicObject quicSettings;
    GrpcObject grpcSettings;

    bool operator==(const StreamSettingsObject &) const = default;
    QJsonObject toJson() const;
};

} // namespace corvel
