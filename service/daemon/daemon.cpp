/*
 * Makes a daemon the process's instance and its peer-traffic hooks while it lives, and answers
 * about tunnels from m_connections. Nothing here adds to that map, so unless a derived class does,
 * the status is not connected and deactivation succeeds.
 */
#include "service/daemon/daemon.h"

#include "common/logging/classloggers.h"

namespace corvel {

namespace {

Daemon *g_daemon = nullptr;

} // namespace

Daemon::Daemon(QObject *parent)
    : QObject(parent)
{
    class_loggers::daemon.debug() << "Daemon created";
    g_daemon = this;
    registerHooks();
}

Daemon::~Daemon()
{
    class_loggers::daemon.debug() << "Daemon released";
    withdrawHooks();
    // A daemon built later may have taken the place, and keeps it.
    if (g_daemon == this)
        g_daemon = nullptr;
}

Daemon *Daemon::instance()
{
    return g_daemon;
}

// Without a tunnel backend there is nothing to bring up.
bool Daemon::activate(const InterfaceConfig &)
{
    return false;
}

bool Daemon::deactivate(bool)
{
    return m_connections.isEmpty();
}

QJsonObject Daemon::getStatus()
{
    return { { QStringLiteral("connected"), !m_connections.isEmpty() } };
}

void Daemon::prepareActivation(const InterfaceConfig &, int)
{
}

void Daemon::applySplitTunnel(const InterfaceConfig &, int)
{
}

bool Daemon::run(Operation, const InterfaceConfig &)
{
    return true;
}

bool Daemon::supportServerSwitching(const InterfaceConfig &) const
{
    return false;
}

bool Daemon::switchServer(const InterfaceConfig &)
{
    return false;
}

bool Daemon::hasTunnelWithAddress(const QString &address)
{
    if (m_connections.size() != 1 || !tunnelUtility())
        return false;
    const InterfaceConfig &config = m_connections.first().config;
    return config.carriesProxyCore && config.deviceIpv4Address.section(u'/', 0, 0) == address;
}

} // namespace corvel
