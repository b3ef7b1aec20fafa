#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/faults/result.h"

namespace corvel {

enum class ServiceState : quint32 {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};

namespace ServiceControlCode {
constexpr quint32 Stop = 1;
constexpr quint32 Pause = 2;
constexpr quint32 Continue = 3;
constexpr quint32 Interrogate = 4;
constexpr quint32 Shutdown = 5;
// Our own code for the start-up call the service main makes itself.
constexpr quint32 StartUp = 256;
} // namespace ServiceControlCode

namespace ServiceAccepts {
constexpr quint32 Stop = 0x1;
constexpr quint32 PauseContinue = 0x2;
constexpr quint32 Shutdown = 0x4;
} // namespace ServiceAccepts

// The record the service reports to the service manager.
struct ServiceStatusReport
{
    ServiceState state = ServiceState::Stopped;
    quint32 controlsAccepted = 0;
    int exitCode = 0;
    quint32 checkpoint = 0;
    quint32 waitHint = 0;
    // What the service is doing, in words (the step of its stop); empty:
    // the state says it.
    QString text = {};

    bool operator==(const ServiceStatusReport &) const = default;
};

// Service types as the manager knows them.
constexpr quint32 kOwnProcessService = 0x10;
constexpr quint32 kInteractiveService = 0x100;

struct ServiceInstallation
{
    QString name;
    quint32 serviceType = kOwnProcessService;
    QString displayName;
    QString executablePath;
    bool automaticStart = false;
    // Empty: the local system account.
    QString account;
    QString password;
    QString description;
};

// The system's service manager as the service program uses it. Where it is
// not available every operation fails, and unavailableReason() says why.
class ServiceManager
{
public:
    virtual ~ServiceManager() = default;

    virtual bool isAvailable() const = 0;
    // Why the control forms cannot work here, in words; empty when they can.
    virtual QString unavailableReason() const { return {}; }

    // Why this installation cannot be registered here, in words; empty
    // when it can.
    virtual QString refusalOf(const ServiceInstallation &installation) const
    {
        Q_UNUSED(installation)
        return {};
    }
    // Registers the service; an earlier registration of its name is replaced.
    // Each operation answers the step that failed: the manager's own words
    // or the file call and its errno.
    virtual platform::Status install(const ServiceInstallation &installation) = 0;
    virtual platform::Status uninstall(const QString &name) = 0;
    virtual bool isInstalled(const QString &name) = 0;
    // Whether the service is registered exactly as this installation would
    // register it; false for an outdated registration.
    virtual bool isInstalledAs(const ServiceInstallation &installation) { return isInstalled(installation.name); }
    // False when the service is unknown or stopped.
    virtual bool isRunning(const QString &name) = 0;
    virtual platform::Status start(const QString &name, const QStringList &arguments) = 0;
    // Sends a control (stop, pause, continue or a user code 128-255).
    virtual platform::Status control(const QString &name, quint32 code) = 0;

    // Hands the calling thread to the manager's dispatcher, which calls
    // serviceMain with the service's arguments on another thread; returns
    // when the service has ended: true. False at once when the manager did
    // not start this process (it runs in a console); else why the
    // dispatcher could not run.
    virtual platform::Result<bool> runDispatcher(const QString &name,
                                                 const std::function<void(const QStringList &)> &serviceMain) = 0;
    // Called from serviceMain; the handler gets every control code.
    virtual platform::Status registerControlHandler(const QString &name,
                                                    const std::function<void(quint32)> &handler) = 0;
    virtual void reportStatus(const ServiceStatusReport &status) = 0;
    // One error line in the system's event log under the service's name.
    virtual void reportErrorEvent(const QString &name, const QString &message) = 0;

    // What this build runs against: systemd.
    static ServiceManager &system();
};

} // namespace corvel
