/*
 * Reads and writes one container entry, whose protocol object sits under a key that depends on the
 * container. The container is therefore read first, and its default protocol picks both the key
 * and the way the object is parsed.
 */
#include "common/model/containerconfig.h"

#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"

namespace corvel {

ContainerConfig ContainerConfig::fromJson(const QJsonObject &object)
{
    ContainerConfig config;
    config.container = ContainerProps::containerFromString(object.value(QLatin1String("container")).toString());
    const Proto proto = config.protocol();
    const QString key = ProtocolProps::protoToString(proto);
    config.protocolConfig = ProtocolConfig::fromJson(object.value(key).toObject(), proto);
    return config;
}

QJsonObject ContainerConfig::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("container"), ContainerProps::containerToString(container));
    object.insert(ProtocolProps::protoToString(protocol()), protocolConfig.toJson());
    return object;
}

Proto ContainerConfig::protocol() const
{
    // Looked up on each call, so it follows a changed container at once.
    return ContainerProps::defaultProtocol(container);
}

} // namespace corvel
