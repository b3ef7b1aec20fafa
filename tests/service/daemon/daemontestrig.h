#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "common/logging/logobserver.h"
#include "service/network/firewall/firewall.h"
#include "tests/doubles/platform/firewall/inmemorynftables.h"

#include <functional>

// A daemon whose activation failure has no kill switch to lift.
inline const std::function<bool()> kNoKillSwitch;

// What a test of the tunnel daemon sets up once: a firewall over an
// in-memory nftables (the daemon creates one), and every class logger's
// message as "Class: message".
inline std::shared_ptr<QStringList> prepareDaemonTest()
{
    corvel::Firewall::usePlatform({ std::make_shared<corvel::InMemoryNftables>() });
    auto logged = std::make_shared<QStringList>();
    corvel::setLogObserver([logged](const QString &className, corvel::LogLevel, const QString &message) {
        logged->append(className + QStringLiteral(": ") + message);
    });
    return logged;
}
