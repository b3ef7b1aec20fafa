#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

#include "common/model/serverconfigtype.h"
#include "tests/client/account/support/stubgatewaytransport.h"
#include "tests/support/keyringrepositories.h"

// An answer of the stub gateway sent as JSON, whatever the bytes hold.
inline StubAnswer jsonBytesAnswer(const QByteArray &body, int status = 200)
{
    return StubAnswer::withBody(body, "application/json", status);
}

inline StubAnswer jsonAnswer(const QJsonObject &body, int status = 200)
{
    return jsonBytesAnswer(QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

// What the tests of the account controllers stand on: the stub gateway on
// loopback for the whole test class and, for each test, fresh repositories
// over the real keyring. Controllers send nothing until a test installs the
// stub's transport, as the product runs without one.
class GatewayFixture
{
public:
    // For initTestCase: empty once the stub listens, else why it cannot.
    QString start()
    {
        const QString error = m_host.start();
        if (error.isEmpty())
            stub = &m_host.stub();
        return error;
    }

    // For init: empty once new repositories stand and the stub holds no
    // script and no requests, else why the keyring cannot hold them.
    QString renew()
    {
        repos = std::make_unique<KeyringRepositories>();
        if (!repos->available())
            return repos->unavailableReason();
        stub->clearScript();
        stub->clearRequests();
        return {};
    }

    // For cleanup, once what was built on the repositories is gone.
    void release()
    {
        m_installed.reset();
        repos.reset();
    }

    // The stub's transport, until release().
    void useTransport() { m_installed = std::make_unique<ScopedGatewayTransport>(m_host.transport()); }

    QString store(const QJsonObject &record, const QString &id = QStringLiteral("gw"))
    {
        return repos->servers->addServer(id, record, corvel::getConfigType(record));
    }

    QJsonObject lastBody() const { return m_host.lastRequestBody(); }
    SecureServersRepository *servers() const { return repos->servers.get(); }
    SecureAppSettingsRepository *appSettings() const { return repos->appSettings.get(); }
    // The list of servers as the store holds it, byte for byte.
    QByteArray storedServersList() const
    {
        return repos->store()->value(SecureServersRepository::kServersListKey).toByteArray();
    }

    StubHttpsServer *stub = nullptr;
    std::unique_ptr<KeyringRepositories> repos;

private:
    StubGatewayHost m_host;
    std::unique_ptr<ScopedGatewayTransport> m_installed;
};
