#pragma once

#include "service/network/ping/pingsender.h"

class QSocketNotifier;

namespace corvel {

namespace platform {
class IcmpEchoProvider;
}

// Pings with the ICMP echo of the platform (a raw socket here): the 2 bytes
// of the sequence as data, answers read when its completions are readable.
class IcmpPingSender : public PingSender
{
    Q_OBJECT

public:
    static constexpr int kEchoTimeoutMs = 10000;

    IcmpPingSender(const QHostAddress &source, platform::IcmpEchoProvider &icmp, int echoTimeoutMs = kEchoTimeoutMs,
                   QObject *parent = nullptr);
    // Echoes may still be in flight: their handle and event are closed on a
    // short-lived thread of their own.
    ~IcmpPingSender() override;

    void sendPing(const QHostAddress &destination, quint16 sequence) override;

private:
    struct RequestBlock;

    void readReplies();

    QHostAddress source;
    int echoTimeoutMs;
    QSocketNotifier *notifier = nullptr;
    RequestBlock *block = nullptr;
};

} // namespace corvel
