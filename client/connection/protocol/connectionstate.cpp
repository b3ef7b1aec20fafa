/*
 * Makes the tunnel state enum known to Qt's meta-type system and to QML, which can read its values
 * but not create it.
 */
#include "client/connection/protocol/connectionstate.h"

#include <QQmlEngine>

namespace corvel {

void registerConnectionStateTypes()
{
    qRegisterMetaType<Vpn::ConnectionState>("Vpn::ConnectionState");
    qmlRegisterUncreatableMetaObject(Vpn::staticMetaObject, "ConnectionState", 1, 0, "ConnectionState",
                                     QStringLiteral("Error: only enums"));
}

} // namespace corvel
