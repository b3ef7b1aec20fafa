#pragma once

#include <QHostAddress>
#include <QObject>

#include <array>
#include <functional>
#include <memory>

namespace corvel {

namespace platform {
class IcmpEchoProvider;
}

class PingSender;
class PingTicker;

// The service's check of the tunnel: once a second an echo to the tunnel's
// gateway from the device's tunnel address, the round trip of each answer,
// and a lost connection when the path to the gateway is gone.
class PingHelper : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHistorySize = 32;
    static constexpr int kIntervalMs = 1000;

    struct Record
    {
        qint64 sendTime = -1; // ms since the epoch
        qint64 roundTrip = -1;
        quint16 sequence = 0;
    };

    // Paced by a timer unless a ticker is given.
    explicit PingHelper(platform::IcmpEchoProvider &icmp, QObject *parent = nullptr);
    PingHelper(platform::IcmpEchoProvider &icmp, std::unique_ptr<PingTicker> ticker, QObject *parent = nullptr);
    ~PingHelper() override;

    // deviceIpv4Address may carry a prefix length ("10.8.0.2/24").
    void start(const QString &serverIpv4Gateway, const QString &deviceIpv4Address);
    void stop();

    // The timer's work: one ping with the next sequence.
    void sendPing();

    // Tests drive the pings themselves and read the clock of their choice.
    void setIntervalMs(int intervalMs) { interval = intervalMs; }
    void setEchoTimeoutMs(int timeoutMs) { echoTimeoutMs = timeoutMs; }
    void setClock(std::function<qint64()> clock) { now = std::move(clock); }

    bool isRunning() const;
    quint16 nextSequence() const { return sequence; }
    const std::array<Record, kHistorySize> &history() const { return records; }
    PingSender *sender() const { return currentSender; }

signals:
    void pingSentAndReceived(qint64 msec);
    void connectionLose();

private:
    void pingReceived(quint16 sequence);
    void pingFailed();

    platform::IcmpEchoProvider &icmp;
    QHostAddress gateway;
    QHostAddress source;
    quint16 sequence = 0;
    std::array<Record, kHistorySize> records;
    std::unique_ptr<PingTicker> ticker;
    PingSender *currentSender = nullptr;
    int interval = kIntervalMs;
    int echoTimeoutMs;
    std::function<qint64()> now;
};

} // namespace corvel
