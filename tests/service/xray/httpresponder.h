#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <atomic>
#include <thread>

// A one-request-at-a-time HTTP responder on a thread of its own, so a test can
// talk to it with blocking sockets. Every request gets the same answer.
class HttpResponder
{
public:
    static constexpr char kBody[] = "kestrel-yard-responder";

    ~HttpResponder();
    // Port 0 picks a free one.
    bool listen(const QHostAddress &address);
    quint16 port() const { return m_port; }
    int requestsServed() const { return m_served; }

private:
    void serve();

    int m_listener = -1;
    int m_stop[2] = { -1, -1 };
    quint16 m_port = 0;
    std::atomic<int> m_served { 0 };
    std::thread m_thread;
};
