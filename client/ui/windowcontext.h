#pragma once

#include <QStringList>

#include "client/ui/clientbuild.h"

class QQmlContext;

namespace corvel {

class ContainerProps;
class ProtocolProps;

// The types the window's QML imports: the value types that travel in queued
// signals, the container and protocol singletons, the enumerations as
// uncreatable types ("Error: only enums"), the sort and filter types of
// the lists and the container lists' filter sets. The caller keeps both
// objects alive as long as any engine.
void registerWindowTypes(ContainerProps *containerProps, ProtocolProps *protocolProps);

// The root properties the application object gives the window before the
// controllers: "Debug" (the logger), "KyPrivateOpenVpnUdpTest" (only a build
// with acceptance hooks started with that option), "IsMacOsNeBuild" and
// "IsPlayBuild" (never on this product).
void setWindowRootProperties(QQmlContext *context, const QStringList &arguments, const ClientBuild &build);

} // namespace corvel
