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
inline Logger wgDaemonServer(QStringLiteral("WgDaemonServer"));

} // namespace corvel::class_loggers
