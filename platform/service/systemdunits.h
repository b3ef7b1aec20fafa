#pragma once

#include <QString>
#include <QStringList>

#include "platform/service/serviceunits.h"

namespace corvel {

// The service's unit under systemd: a unit file in the administrator's
// folder, enabled, started and stopped through systemctl. Works only where
// systemd runs the machine (PID 1); elsewhere every change is refused and
// unavailableReason() says so.
class SystemdUnits : public ServiceUnits
{
public:
    struct Settings
    {
        QString unitFolder = QStringLiteral("/etc/systemd/system");
        QString systemctl = QStringLiteral("/usr/bin/systemctl");
    };

    SystemdUnits() = default;
    explicit SystemdUnits(Settings settings);

    // Whether systemd runs this machine.
    static bool systemdIsRunning();

    QString unavailableReason() const override;
    // The service runs as root, from a path systemd can run.
    QString refusalOf(const ServiceUnit &unit) const override;
    platform::Status install(const ServiceUnit &unit) override;
    platform::Status remove(const QString &name) override;
    bool isInstalled(const QString &name) const override;
    // The unit file holds the text install writes.
    bool isInstalledAs(const ServiceUnit &unit) const override;
    bool isActive(const QString &name) const override;
    platform::Status start(const QString &name) override;
    platform::Status stop(const QString &name) override;

private:
    QString unitPath(const QString &name) const;
    // "systemctl <verb>" refused with its exit code, or ETIMEDOUT.
    platform::Status systemctl(const QStringList &arguments) const;

    Settings settings;
};

} // namespace corvel
