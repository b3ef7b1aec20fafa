#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <string>

#include "platform/faults/result.h"
#include "platform/strongswan/vicimessage.h"

namespace corvel::platform {

// One connection to charon's control socket. Every call blocks the calling
// thread for at most its own wait; interrupt() from another thread ends any
// wait at once and closes the connection for good. A call that fails names
// itself ("connect", "VICI load-conn") with the errno of what went wrong
// (ETIMEDOUT when its wait ended, ECANCELED once interrupted), or with
// charon's own words when charon refused.
class ViciConnection
{
public:
    using EventHandler = std::function<void(const ViciPacket &)>;

    ViciConnection() = default;
    ~ViciConnection();
    ViciConnection(const ViciConnection &) = delete;
    ViciConnection &operator=(const ViciConnection &) = delete;

    // ENOENT when no socket is there (charon does not run).
    Status open(const QString &socketPath, int timeoutMs);
    bool isOpen() const { return m_fd >= 0 && !m_broken; }
    void interrupt();

    // charon's answer to the command; events that arrive before it (such as
    // the log lines an initiation streams) go to the handler. An answer with
    // "success" other than "yes" is a refusal in charon's words ("errmsg"),
    // as is a command charon does not know.
    Result<ViciMessage> command(const QByteArray &name, const ViciMessage &request, int timeoutMs,
                                const EventHandler &onEvent = {});
    Status registerEvent(const QByteArray &name, int timeoutMs);
    // The next packet.
    Result<ViciPacket> readPacket(int timeoutMs);

private:
    Status writeAll(const QByteArray &bytes, int timeoutMs, const std::string &call);
    Status readExactly(char *data, qsizetype size, int timeoutMs, const std::string &call);
    Result<ViciPacket> readPacket(int timeoutMs, const std::string &call);
    // Why no call can go through now, or done.
    Status usable(const std::string &call) const;
    void closeSocket();
    // Ends the stream without releasing the descriptor, which only the owner
    // closes: another thread may be interrupting it at this moment.
    void breakStream();

    std::atomic<int> m_fd = -1;
    std::atomic<bool> m_broken = false;
    std::atomic<bool> m_interrupted = false;
};

} // namespace corvel::platform
