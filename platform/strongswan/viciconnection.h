#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

#include "platform/strongswan/vicimessage.h"

namespace corvel::platform {

// One connection to charon's control socket. Every call blocks the calling
// thread for at most its own wait; interrupt() from another thread ends any
// wait at once and closes the connection for good.
class ViciConnection
{
public:
    using EventHandler = std::function<void(const ViciPacket &)>;

    ViciConnection() = default;
    ~ViciConnection();
    ViciConnection(const ViciConnection &) = delete;
    ViciConnection &operator=(const ViciConnection &) = delete;

    bool open(const QString &socketPath, int timeoutMs);
    bool isOpen() const { return m_fd >= 0 && !m_broken; }
    void interrupt();

    // charon's answer to the command; events that arrive before it (such as
    // the log lines an initiation streams) go to the handler. Null when the
    // connection failed, the wait ended or charon does not know the command.
    std::optional<ViciMessage> command(const QByteArray &name, const ViciMessage &request, int timeoutMs,
                                       const EventHandler &onEvent = {});
    bool registerEvent(const QByteArray &name, int timeoutMs);
    // The next packet; null on a closed connection, garbage or the wait's end.
    std::optional<ViciPacket> readPacket(int timeoutMs);

private:
    bool writeAll(const QByteArray &bytes, int timeoutMs);
    bool readExactly(char *data, qsizetype size, int timeoutMs);
    void closeSocket();
    // Ends the stream without releasing the descriptor, which only the owner
    // closes: another thread may be interrupting it at this moment.
    void breakStream();

    std::atomic<int> m_fd = -1;
    std::atomic<bool> m_broken = false;
    std::atomic<bool> m_interrupted = false;
};

} // namespace corvel::platform
