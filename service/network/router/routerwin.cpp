/*
 * Flushes the Windows resolver cache, resets the IP stack and hands resolver changes to the DNS
 * helper. A flush tries the system function first and falls back to a command-line tool where that
 * function is missing. The reset runs two tools one after the other, with a bounded wait for each
 * and no result for the caller.
 */
#include "service/network/router/routerwin.h"

#include <QProcess>

#include "platform/network/resolvercache.h"
#include "service/network/dns/owneddnscommand.h"
#include "service/network/dns/systemtools.h"

namespace corvel {

RouterPlatform RouterPlatform::system()
{
    RouterPlatform platform;
    platform.resolverCache = &ResolverCache::system();
    platform.dns = DnsPlatform::system();
    return platform;
}

RouterWin &RouterWin::Instance()
{
    static RouterWin router(RouterPlatform::system());
    return router;
}

RouterWin::RouterWin(const RouterPlatform &platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_dnsUtil(new DnsUtilsWindows(platform.dns, this))
{
    // A caller may leave the cache null; it is filled in here so that flushDns can use it
    // unchecked.
    if (!m_platform.resolverCache)
        m_platform.resolverCache = &ResolverCache::system();
}

bool RouterWin::flushDns()
{
    if (WindowsDns::ownedDnsCommandPending())
        return false;
    const std::optional<QString> systemDirectory = readableSystemDirectory();
    if (!systemDirectory)
        return false;
    // A flush that failed is final and does not lead to ipconfig; a missing flush function alone
    // leaves the switch and goes on to the tool below.
    switch (m_platform.resolverCache->flush(*systemDirectory)) {
    case ResolverCache::FlushResult::Flushed:
        return true;
    case ResolverCache::FlushResult::Failed:
        return false;
    case ResolverCache::FlushResult::Missing:
        break;
    }
    const std::optional<QString> ipconfig = systemToolPath(QStringLiteral("ipconfig"));
    return ipconfig
           && WindowsDns::runOwnedDnsCommand(*ipconfig, { QStringLiteral("/flushdns") }, m_platform.flushBudgetMs);
}

void RouterWin::resetIpStack()
{
    // By absolute path: a bare name would be looked up where this privileged
    // service cannot vouch for what it finds.
    const std::optional<QString> netsh = systemToolPath(QStringLiteral("netsh"));
    if (!netsh)
        return;
    // The second reset starts after the first has ended or its wait has run out, so with the
    // default of 30,000 ms this call can block for about a minute.
    runAndWait(*netsh, { QStringLiteral("int"), QStringLiteral("ip"), QStringLiteral("reset") });
    runAndWait(*netsh, { QStringLiteral("winsock"), QStringLiteral("reset") });
}

// Blocks until the program ends or the wait runs out, and ignores exit code and outcome. The
// process object is on the heap because it may have to outlive this call; being a child of the
// router, it goes with the router at the latest.
void RouterWin::runAndWait(const QString &program, const QStringList &arguments)
{
    auto *process = new QProcess(this);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A reset that outlives the wait is left to finish rather than cut off
    // half way; the object goes when it ends.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A program that fails to start emits no finished signal, so the object is released here
    // instead. Other errors are left alone, since the process may still be running or its finished
    // signal still to come.
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    // Both handlers are connected before this, as a failed start can be reported during the start
    // or the wait. deleteLater defers the deletion to the event loop, which keeps the pointer
    // valid for the wait below.
    process->start(program, arguments);
    process->waitForFinished(m_platform.resetWaitMs);
}

bool RouterWin::updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers)
{
    return m_dnsUtil->updateResolvers(interfaceAlias, resolvers);
}

bool RouterWin::restoreResolvers()
{
    return m_dnsUtil->restoreResolvers();
}

} // namespace corvel
