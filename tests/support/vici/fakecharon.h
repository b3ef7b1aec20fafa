/*
 * Plays charon's vici control socket inside the test process, on a Unix socket in a temporary
 * folder. The constructor listens and starts an accepting thread, which gives each connection a
 * thread of its own to read length-prefixed packets, journal the commands it plays and answer
 * them. The test steers and reads the object from outside those threads, so the journal and the
 * load-conn refusal are under a mutex and the initiation's ending is atomic. A failed setup shows
 * only in listening(), which a test checks first.
 */
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/strongswan/vicimessage.h"

namespace ky::test {

// charon's side of a control socket: a whole read, or false when the peer went.
inline bool readViciBytes(int fd, char *data, size_t size)
{
    // recv may hand over less than asked, so it is repeated: of 4 bytes, 1 and then 3 may come. An
    // error counts as the peer's going.
    size_t done = 0;
    while (done < size) {
        const ssize_t count = ::recv(fd, data + done, size - done, 0);
        if (count <= 0)
            return false;
        done += size_t(count);
    }
    return true;
}

inline void sendViciBytes(int fd, const QByteArray &bytes)
{
    // MSG_NOSIGNAL keeps a client that has gone from ending the test by SIGPIPE; its going is
    // noticed at the connection's next read.
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

// charon's control socket as the service's IKE connections use it: every
// command answered at once, and a journal of what was asked ("load-key",
// "load-conn kestrelyard-1", "initiate kestrelyard-1", "terminate
// kestrelyard-1", "unload-conn kestrelyard-1", "unload-key"). How an
// initiation ends is the test's to say.
class FakeCharon
{
public:
    enum class Initiation {
        Succeeds,    // answered at once with success
        Refused,     // charon's log tells of a refused certificate, then failure
        Unanswered,  // a silent server: charon's log of retransmissions, then failure
        Hangs,       // no answer until the client goes
    };

    FakeCharon()
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath().toLocal8Bit();
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_listening = m_folder.isValid()
                      && ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                      && ::listen(m_listener, 16) == 0;
        if (m_listening)
            m_acceptor = std::thread([this] { accept(); });
    }
    ~FakeCharon()
    {
        // Set before the shutdown wakes accept4, so that a connection slipping in at the last
        // moment is closed rather than served.
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_acceptor.joinable())
            m_acceptor.join();
        {
            // Shutdown ends the blocked recv of a serving thread. The lock is dropped before the
            // joins, since a thread may still want it in note() to finish.
            QMutexLocker locker(&m_mutex);
            for (const int peer : m_peers)
                ::shutdown(peer, SHUT_RDWR);
        }
        for (std::thread &thread : m_served)
            thread.join();
        ::close(m_listener);
    }

    bool listening() const { return m_listening; }
    QString socketPath() const { return m_folder.filePath(QStringLiteral("charon.vici")); }
    QString folder() const { return m_folder.path(); }

    // Read once at each initiate, so a change does not touch an initiation already under way.
    void setInitiation(Initiation initiation) { m_initiation = initiation; }
    // charon's answer to load-conn: refused in these words, or taken when empty.
    void setLoadConnRefusal(const QByteArray &words)
    {
        QMutexLocker locker(&m_mutex);
        m_loadConnRefusal = words;
    }

    QStringList journal() const
    {
        // The caller gets a copy to go through while serving threads append.
        QMutexLocker locker(&m_mutex);
        return m_journal;
    }
    // The journal's lines that begin so.
    QStringList asked(const QString &command) const { return journal().filter(QRegularExpression("^" + command)); }

private:
    using ViciMessage = corvel::platform::ViciMessage;
    using ViciPacket = corvel::platform::ViciPacket;

    static void send(int fd, ViciPacket::Type type, const ViciMessage &message = {}, const QByteArray &name = {})
    {
        sendViciBytes(fd, ViciPacket { type, name, message }.frame());
    }
    static ViciMessage success() { return ViciMessage().add("success", "yes"); }
    static ViciMessage failure(const QByteArray &words)
    {
        return ViciMessage().add("success", "no").add("errmsg", words);
    }

    void note(const QString &line)
    {
        QMutexLocker locker(&m_mutex);
        m_journal << line;
    }

