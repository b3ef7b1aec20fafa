#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace corvel {

// What the connection asks of the privileged service when its state changes.
// Each call reaches the service only when it answers; otherwise the call is
// skipped with a warning and the connection goes on, so a missing service
// never blocks a state change.
class ConnectionService
{
public:
    static constexpr int kReplyTimeoutMs = 30000;

    virtual ~ConnectionService() = default;

    // Waits up to a second for the service; false, and the caller skips its
    // calls with a warning, when it is not there.
    virtual bool isReachable() = 0;

    // Which connection to the service the calls go over, counted from 1: a
    // new number means the service was started again, even between two
    // looks; 0 while none was made (or nobody counts).
    virtual quint64 serviceConnection() { return 0; }

    // Waited for up to kReplyTimeoutMs; false when the service refused,
    // did not answer in time or is not running.
    virtual bool flushDns() = 0;
    virtual bool clearSavedRoutes() = 0;
    virtual bool refreshKillSwitch(bool enabled) = 0;
    // The user's disconnect: the block the kill switch holds after a
    // connection's tunnel ended is lifted.
    virtual bool releaseKillSwitch() = 0;
    // Whether the service holds that block (false also when it does not answer).
    virtual bool isKillSwitchHeld() = 0;
    // Whether that block was set by another user, who may have left the
    // machine (false also when it does not answer).
    virtual bool isHeldBlockAnotherUsers() = 0;
    // IPv6 routed again: what a tunnel's own stop does, for the user's
    // disconnect of a tunnel that could not stop itself (its service died).
    virtual bool restoreIpv6Routing() = 0;

    // Not waited for.
    virtual void routeAddList(const QString &gateway, const QStringList &addresses) = 0;
    virtual void routeDeleteList(const QString &gateway, const QStringList &addresses) = 0;
    // The answer arrives later on the context's thread; false also when the
    // call could not be made.
    virtual void flushDnsLater(QObject *context, std::function<void(bool flushed)> done) = 0;

    // Connects the service's network-change and wake-up signals, queued and
    // once only, to the receiver's slot (given with SLOT()).
    virtual void connectNetworkEvents(QObject *receiver, const char *slot) = 0;
};

} // namespace corvel
