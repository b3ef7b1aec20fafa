#include "demoaccount.h"

#include <QJsonObject>

#include "tests/client/ui/support/clientbackend.h"

namespace {

const QByteArray kToken = "tok-lab-demo";
const char *const kTime = "yyyy-MM-ddTHH:mm:ssZ";

} // namespace

QList<DemoAccount::Location> DemoAccount::locations()
{
    return {
        { QStringLiteral("LAB01"), QStringLiteral("SG"), QStringLiteral("Singapore"), QStringLiteral("OpenVPN"),
          QStringLiteral("chosen when the client starts, with UDP and Global proxy: press connect"), true, false },
        { QStringLiteral("LAB02"), QStringLiteral("JP"), QStringLiteral("Tokyo"), QStringLiteral("Xray VLESS"),
          QStringLiteral("choose it under Route; the window switches to TCP by itself"), false, true },
        { QStringLiteral("LAB03"), QStringLiteral("HK"), QStringLiteral("Hong Kong"), QStringLiteral("smart mode"),
          QStringLiteral("choose it under Route, then Smart routing: OpenVPN with the proxy core beside it "
                         "(with TCP, Xray VLESS with smart routing)"),
          true, true },
    };
}

void DemoAccount::serve(ClientBackend &backend, const Servers &servers, const QDateTime &now)
{
    backend.answerAsAccount(kEmail.toUtf8(), kToken);
    // A 12-month plan that began yesterday.
    const QDateTime start = now.toUTC().addDays(-1);
    backend.answerPlan({ { "plan", "ky_12m" },
                         { "status", "active" },
                         { "starts_at", start.toString(QLatin1String(kTime)) },
                         { "expires_at", start.addYears(1).toString(QLatin1String(kTime)) },
                         { "max_devices", 5 } },
                       1);
    QList<ClientBackend::Location> offered;
    for (const Location &location : locations()) {
        const QJsonObject where{ { "node", location.node }, { "country", location.country },
                                 { "city", location.city } };
        if (location.openVpn) {
            QJsonObject candidate = where;
            candidate.insert(QStringLiteral("protocol"), QStringLiteral("openvpn"));
            candidate.insert(QStringLiteral("transport"), QStringLiteral("udp"));
            candidate.insert(QStringLiteral("endpoint"), servers.openVpnAddress);
            candidate.insert(QStringLiteral("port"), servers.openVpnPort);
            offered.append({ candidate, servers.openVpnProfile, int(101 + offered.size()) });
        }
        if (location.vless) {
            QJsonObject candidate = where;
            candidate.insert(QStringLiteral("protocol"), QStringLiteral("xray-reality"));
            candidate.insert(QStringLiteral("transport"), QStringLiteral("tcp"));
            offered.append({ candidate, servers.vlessLink, int(101 + offered.size()) });
        }
    }
    backend.answerLocations(offered);
}
