#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

#include "service/network/dns/dnsutilswindows.h"

namespace corvel {

class ResolverCache;

// What the routing object reaches on the machine, and how long it waits.
struct RouterPlatform
{
    static constexpr int kFlushBudgetMs = 3000;
    static constexpr int kResetWaitMs = 30000;

    ResolverCache *resolverCache = nullptr;
    DnsPlatform dns;
    // The resolver cache flush through ipconfig, when the system lacks the
    // flush function.
    int flushBudgetMs = kFlushBudgetMs;
    // Each of the two IP-stack reset commands.
    int resetWaitMs = kResetWaitMs;

    static RouterPlatform system();
};

// The one object behind the routing facade: the resolver cache, the IP-stack
// reset and the resolvers of the tunnel interface. Every call comes from the
// service's main thread.
class RouterWin : public QObject
{
    Q_OBJECT

public:
    // The process's object, made on first use over this machine.
    static RouterWin &Instance();

    explicit RouterWin(const RouterPlatform &platform, QObject *parent = nullptr);

    // False while an owned DNS command runs; ipconfig only when the system
    // has no flush function.
    bool flushDns();
    // "netsh int ip reset", then "netsh winsock reset"; nothing is reported.
    void resetIpStack();

    bool updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers);
    bool restoreResolvers();

    DnsUtilsWindows *dnsUtil() const { return m_dnsUtil; }

private:
    void runAndWait(const QString &program, const QStringList &arguments);

    RouterPlatform m_platform;
    DnsUtilsWindows *m_dnsUtil = nullptr;
};

} // namespace corvel
