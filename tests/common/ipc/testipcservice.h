#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QRemoteObjectHost>
#include <QStringList>

#include "common/ipc/rep_ipc_interface_source.h"

// The service side of the interface, recording what the client asked for.
class TestIpcService : public IpcInterfaceSource
{
    Q_OBJECT
public:
    void setLogsEnabled(bool enabled) override
    {
        calls << QStringLiteral("setLogsEnabled(%1)").arg(enabled ? "true" : "false");
    }
    void clearLogs() override { calls << QStringLiteral("clearLogs()"); }

    QStringList calls;
};

// Listens the way the service does: a local server whose name is the whole
// text "local:KestrelYardIpcInterface", each accepted socket attached to a host
// without an address of its own, the interface published at the first one.
class TestServiceListener
{
public:
    static inline const QString kPipeName = QStringLiteral("local:KestrelYardIpcInterface");

    explicit TestServiceListener(TestIpcService *service) : m_service(service)
    {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                m_host.addHostSideConnection(socket);
                if (!m_published)
                    m_published = m_host.enableRemoting(m_service);
            }
        });
    }

    bool listen() { return m_server.listen(kPipeName); }

private:
    TestIpcService *m_service;
    QLocalServer m_server;
    QRemoteObjectHost m_host;
    bool m_published = false;
};
