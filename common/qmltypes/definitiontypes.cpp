/*
 * Makes the container and protocol kinds known to Qt's meta-object system and to QML, so it has to
 * run before any QML that imports these modules is loaded.
 */
#include "common/qmltypes/definitiontypes.h"

#include <QQmlEngine>

#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"

namespace corvel {

void registerDefinitionTypes(ContainerProps *containerProps, ProtocolProps *protocolProps)
{
    qRegisterMetaType<DockerContainer>("DockerContainer");
    qRegisterMetaType<TransportProto>("TransportProto");
    qRegisterMetaType<Proto>("Proto");
    qRegisterMetaType<ServiceType>("ServiceType");

    const QString onlyEnums = QStringLiteral("Error: only enums");
    // The three names share one meta object, so each offers QML the same enumerations.
    for (const char *name : { "ProtocolEnum", "TransportProto", "ServiceType" })
        qmlRegisterUncreatableMetaObject(ProtocolEnumNS::staticMetaObject, "ProtocolEnum", 1, 0, name, onlyEnums);

    qmlRegisterSingletonInstance("ContainerProps", 1, 0, "ContainerProps", containerProps);
    qmlRegisterSingletonInstance("ProtocolProps", 1, 0, "ProtocolProps", protocolProps);
}

} // namespace corvel
