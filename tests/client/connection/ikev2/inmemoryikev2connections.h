#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

#include <thread>

#include "client/connection/ikev2/ikev2connections.h"

namespace corvel {

// The service's IKEv2 connections in memory: records each request and
// disconnect, refuses on request, and delivers states from threads of its
// own, as they arrive from the service.
class InMemoryIkev2Connections : public Ikev2Connections
{
public:
    struct Step
    {
        platform::IkeConnectionState state;
        platform::IkeConnectionEnd end = platform::IkeConnectionEnd::None;
    };

    quint64 connect(const Ikev2ConnectionRequest &request, StateHandler onState) override
    {
        QMutexLocker locker(&m_mutex);
        m_requests << request;
        m_journal << QStringLiteral("connect ") + request.server;
        if (m_refuseConnect)
            return 0;
        const quint64 connection = m_next++;
        m_handlers.insert(connection, std::move(onState));
        m_open << connection;
        return connection;
    }
    bool disconnect(quint64 connection) override
    {
        QMutexLocker locker(&m_mutex);
        m_journal << QStringLiteral("disconnect %1").arg(connection);
        if (m_refuseDisconnect)
            return false;
        m_open.removeAll(connection);
        return true;
    }

    void setRefuseConnect(bool refuse) { m_refuseConnect = refuse; }
    void setRefuseDisconnect(bool refuse) { m_refuseDisconnect = refuse; }

    // Delivers the states to the last connection's handler, in order, from
    // a thread of its own; returns once they were delivered.
    void deliver(const QList<Step> &steps)
    {
        StateHandler handler;
        quint64 connection = 0;
        {
            QMutexLocker locker(&m_mutex);
            connection = m_next - 1;
            handler = m_handlers.value(connection);
        }
        std::thread([&] {
            for (const Step &step : steps) {
                if (handler)
                    handler(connection, step.state, step.end);
            }
        }).join();
    }

    QList<Ikev2ConnectionRequest> requests() const
    {
        QMutexLocker locker(&m_mutex);
        return m_requests;
    }
    // "connect <server>", "disconnect <number>" in the order asked.
    QStringList journal() const
    {
        QMutexLocker locker(&m_mutex);
        return m_journal;
    }
    QList<quint64> open() const
    {
        QMutexLocker locker(&m_mutex);
        return m_open;
    }

private:
    mutable QMutex m_mutex;
    QList<Ikev2ConnectionRequest> m_requests;
    QStringList m_journal;
    QMap<quint64, StateHandler> m_handlers;
    QList<quint64> m_open;
    quint64 m_next = 0x1000;
    bool m_refuseConnect = false;
    bool m_refuseDisconnect = false;
};

} // namespace corvel
