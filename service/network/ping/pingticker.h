#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QLocalServer;

namespace corvel {

// What paces the ping loop: a timer in the running service; in a test run of
// the service, the test's own hand, so that it knows exactly how many pings
// the loop may send.
class PingTicker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The timer; in the test build, the local socket KY_SERVICE_PING_TICKS
    // names when it is set, which a test run ticks the loop through.
    static std::unique_ptr<PingTicker> forService();

    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void tick();
};

class TimerPingTicker : public PingTicker
{
    Q_OBJECT

public:
    explicit TimerPingTicker(QObject *parent = nullptr);

    void start(int intervalMs) override { timer.start(intervalMs); }
    void stop() override { timer.stop(); }
    bool isActive() const override { return timer.isActive(); }

private:
    QTimer timer;
};

// Ticks once for every byte a peer of its local socket (owner only) sends,
// while started, and answers each byte with "1" for a tick or "0" when
// stopped; the interval is ignored.
class SocketPingTicker : public PingTicker
{
    Q_OBJECT

public:
    explicit SocketPingTicker(const QString &socketPath, QObject *parent = nullptr);
    ~SocketPingTicker() override;

    bool isListening() const;
    void start(int) override { active = true; }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

private:
    void serveNextPeer();

    std::unique_ptr<QLocalServer> server;
    bool active = false;
};

} // namespace corvel
