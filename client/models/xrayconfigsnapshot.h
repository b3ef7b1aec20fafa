#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "common/model/xrayprotocolconfig.h"

namespace corvel {

// One named copy of Xray server settings, as the snapshot list keeps it.
struct XrayConfigSnapshot
{
    QString id;          // a UUID without braces
    QString displayName;
    QDateTime createdAt; // local time
    XrayServerConfig serverConfig;

    // Never fails: missing or mistyped keys leave the field empty (the
    // settings at their defaults).
    static XrayConfigSnapshot fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    // "XHTTP TLS", "RAW (TCP) Reality", "mKCP None" ...
    static QString labelOf(const XrayServerConfig &serverConfig);
};

} // namespace corvel
