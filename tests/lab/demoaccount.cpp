/*
 * Supplies the lab's demo data and scripts the stub backend with it. locations() and devices()
 * return fixed tables built anew on each call; serve() reads both, joins them with the server
 * addresses and configurations handed in, and gives the backend the account, devices, plan, prices
 * and location offers. Times are counted back from the given moment, so plan and devices look
 * current whenever the lab runs. A location's flags decide how many offers it yields.
 */
#include "demoaccount.h"

#include <QJsonArray>
#include <QJsonObject>

#include "tests/client/ui/support/clientbackend.h"

namespace {

const QByteArray kToken = "tok-lab-demo";
// Qt copies the T and Z through as plain text, so a time must be in UTC before it is formatted
// with this.
const char *const kTime = "yyyy-MM-ddTHH:mm:ssZ";

} // namespace

QList<DemoAccount::Location> DemoAccount::locations()
{
    // The trailing booleans are openVpn, vless and kcp in that order, and a row that leaves out
    // the last gets kcp false. The client's first settings take country and node from the first
    // row, so moving rows changes what is chosen at the start.
    return {
        { QStringLiteral("LAB01"), QStringLiteral("SG"), QStringLiteral("Singapore"), QStringLiteral("OpenVPN"),
          QStringLiteral("chosen when the client starts, with UDP and Global proxy: press connect"), true, false },
        { QStringLiteral("LAB02"), QStringLiteral("JP"), QStringLiteral("Tokyo"), QStringLiteral("Xray VLESS"),
          QStringLiteral("choose it under Route; the window switches to TCP by itself"), false, true },
        { QStringLiteral("LAB03"), QStringLiteral("HK"), QStringLiteral("Hong Kong"), QStringLiteral("smart mode"),
          QStringLiteral("choose it under Route, then Smart routing: OpenVPN with the proxy core beside it "
                         "(with TCP, Xray VLESS with smart routing)"),
          true, true },
        { QStringLiteral("LAB04"), QStringLiteral("KR"), QStringLiteral("Seoul"), QStringLiteral("Xray VLESS over mKCP"),
          QStringLiteral("choose it under Route; the window switches to TCP by itself"), false, true, true },
    };
}

QList<DemoAccount::Device> DemoAccount::devices()
{
    // The window names its installation "windows-" and the installation's id.
    return {
        { QStringLiteral("windows-") + kInstallationUuid, QStringLiteral("Lab client"), QStringLiteral("active"), 0 },
        { QStringLiteral("android-5f2e8c41"), QStringLiteral("Demo phone"), QStringLiteral("active"), 2 },
        { QStringLiteral("macos-0a9d7b36"), QStringLiteral("Old laptop"), QStringLiteral("disabled"), 40 },
    };
}

void DemoAccount::serve(ClientBackend &backend, const Servers &servers, const QDateTime &now)
{
    backend.answerAsAccount(kEmail.toUtf8(), kToken);
    QJsonArray devices;
    int active = 0;
    for (const Device &device : DemoAccount::devices()) {
        const QDateTime lastOnline = now.toUTC().addDays(-device.lastOnlineDaysAgo);
        devices.append(QJsonObject{ { "device_id", device.id },
                                    { "device_name", device.name },
                                    { "status", device.status },
                                    { "last_online", lastOnline.toString(QLatin1String(kTime)) },
                                    { "user_release_eligible", true } });
        // With the three rows above, two are active and one is disabled, so answerPlan() gets 2
        // beside a maximum of 5.
        active += device.status == QLatin1String("active") ? 1 : 0;
    }
    backend.answerDevices(devices);
    // A 12-month plan that began yesterday.
    const QDateTime start = now.toUTC().addDays(-1);
    backend.answerPlan({ { "plan", "ky_12m" },
                         { "status", "active" },
                         { "starts_at", start.toString(QLatin1String(kTime)) },
                         { "expires_at", start.addYears(1).toString(QLatin1String(kTime)) },
                         { "max_devices", 5 } },
                       active);
    // Every plan the window knows; the lab takes no payment, so checkout stays off.
    const auto plan = [](const char *code, int cents, const char *interval, int count) {
        // Amounts are whole cents: 2699 is 26.99. The interval and its count give the term, so
        // ky_24m_web is 2 times a year.
        return QJsonObject{ { "code", code }, { "amount_cents", cents }, { "interval", interval },
                            { "interval_count", count } };
    };
    backend.answerCatalogue({ plan("ky_1m", 999, "month", 1), plan("ky_3m", 2699, "month", 3),
                              plan("ky_6m", 4999, "month", 6), plan("ky_12m", 8999, "year", 1),
                              plan("ky_24m_web", 14999, "year", 2) },
                            false);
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
            // The number is taken before the append: LAB01 gets 101, LAB02 gets 102, LAB03 gets
            // 103 for OpenVPN and 104 for VLESS, and LAB04 gets 105.
            offered.append({ candidate, servers.openVpnProfile, int(101 + offered.size()) });
        }
        if (location.vless) {
            QJsonObject candidate = where;
            candidate.insert(QStringLiteral("protocol"), QStringLiteral("xray-reality"));
            candidate.insert(QStringLiteral("transport"), QStringLiteral("tcp"));
            // Both kinds of VLESS location are announced alike, as tcp; only the link chosen here
            // differs.
            offered.append({ candidate, location.kcp ? servers.vlessKcpLink : servers.vlessLink,
                             int(101 + offered.size()) });
        }
    }
    backend.answerLocations(offered);
}
