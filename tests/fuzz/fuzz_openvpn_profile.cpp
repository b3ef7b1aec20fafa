// An OpenVPN profile from outside: imported, scanned for directives that run
// scripts, read as a strict UDP profile and edited for this machine and for
// export.
#include <QJsonObject>

#include "client/config/configurators/openvpnprofiletext.h"
#include "client/config/configurators/openvpnudpprofile.h"
#include "client/config/import/openvpnimport.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QString text = kyfuzz::text(data, size);
    const QJsonObject record = processOpenVpnConfig(text, QStringLiteral("fuzz"));
    checkForMaliciousWarning(record);
    parseUdpProfile(text);

    ConnectionSettings settings;
    settings.primaryDns = QStringLiteral("10.0.0.1");
    settings.secondaryDns = QStringLiteral("10.0.0.2");
    settings.routeMode = RouteMode(size % 3);
    settings.isSitesSplitTunnelingEnabled = size % 2;
    OpenVpnProfileText::adaptedForLocalRouting(text, settings);
    OpenVpnProfileText::adaptedForExport(text, settings.dns());
    OpenVpnProfileText::stripCommentLines(text);
    return 0;
}
