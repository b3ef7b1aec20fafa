#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kycore {

// What the relay tells about its work, from its own threads.
struct RelayObservers
{
    // A fresh outbound socket, before it connects.
    std::function<void(int socket)> socketCreated;
    std::function<void(const std::string &line)> logLine;
    // Phase and failure class ids of the core's phase lines.
    std::function<void(int phase, int failureClass)> phase;
    // A client refused for its account or its command, before it hears so.
    std::function<void()> clientRefused;
};

// A SOCKS5 inbound (username/password or no authentication, CONNECT only)
// that carries each connection straight to its destination.
class SocksRelay
{
public:
    SocksRelay() = default;
    ~SocksRelay();
    SocksRelay(const SocksRelay &) = delete;
    SocksRelay &operator=(const SocksRelay &) = delete;

    // Listens on the IPv4 address and port; an empty user means no account.
    bool start(const std::string &address, int port, const std::string &user, const std::string &password,
               RelayObservers observers, std::string *error);
    // Closes the inbound and every connection and waits for their threads.
    void stop();
    int port() const { return m_port; }

private:
    struct Connection
    {
        std::thread thread;
        std::atomic<bool> done { false };
        // Its sockets while open, under the relay's mutex: a stop shuts them
        // down so that no send or receive keeps its thread.
        int client = -1;
        int destination = -1;
    };

    void acceptLoop();
    void serve(Connection &connection);
    bool authenticate(int client);
    int openDestination(Connection &connection);
    // Waits for a non-blocking connect, or the stop; the socket's error.
    int finishConnect(int socket);
    void setDestination(Connection &connection, int socket);
    void shutDownConnections();
    void relay(int client, int destination);
    bool readExact(int fd, void *buffer, size_t size);
    void reapFinished(bool all);

    int m_listener = -1;
    int m_stopEvent = -1;
    int m_port = 0;
    std::string m_user;
    std::string m_password;
    RelayObservers m_observers;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::list<std::unique_ptr<Connection>> m_connections;
};

} // namespace kycore
