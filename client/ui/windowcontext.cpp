#include "client/ui/windowcontext.h"

#include <QQmlContext>
#include <QQmlEngine>

#include "client/account/origins/backendorigins.h"
#include "client/connection/protocol/connectionstate.h"
#include "client/models/publichostinputvalidator.h"
#include "client/ui/clientcommandline.h"
#include "client/ui/pageloader.h"
#include "client/ui/sortfilter/sortfiltertypes.h"
#include "client/update/controllers/updatestate.h"
#include "common/logging/logger.h"
#include "common/model/servercredentials.h"
#include "common/qmltypes/definitiontypes.h"

namespace corvel {

void registerWindowTypes(ContainerProps *containerProps, ProtocolProps *protocolProps)
{
    qRegisterMetaType<ServerCredentials>("ServerCredentials");
    registerDefinitionTypes(containerProps, protocolProps);
    registerConnectionStateTypes();
    UpdateState::registerQmlType("UpdateState");
    registerSortFilterTypes();
    PageLoader::registerQmlType();
    registerBackendOriginsType();
    // The public host field of both messenger proxies' settings pages.
    for (const char *module : { "MtProxyConfig", "TelemtConfig" })
        qmlRegisterType<PublicHostInputValidator>(module, 1, 0, "PublicHostInputValidator");
}

void setWindowRootProperties(QQmlContext *context, const QStringList &arguments, const ClientBuild &build)
{
    const bool openVpnUdpTest =
        build.acceptanceHooks && arguments.contains(QLatin1String("--") + ClientCommandLine::kOpenVpnUdpTestOption);
    context->setContextProperty(QStringLiteral("Debug"), &Logger::instance());
    context->setContextProperty(QStringLiteral("KyPrivateOpenVpnUdpTest"), openVpnUdpTest);
    context->setContextProperty(QStringLiteral("IsMacOsNeBuild"), false);
    context->setContextProperty(QStringLiteral("IsPlayBuild"), false);
}

} // namespace corvel
