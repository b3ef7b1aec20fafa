#pragma once

#include <QString>
#include <QtGlobal>

namespace corvel {

// One Trojan server as an outbound lists it.
struct TrojanServer
{
    QString address;
    quint16 port = 0;
    QString password;
};

} // namespace corvel
