#pragma once

namespace corvel {

class ContainerProps;
class ProtocolProps;

// Registers the container and protocol kinds: as meta types under their short
// names (they travel in queued signals), the protocol enumerations for QML as
// the uncreatable "ProtocolEnum", "TransportProto" and "ServiceType" of the
// module "ProtocolEnum" 1.0, and the two property objects as the QML
// singletons "ContainerProps" and "ProtocolProps". The caller keeps ownership
// of both objects and keeps them alive as long as any QML engine.
void registerDefinitionTypes(ContainerProps *containerProps, ProtocolProps *protocolProps);

} // namespace corvel