    void accept()
    {
        for (;;) {
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0 || m_stopping) {
                if (peer >= 0)
                    ::close(peer);
                return;
            }
            QMutexLocker locker(&m_mutex);
            m_peers.push_back(peer);
            m_served.emplace_back([this, peer] { serve(peer); });
        }
    }

    void serve(int peer)
    {
        for (;;) {
            char prefix[4];
            if (!readViciBytes(peer, prefix, sizeof prefix))
                break;
            // The prefix counts the body only: 0, 0, 0, 10 means ten more bytes.
            QByteArray body(qsizetype(qFromBigEndian<quint32>(prefix)), Qt::Uninitialized);
            if (!readViciBytes(peer, body.data(), size_t(body.size())))
                break;
            const std::optional<ViciPacket> packet = ViciPacket::parse(body);
            if (!packet)
                break;
            if (packet->type == ViciPacket::EventRegister) {
                // The registration is not remembered: initiate() sends its log events to the
                // asking connection either way.
                send(peer, ViciPacket::EventConfirm);
                continue;
            }
            if (!answer(peer, *packet))
                break;
        }
        ::close(peer);
    }

    // False when the connection is to end.
    bool answer(int peer, const ViciPacket &packet)
    {
        const QByteArray &command = packet.name;
        const ViciMessage &message = packet.message;
        if (command == "version") {
            send(peer, ViciPacket::CommandResponse, ViciMessage().add("daemon", "charon").add("version", "5.9.8"));
        } else if (command == "load-key") {
            // Journaled before the answer, here and below, so a test that has seen its client
            // answered finds the line there.
            note(QStringLiteral("load-key"));
            // Each key gets this same id, and unload-key does not look at the one it is given.
            send(peer, ViciPacket::CommandResponse, success().add("id", "4b6579"));
        } else if (command == "unload-key") {
            note(QStringLiteral("unload-key"));
            send(peer, ViciPacket::CommandResponse, success());
        } else if (command == "load-conn") {
            // load-conn carries the connection as a section named after it, so the first section's
            // name is the connection's.
            const QByteArray name = message.sectionNames().value(0);
            note(QStringLiteral("load-conn ") + QString::fromUtf8(name));
            QMutexLocker locker(&m_mutex);
            const QByteArray refusal = m_loadConnRefusal;
            // Unlocked before sending, so a slow client cannot hold up the journal.
            locker.unlock();
            send(peer, ViciPacket::CommandResponse, refusal.isEmpty() ? success() : failure(refusal));
        } else if (command == "initiate") {
            note(QStringLiteral("initiate ") + QString::fromUtf8(message.value("ike").value_or(QByteArray())));
            return initiate(peer);
        } else if (command == "terminate" || command == "unload-conn") {
            // The two commands carry the connection's name under different keys; a message without
            // it is journaled with an empty name.
            const QByteArray name = message.value(command == "terminate" ? "ike" : "name").value_or(QByteArray());
            note(QString::fromUtf8(command + ' ' + name));
            send(peer, ViciPacket::CommandResponse, success());
        } else {
            send(peer, ViciPacket::CommandUnknown);
        }
        return true;
    }

    bool initiate(int peer)
    {
        // Sent ahead of the response, and the only thing that tells Refused from Unanswered: both
        // end in the same failure words.
        const auto log = [peer](const char *line) {
            send(peer, ViciPacket::Event, ViciMessage().add("msg", line), "control-log");
        };
        switch (m_initiation.load()) {
        case Initiation::Succeeds:
            send(peer, ViciPacket::CommandResponse, success());
            return true;
        case Initiation::Refused:
            log("received AUTHENTICATION_FAILED notify error");
            send(peer, ViciPacket::CommandResponse, failure("establishing CHILD_SA failed"));
            return true;
        case Initiation::Unanswered:
            log("giving up after 3 retransmits");
            send(peer, ViciPacket::CommandResponse, failure("establishing CHILD_SA failed"));
            return true;
        case Initiation::Hangs:
            break;
        }
        // Whatever the client still sends here is dropped unanswered, until it goes or the
        // destructor shuts the socket. Only this connection's thread is held, so a terminate on
        // another connection is answered.
        char byte;
        while (::recv(peer, &byte, 1, 0) > 0) {
        }
        return false;
    }

    QTemporaryDir m_folder;
    int m_listener = -1;
    bool m_listening = false;
    std::atomic<bool> m_stopping = false;
    std::atomic<Initiation> m_initiation = Initiation::Succeeds;
    mutable QMutex m_mutex;
    QByteArray m_loadConnRefusal;
    QStringList m_journal;
    std::vector<int> m_peers;
    // Joined in the destructor's body, before the members go: serving threads use the mutex and
    // the journal.
    std::vector<std::thread> m_served;
    std::thread m_acceptor;
};

} // namespace ky::test
