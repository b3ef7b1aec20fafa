#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

// A connected stream socket to the abstract socket `name` of this network
// namespace (close-on-exec), or -1 with errno set.
int connectAbstractSocket(const QByteArray &name);

// Carries each X connection made on a socket file to the display's abstract
// socket, byte for byte and with the descriptors the X protocol passes beside
// its bytes (MIT-SHM's and DRI3's segments and buffers). A relay that drops
// them, as socat does, leaves such a request waiting for its descriptor in
// the X server, and the client waiting for its reply: a Qt widget's backing
// store (the tray icon beside an XEmbed tray host) then stops the client's
// whole window.
class DisplayRelay
{
public:
    DisplayRelay() = default;
    DisplayRelay(const DisplayRelay &) = delete;
    DisplayRelay &operator=(const DisplayRelay &) = delete;
    ~DisplayRelay();

    // Empty once it listens on `socketPath`, relaying to the abstract socket
    // `abstractName` of this network namespace; else why not.
    QString start(const QString &socketPath, const QByteArray &abstractName);
    // Ends every connection it carries and stops listening.
    void stop();
    bool isRunning() const { return m_listener >= 0; }

private:
    struct Link
    {
        int client = -1;
        int server = -1;
        std::thread up;
        std::thread down;
        std::atomic<int> ended { 0 };
    };

    void acceptConnections();
    void carry(int from, int to, Link *link);
    // Joins the links whose two directions have ended.
    void collectEnded();

    QByteArray m_abstractName;
    int m_listener = -1;
    int m_wake[2] = { -1, -1 };
    std::thread m_acceptor;
    std::mutex m_linksLock;
    std::list<Link> m_links;
};
