#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"

// The vendor's backend for the client's runs: the API and website stubs on
// loopback, signed by a test authority that the client is told to trust.
class ClientBackend
{
public:
    static constexpr int kWaitMs = 30000;

    QString start()
    {
        if (const QString error = m_authority.create(); !error.isEmpty())
            return error;
        m_api = std::make_unique<StubHttpsServer>(m_authority);
        m_website = std::make_unique<StubHttpsServer>(m_authority);
        if (const QString error = m_api->start(); !error.isEmpty())
            return error;
        return m_website->start();
    }

    // The test build's options that point the client at the stubs.
    QStringList arguments() const
    {
        return { QStringLiteral("--ky-private-backend-origins"),
                 QStringLiteral("api=%1,website=%2").arg(m_api->origin(), m_website->origin()),
                 QStringLiteral("--ky-private-backend-authority"), m_authority.certificateFile() };
    }

    // An active account that signs in with any password and signs out.
    void answerAsAccount(const QByteArray &email, const QByteArray &token, const QByteArray &accountCode = {})
    {
        const QByteArray code = accountCode.isEmpty() ? QByteArray() : ",\"account_code\":\"" + accountCode + '"';
        m_api->script("POST", QStringLiteral("/api/login"),
                      json("{\"token\":\"" + token + "\",\"user\":{\"email\":\"" + email + '"' + code + "}}"));
        m_api->script("GET", QStringLiteral("/api/me"), json("{\"email\":\"" + email + "\",\"status\":\"active\"}"));
        m_api->script("GET", QStringLiteral("/api/client-capabilities"), json("{\"logout\":true}"));
        m_api->script("POST", QStringLiteral("/api/logout"), json("{}"));
    }

    // The connect road: a plan, the device, one candidate and a
    // configuration ready in the first answer. UDP reads and OpenVPN UDP
    // provisioning go to the Windows routes: both are answered alike.
    void answerConnectRoad(const QString &key, const QJsonObject &candidate)
    {
        m_api->script("GET", QStringLiteral("/api/entitlement"), json("{\"active\":true,\"subscription\":null}"));
        m_api->script("POST", QStringLiteral("/api/devices"), json("{\"ok\":true}"));
        const QByteArray candidates = compact(QJsonObject{ { QStringLiteral("candidates"), QJsonArray{ candidate } } });
        for (const QString &prefix : { QStringLiteral("/api"), QStringLiteral("/api/windows") }) {
            m_api->script("GET", prefix + QStringLiteral("/connect-candidates"), json(candidates));
            m_api->script("POST", prefix + QStringLiteral("/provision-exact"), json(readyProvisioning(key, 7)));
        }
    }

    // A location of the account's: its candidate as the backend lists it,
    // the configuration provisioned for it and the job that provisions it.
    struct Location
    {
        QJsonObject candidate;
        QString configuration;
        int job = 0;
    };

    // The connect road over several locations, routed as the window sends
    // its reads: OpenVPN-over-UDP candidates on the Windows routes (the UDP
    // list), the others on the plain ones; each list also per country, a
    // country without candidates answered with an empty list. Provisioning
    // answers per node on the candidate's route, and its job's lookup
    // answers the same configuration. A node offering both protocols is
    // listed twice.
    void answerLocations(const QList<Location> &locations)
    {
        m_api->script("POST", QStringLiteral("/api/devices"), json("{\"ok\":true}"));
        QStringList countries;
        for (const Location &location : locations) {
            const QString country = location.candidate.value(QStringLiteral("country")).toString();
            if (!countries.contains(country))
                countries << country;
            const QString prefix = routePrefix(location.candidate);
            m_api->script("POST", prefix + QStringLiteral("/provision-exact"),
                          json(readyProvisioning(location.configuration, location.job)),
                          { {}, { { QStringLiteral("node"), location.candidate.value(QStringLiteral("node")) } } });
            m_api->script("GET", prefix + QStringLiteral("/provision/") + QString::number(location.job),
                          json(readyProvisioning(location.configuration, location.job)));
        }
        for (const QString &prefix : { QStringLiteral("/api"), QStringLiteral("/api/windows") }) {
            const QString path = prefix + QStringLiteral("/connect-candidates");
            const auto listed = [&](const QString &country) {
                QJsonArray candidates;
                for (const Location &location : locations) {
                    if (routePrefix(location.candidate) == prefix
                        && (country.isEmpty() || location.candidate.value(QStringLiteral("country")) == country))
                        candidates.append(location.candidate);
                }
                return json(compact(QJsonObject{ { QStringLiteral("candidates"), candidates } }));
            };
            m_api->script("GET", path, listed({}));
            for (const QString &country : std::as_const(countries))
                m_api->script("GET", path, listed(country), { { { QStringLiteral("country"), country } }, {} });
        }
    }

