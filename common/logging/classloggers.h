#pragma once

#include "common/logging/logger.h"

// The loggers of the classes that log through a logger of their own, built
// before main with the class name as tag.
namespace corvel::class_loggers {

inline Logger usersController(QStringLiteral("UsersController"));
inline Logger xrayInstaller(QStringLiteral("XrayInstaller"));
inline Logger xrayConfigurator(QStringLiteral("XrayConfigurator"));
inline Logger focusController(QStringLiteral("FocusController"));
inline Logger localSocketController(QStringLiteral("LocalSocketController"));

// The service's.
inline Logger wgDaemonServer(QStringLiteral("WgDaemonServer"));
inline Logger daemon(QStringLiteral("Daemon"));
inline Logger linuxDaemon(QStringLiteral("LinuxDaemon"));
inline Logger daemonLocalServer(QStringLiteral("DaemonLocalServer"));
inline Logger daemonLocalServerConnection(QStringLiteral("DaemonLocalServerConnection"));
inline Logger networkWatcher(QStringLiteral("NetworkWatcher"));
inline Logger pingHelper(QStringLiteral("PingHelper"));
inline Logger dnsPingSender(QStringLiteral("DnsPingSender"));
inline Logger icmpPingSender(QStringLiteral("IcmpPingSender"));
inline Logger firewall(QStringLiteral("Firewall"));
inline Logger linuxDnsUtils(QStringLiteral("LinuxDnsUtils"));
inline Logger linuxRouter(QStringLiteral("LinuxRouter"));
inline Logger errnoText(QStringLiteral("ErrnoText"));

} // namespace corvel::class_loggers
