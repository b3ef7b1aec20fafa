#pragma once

#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <memory>

#include "client/account/gateway/gatewaytransport.h"
#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"

// Posts each gateway request as JSON to a stub on loopback, trusting only the
// test CA, and maps the answer by one table: 200 gives 0 and the body; a
// JSON body whose "error_code" is a gateway code (1100-1122) gives that code
// and the body; a 404 without one gives 1109; a time-out 1103; a TLS failure
// 1104; anything else 1100.
class StubGatewayTransport : public corvel::GatewayTransport
{
public:
    StubGatewayTransport(const QString &origin, const QList<QSslCertificate> &trustedAuthorities);

    // Waits this long instead of the controller's time-out (0: the controller's).
    void setTimeoutMs(int timeoutMs) { m_timeoutOverrideMs = timeoutMs; }
    // The time-out the last request was given by its controller.
    int lastRequestedTimeoutMs() const { return m_lastRequestedTimeoutMs; }

    corvel::GatewayAnswer post(const QString &path, const QJsonObject &payload, int timeoutMs) override;

private:
    QString m_origin;
    QList<QSslCertificate> m_trustedAuthorities;
    int m_timeoutOverrideMs = 0;
    int m_lastRequestedTimeoutMs = 0;
};

// Installs a transport for the scope of a test and removes it afterwards.
class ScopedGatewayTransport
{
public:
    explicit ScopedGatewayTransport(std::shared_ptr<corvel::GatewayTransport> transport);
    ~ScopedGatewayTransport();
    ScopedGatewayTransport(const ScopedGatewayTransport &) = delete;
    ScopedGatewayTransport &operator=(const ScopedGatewayTransport &) = delete;

private:
    std::shared_ptr<corvel::GatewayTransport> m_previous;
};

// The stub gateway: the stub HTTPS server under a test CA of its own, on a
// loopback port, stopped by its pid with the object.
class StubGatewayHost
{
public:
    // Empty on success, else what could not start.
    QString start();
    StubHttpsServer &stub() { return *m_stub; }
    const TestCertificateAuthority &authority() const { return m_authority; }
    // A transport to this stub that trusts the test CA.
    std::shared_ptr<StubGatewayTransport> transport() const;
    // The JSON body of the last request the stub received; empty without one.
    QJsonObject lastRequestBody() const;

private:
    TestCertificateAuthority m_authority;
    std::unique_ptr<StubHttpsServer> m_stub;
};