    // An active account's plan: the entitlement read with this subscription
    // ("plan", "status", "starts_at", "expires_at", "max_devices") and the
    // devices in use.
    void answerPlan(const QJsonObject &subscription, int activeDevices)
    {
        m_api->script("GET", QStringLiteral("/api/entitlement"),
                      json(compact(QJsonObject{ { QStringLiteral("active"), true },
                                                { QStringLiteral("subscription"), subscription },
                                                { QStringLiteral("active_devices"), activeDevices } })));
    }

    // The website's price catalogue in dollars: plans with "code",
    // "amount_cents", "interval" and "interval_count".
    void answerCatalogue(const QJsonArray &plans, bool checkoutEnabled)
    {
        const QJsonObject catalogue{ { QStringLiteral("currency"), QStringLiteral("usd") },
                                     { QStringLiteral("plans"), plans },
                                     { QStringLiteral("website_checkout_enabled"), checkoutEnabled } };
        m_website->script("GET", QStringLiteral("/api/website/plans"), json(compact(catalogue)));
    }

    // The account's devices: rows with "device_id", "device_name", "status",
    // "last_online" and "user_release_eligible".
    void answerDevices(const QJsonArray &devices)
    {
        m_api->script("GET", QStringLiteral("/api/devices"),
                      json(QJsonDocument(devices).toJson(QJsonDocument::Compact)));
    }

    // A deletion request is taken and its answer held: the connection stays
    // open with nothing sent back.
    void holdDeletionAnswer()
    {
        StubAnswer held;
        held.ending = StubAnswer::Ending::Hang;
        m_api->script("POST", QStringLiteral("/api/account/deletion"), { held });
    }

    // The request id of the first deletion request, once the stub has it.
    QString waitForDeletionRequest() const
    {
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            for (const StubRequest &request : m_api->requests()) {
                if (request.method == "POST" && request.path() == "/api/account/deletion")
                    return QJsonDocument::fromJson(request.body).object().value(QStringLiteral("request_id")).toString();
            }
            QTest::qWait(50);
        }
        return {};
    }

    // The deletion done: its sessions revoked, so a kept sign-in is refused,
    // and its status check reports completion.
    void answerDeletionCompleted(const QString &requestId)
    {
        m_api->script("GET", QStringLiteral("/api/me"),
                      { StubAnswer::withBody("{\"error\":\"unauthorized\"}", "application/json", 401) });
        const QJsonObject completed{ { QStringLiteral("request_id"), requestId },
                                     { QStringLiteral("status"), QStringLiteral("completed") },
                                     { QStringLiteral("login_sessions_revoked"), true },
                                     { QStringLiteral("vpn_access_revoked"), true },
                                     { QStringLiteral("personal_profile_erased"), true } };
        m_api->script("GET", QStringLiteral("/api/account/deletion/") + requestId,
                      { StubAnswer::withBody(QJsonDocument(completed).toJson(QJsonDocument::Compact),
                                             "application/json") });
    }

    int count(const QByteArray &method, const QString &path) const { return m_api->requestCount(method, path); }

    // The API requests so far, one "METHOD target" a line, for a failure's record.
    QString requestLog() const
    {
        QStringList lines;
        for (const StubRequest &request : m_api->requests())
            lines << QString::fromUtf8(request.method + ' ' + request.target);
        return lines.join(u'\n');
    }

private:
    static QList<StubAnswer> json(const QByteArray &body)
    {
        return { StubAnswer::withBody(body, "application/json") };
    }

    static QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

    // A provisioning answer with the configuration ready.
    static QByteArray readyProvisioning(const QString &configuration, int job)
    {
        return compact(QJsonObject{ { QStringLiteral("job_id"), job }, { QStringLiteral("status"), QStringLiteral("ready") },
                                    { QStringLiteral("config"), configuration },
                                    { QStringLiteral("expires_at"), QStringLiteral("2099-01-01T00:00:00Z") } });
    }

    // Where the window sends a candidate's reads and provisioning: OpenVPN
    // over UDP to the Windows routes.
    static QString routePrefix(const QJsonObject &candidate)
    {
        const bool udp = candidate.value(QStringLiteral("protocol")) == QLatin1String("openvpn")
            && candidate.value(QStringLiteral("transport")) == QLatin1String("udp");
        return udp ? QStringLiteral("/api/windows") : QStringLiteral("/api");
    }

    TestCertificateAuthority m_authority;
    std::unique_ptr<StubHttpsServer> m_api;
    std::unique_ptr<StubHttpsServer> m_website;
};
