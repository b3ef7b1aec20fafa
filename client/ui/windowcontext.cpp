/*
 * Prepares what the window's QML needs from C++: one function registers types and singletons with
 * the QML type system, the other sets plain values on a context. Both have to run before the QML
 * that uses the names is loaded, since an import or a binding looks them up then. Values meant for
 * tests are read from the command line only when the build has acceptance hooks.
 */
#include "client/ui/windowcontext.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantList>

#include "client/account/origins/backendorigins.h"
#include "client/account/origins/backendtransport.h"
#include "client/base/pageloader.h"
#include "client/connection/protocol/connectionstate.h"
#include "client/models/installedappsmodel.h"
#include "client/models/publichostinputvalidator.h"
#include "client/models/textpiecesmodel.h"
#include "client/ui/clientcommandline.h"
#include "client/ui/qrcodereader.h"
#include "client/ui/sortfilter/sortfiltertypes.h"
#include "client/update/controllers/updatestate.h"
#include "common/logging/logger.h"
#include "common/model/servercredentials.h"
#include "common/qmltypes/definitiontypes.h"

namespace corvel {

void registerWindowTypes(ContainerProps *containerProps, ProtocolProps *protocolProps)
{
    // Connections made by signature text find a queued argument's type under this name, so the
    // text must stay the same as in those signatures.
    qRegisterMetaType<ServerCredentials>("ServerCredentials");
    registerDefinitionTypes(containerProps, protocolProps);
    // The filter sets of the page interface's container lists.
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/ui/qml/Filters/ContainersModelFilters.qml")),
                             "ContainersModelFilters", 1, 0, "ContainersModelFilters");
    registerConnectionStateTypes();
    UpdateState::registerQmlType("UpdateState");
    registerSortFilterTypes();
    PageLoader::registerQmlType();
    registerBackendOriginsType();
    registerBackendTransportType();
    // The public host field of both messenger proxies' settings pages.
    for (const char *module : { "MtProxyConfig", "TelemtConfig" })
        qmlRegisterType<PublicHostInputValidator>(module, 1, 0, "PublicHostInputValidator");
    qmlRegisterType<QRCodeReader>("QRCodeReader", 1, 0, "QRCodeReader");
    // The application picker makes its own list.
    qmlRegisterType<InstalledAppsModel>("InstalledAppsModel", 1, 0, "InstalledAppsModel");
    // The public pages' long texts, a few pieces a frame.
    qmlRegisterType<TextPiecesModel>("KyTextPieces", 1, 0, "KyTextPieces");
}

namespace {

// The waits a test gives the window's restore tries ("--option=1,2" or
// "--option 1,2"); empty, and the window's own, in the product.
QVariantList restoreDelays(const QStringList &arguments, const ClientBuild &build)
{
    // Without the hooks the command line is not looked at, so the option has no effect there.
    if (!build.acceptanceHooks)
        return {};
    const QString option = QLatin1String("--") + ClientCommandLine::kRestoreDelaysOption;
    QString value;
    // The loop doesn't stop at the first match, so the last occurrence of the option wins. The
    // option as the very last argument, with nothing after it, leaves the value as it was.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(option + u'='))
            value = arguments.at(i).mid(option.size() + 1);
        else if (arguments.at(i) == option && i + 1 < arguments.size())
            value = arguments.at(i + 1);
    }
    QVariantList delays;
    // Empty parts are dropped: "100,,200" gives 100 and 200.
    for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int milliseconds = part.toInt(&ok);
        // One bad entry discards the whole list instead of shortening it: "500,0", "500,abc" and a
        // number too large for an int all give an empty list.
        if (!ok || milliseconds <= 0)
            return {};
        delays << milliseconds;
    }
    return delays;
}

} // namespace

void setWindowRootProperties(QQmlContext *context, const QStringList &arguments, const ClientBuild &build)
{
    // The argument must match exactly; the same option with "=" and a value behind it doesn't
    // count.
    const bool openVpnUdpTest =
        build.acceptanceHooks && arguments.contains(QLatin1String("--") + ClientCommandLine::kOpenVpnUdpTestOption);
    // The context doesn't own an object set as a property, so the logger has to outlive it.
    context->setContextProperty(QStringLiteral("Debug"), &Logger::instance());
    context->setContextProperty(QStringLiteral("KyPrivateOpenVpnUdpTest"), openVpnUdpTest);
    context->setContextProperty(QStringLiteral("KyPrivateRestoreDelaysMs"), restoreDelays(arguments, build));
    context->setContextProperty(QStringLiteral("IsMacOsNeBuild"), false);
    context->setContextProperty(QStringLiteral("IsPlayBuild"), false);
}

} // namespace corvel
