/*
 * Provides the pulse of the ping loop, either from a timer or, in the test build, from bytes
 * arriving on a local socket. Both kinds emit the same tick signal, so the loop does not know
 * which one drives it.
 */
#include "service/network/ping/pingticker.h"

#include <QLocalServer>
#include <QLocalSocket>

#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel {

std::unique_ptr<PingTicker> PingTicker::forService()
{
#if KY_TEST_HOOKS
    if (const QString socketPath = testHookSetting("KY_SERVICE_PING_TICKS"); !socketPath.isEmpty()) {
        auto ticker = std::make_unique<SocketPingTicker>(socketPath);
        // A socket that cannot listen would never tick, so the timer takes over in that case.
        if (ticker->isListening())
            return ticker;
    }
#endif
    return std::make_unique<TimerPingTicker>();
}

TimerPingTicker::TimerPingTicker(QObject *parent) : PingTicker(parent)
{
    connect(&timer, &QTimer::timeout, this, &PingTicker::tick);
}

SocketPingTicker::SocketPingTicker(const QString &socketPath, QObject *parent)
    : PingTicker(parent), server(std::make_unique<QLocalServer>())
{
    // The access option takes effect when listening starts, so it is set before listen; a socket
    // file left by an earlier run would make listen fail and is removed first.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);
    if (server->listen(socketPath))
        connect(server.get(), &QLocalServer::newConnection, this, &SocketPingTicker::serveNextPeer);
}

SocketPingTicker::~SocketPingTicker() = default;

bool SocketPingTicker::isListening() const
{
    return server->isListening();
}

void SocketPingTicker::serveNextPeer()
{
    QLocalSocket *peer = server->nextPendingConnection();
    if (!peer)
        return;
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        const qint64 ticks = peer->readAll().size();
        for (qint64 i = 0; i < ticks; ++i) {
            // Read afresh for each byte, because a handler of tick may stop the ticker: three
            // bytes with a stop during the second tick are answered 1, 1, 0.
            const bool ticking = active;
            if (ticking)
                emit tick();
            peer->write(ticking ? "1" : "0");
        }
        peer->flush();
    });
}

} // namespace corvel
