#pragma once

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <deque>

#include "platform/service/servicemanager.h"

namespace corvel {

// An in-memory service manager that records every installation, control and
// status report. Its dispatcher runs the service main, then delivers the
// controls a test posts until the service reports itself stopped.
class RecordingServiceManager : public ServiceManager
{
public:
    bool isAvailable() const override { return true; }
    QString refusalOf(const ServiceInstallation &installation) const override;
    platform::Status install(const ServiceInstallation &installation) override;
    platform::Status uninstall(const QString &name) override;
    bool isInstalled(const QString &name) override;
    bool isInstalledAs(const ServiceInstallation &installation) override;
    bool isRunning(const QString &name) override;
    platform::Status start(const QString &name, const QStringList &arguments) override;
    platform::Status control(const QString &name, quint32 code) override;
    platform::Result<bool> runDispatcher(const QString &name,
                                         const std::function<void(const QStringList &)> &serviceMain) override;
    platform::Status registerControlHandler(const QString &name, const std::function<void(quint32)> &handler) override;
    void reportStatus(const ServiceStatusReport &status) override;
    void reportErrorEvent(const QString &name, const QString &message) override;

    // Script: the dispatcher's answer (true runs the service), whether the
    // service is installed and running, whether operations succeed.
    void setDispatcherAnswer(const platform::Result<bool> &answer);
    void setInstalled(bool installed);
    // An installed service registered as an earlier version did.
    void setRegistrationOutdated(bool outdated);
    void setRefusal(const QString &refusal);
    void setRunning(bool running);
    // Whether a stop control succeeds and ends the running service.
    void setStopSucceeds(bool succeeds);
    // Whether operations succeed; one that does not is refused with
    // kRefusal.
    void setOperationsSucceed(bool succeed);
    static constexpr const char *kRefusal = "the recording manager is told to refuse";
    void setServiceArguments(const QStringList &arguments);

    // From the test's thread: a control as the manager would send it.
    void postControl(quint32 code);

    QList<ServiceStatusReport> statusReports() const;
    QList<ServiceInstallation> installations() const;
    QList<quint32> sentControls() const;
    QStringList startedWith() const;
    QStringList errorEvents() const;
    int startCalls() const;
    // Any call at all reached this manager.
    bool touched() const;
    // A registration was removed while its service ran.
    bool removedWhileRunning() const;

private:
    mutable QMutex mutex;
    QWaitCondition controlPosted;
    platform::Result<bool> dispatcherAnswer = true;
    bool installed = false;
    bool outdated = false;
    QString refusal;
    bool running = false;
    bool stopSucceeds = true;
    bool removedRunning = false;
    bool succeed = true;
    bool anyCall = false;
    bool stopped = false;
    QStringList serviceArguments;
    std::function<void(quint32)> handler;
    std::deque<quint32> pendingControls;
    QList<ServiceStatusReport> reports;
    QList<ServiceInstallation> installs;
    QList<quint32> controls;
    QStringList startArguments;
    int starts = 0;
    QStringList events;
};

} // namespace corvel
