/*
 * Builds the name and value pairs that the server scripts share: host, container, build folder,
 * DNS servers and fixed IPsec settings. The order of work matters: the host text is checked, then
 * resolved, and the whole list is checked again once the DNS texts are in. checkScriptVariables
 * decides both times, and one refused value discards the entire list.
 */
#include "client/remotehost/scriptlib/basevars.h"

#include <QLoggingCategory>

#include "client/remotehost/scriptlib/scriptvaluepolicy.h"
#include "client/remotehost/scriptlib/serverlayout.h"
#include "common/core/containerprops.h"
#include "common/utils/networkutilities.h"

Q_DECLARE_LOGGING_CATEGORY(lcServerScripts)

namespace corvel {

namespace {

// These containers take the server's name as it was given.
bool keepsHostName(DockerContainer container)
{
    return container == DockerContainer::Cwg || container == DockerContainer::Cwg2
        || container == DockerContainer::WireGuard || container == DockerContainer::Xray;
}

} // namespace

ScriptVariables genBaseVars(const ServerCredentials &credentials, DockerContainer container,
                            const QString &primaryDns, const QString &secondaryDns, ErrorCode *error)
{
    if (error)
        *error = ErrorCode::NoError;

    const QString containerName = ContainerProps::containerToString(container);
    ScriptVariables vars;
    const auto add = [&vars](const QString &name, const QString &value) { vars.append(qMakePair(name, value)); };
    add("$REMOTE_HOST", credentials.hostName);
    add("$CONTAINER_NAME", containerName);
    add("$DOCKERFILE_FOLDER", ServerLayout::buildFolder(container));

    // The host text is checked before it is handed to the resolver.
    ErrorCode hostCheck = checkScriptVariables(vars);
    if (hostCheck == ErrorCode::NoError) {
        const QString serverAddress =
            keepsHostName(container) ? credentials.hostName : NetworkUtilities::resolveHostAddress(credentials.hostName);
        // A failed lookup is logged but is no error: the list goes out without $SERVER_IP_ADDRESS,
        // and *error stays NoError.
        if (serverAddress.isEmpty())
            qCWarning(lcServerScripts) << "corvel::genBaseVars unable to resolve address for credentials.hostName";
        else
            add("$SERVER_IP_ADDRESS", serverAddress);
    }

    add("$PRIMARY_SERVER_DNS", primaryDns.isEmpty() ? QStringLiteral("8.8.8.8") : primaryDns);
    add("$SECONDARY_SERVER_DNS", secondaryDns.isEmpty() ? QStringLiteral("8.8.4.4") : secondaryDns);
    // The two IPsec networks must not overlap, and each pool lies inside its own network. The L2TP
    // pool runs from .10 to .250, which leaves the local address .1 outside it.
    add("$IPSEC_VPN_L2TP_NET", "192.168.42.0/24");
    add("$IPSEC_VPN_L2TP_POOL", "192.168.42.10-192.168.42.250");
    add("$IPSEC_VPN_L2TP_LOCAL", "192.168.42.1");
    add("$IPSEC_VPN_XAUTH_NET", "192.168.43.0/24");
    add("$IPSEC_VPN_XAUTH_POOL", "192.168.43.10-192.168.43.250");
    add("$IPSEC_VPN_SHA2_TRUNCBUG", "yes");
    add("$IPSEC_VPN_VPN_ANDROID_MTU_FIX", "yes");
    add("$IPSEC_VPN_DISABLE_IKEV2", "no");
    add("$IPSEC_VPN_DISABLE_L2TP", "no");
    add("$IPSEC_VPN_DISABLE_XAUTH", "no");
    add("$IPSEC_VPN_C2C_TRAFFIC", "no");

    // A refused host wins over later findings. Otherwise the second pass covers the resolved
    // address and the DNS texts, which the first pass had not seen.
    const ErrorCode check = hostCheck != ErrorCode::NoError ? hostCheck : checkScriptVariables(vars);
    if (check != ErrorCode::NoError) {
        if (error)
            *error = check;
        return {};
    }
    return vars;
}

} // namespace corvel
