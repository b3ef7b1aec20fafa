#pragma once

#include <QMutex>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "platform/icmp/icmpecho.h"

namespace corvel::platform {

// Echoes over a raw ICMP socket: requests go out at once, a thread of the
// handle's own reads the answers (echo replies, unreachable and time-exceeded
// errors that quote a request) and ends the echoes whose time ran out.
class RawSocketIcmpEcho : public IcmpEcho
{
public:
    // Takes both descriptors: the raw socket and the event that wakes the reader.
    RawSocketIcmpEcho(int socket, int wakeEvent);
    ~RawSocketIcmpEcho() override;

    Status sendEcho(EchoCompletions &completions, const QHostAddress &source, const QHostAddress &destination,
                    const QByteArray &data, int timeoutMs) override;

private:
    struct InFlight
    {
        EchoCompletions *completions = nullptr;
        std::chrono::steady_clock::time_point deadline;
    };

    void readLoop();
    void readAnswers();
    void finish(quint16 sequence, EchoReplies replies);
    // Ends the echoes whose time ran out; the wait until the next deadline, -1 for none.
    int expire();
    void wake();

    const int socketFd;
    const int wakeFd;
    const quint16 identifier;
    quint16 nextSequence = 0;
    QMutex mutex;
    std::map<quint16, InFlight> inFlight;
    std::atomic<bool> stopping = false;
    std::thread reader;
};

class RawSocketIcmpEchoProvider : public IcmpEchoProvider
{
public:
    Result<std::unique_ptr<IcmpEcho>> open() override;
};

} // namespace corvel::platform
