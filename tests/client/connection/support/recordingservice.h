/*
 * Keeps route, DNS and kill switch requests in one list of strings, so a test can compare their
 * order as well as their arguments; asking for reachability or connecting the network events
 * leaves no entry. Requests that return a result share one helper, which records first, then runs
 * the test's hook and reads the answer last, so the hook can still change what the caller gets.
 */
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

#include "client/connection/connectionservice.h"

// Stands in for the privileged service: records every call in order as text
// ("routeAddList 10.8.0.1 1.1.1.1,1.0.0.1") and answers as the test says.
class RecordingService : public QObject, public corvel::ConnectionService
{
    Q_OBJECT
public:
    QStringList calls;
    bool reachable = true;
    bool answer = true;
    // Runs inside a waited-for call, as a nested event loop would.
    std::function<void(const QString &call)> duringWait;

    bool isReachable() override { return reachable; }
    bool flushDns() override { return waited(QStringLiteral("flushDns")); }
    bool clearSavedRoutes() override { return waited(QStringLiteral("clearSavedRoutes")); }
    bool refreshKillSwitch(bool enabled) override
    {
        return waited(QStringLiteral("refreshKillSwitch ") + (enabled ? "true" : "false"));
    }
    void routeAddList(const QString &gateway, const QStringList &addresses) override
    {
        calls << QStringLiteral("routeAddList %1 %2").arg(gateway, addresses.join(','));
    }
    void routeDeleteList(const QString &gateway, const QStringList &addresses) override
    {
        calls << QStringLiteral("routeDeleteList %1 %2").arg(gateway, addresses.join(','));
    }
    void flushDnsLater(QObject *, std::function<void(bool)> done) override
    {
        calls << QStringLiteral("flushDnsLater");
        done(answer);
    }
    void connectNetworkEvents(QObject *receiver, const char *slot) override
    {
        // The slot name arrives as text, hence the string-based connect. Repeating it for the same
        // receiver and slot adds nothing, and delivery waits for the receiver's event loop.
        connect(this, SIGNAL(networkChanged()), receiver, slot, Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        connect(this, SIGNAL(wakeup()), receiver, slot, Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }

signals:
    void networkChanged();
    void wakeup();

private:
    bool waited(const QString &call)
    {
        calls << call;
        if (duringWait)
            duringWait(call);
        return answer;
    }
};
