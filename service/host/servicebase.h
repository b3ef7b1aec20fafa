#pragma once

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/faults/result.h"

namespace corvel {

class ServiceManager;
class ServiceBasePrivate;

// Talks to the service manager about the installed service of this name,
// from another process (the command-line forms).
class ServiceController
{
public:
    ServiceController(const QString &name, ServiceManager &manager);

    bool isInstalled() const;
    bool isRunning() const;
    // Each answers the manager's refusal or the step that failed.
    platform::Status start(const QStringList &arguments);
    // Done once the service no longer runs.
    platform::Status stop();
    platform::Status pause();
    platform::Status resume();
    // A user code, 0 to 127, to the running service.
    platform::Status sendCommand(int code);
    platform::Status uninstall();

private:
    QString name;
    ServiceManager &manager;
};

// The base of a service program: its command-line forms, its run under the
// service manager or as a console program, and the status it reports. A
// service overrides the virtual operations; its stop may finish later, when
// isStopComplete answers true or the service quits the application itself.
class ServiceBase
{
public:
    enum StartupType { AutoStartup = 0, ManualStartup = 1 };
    enum ServiceFlag { CanBeSuspended = 0x1, CannotBeStopped = 0x2, NeedsStopOnShutdown = 0x4 };
    using Output = std::function<void(const QString &)>;

    ServiceBase(int argc, char **argv, const QString &name, ServiceManager &manager);
    virtual ~ServiceBase();

    // Runs the form the command line asks for; its exit code.
    int exec();

    QString serviceName() const;
    void setServiceDescription(const QString &description);
    QString serviceDescription() const;
    // Raises the stop-pending checkpoint when the value is larger than any
    // reported since the stop request; nothing outside a service run.
    void reportStopProgress(quint64 progress);
    // The same, with the stop step in words for the service manager.
    void reportStopProgress(quint64 progress, const QString &stepText);
    // A stop asked from inside the process (a termination signal, which is
    // how systemd asks): reported to the manager as stop-pending, then run
    // like the manager's own stop control.
    void requestStop();

    // Where the forms print; standard output and error by default.
    void setOutput(Output out, Output err);

    static ServiceBase *instance();

protected:
    virtual void start() = 0;
    virtual void stop() {}
    virtual bool isStopComplete() { return true; }
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int code) { Q_UNUSED(code) }
    // Whether a run of this program outside the service manager (its
    // console form) serves now; the status form reports it as running.
    virtual bool isRunningInConsole() const { return false; }
    virtual void createApplication(int &argc, char **argv) = 0;
    virtual int executeApplication() = 0;
    // The application object, once created.
    virtual QCoreApplication *applicationObject() const = 0;
    virtual void deleteApplication() = 0;

private:
    friend class ServiceBasePrivate;
    friend class ServiceControllerHandler;
    friend class ServiceStarter;
    std::unique_ptr<ServiceBasePrivate> d;
};

// The service with its application object of type App.
template <typename App>
class Service : public ServiceBase
{
public:
    using ServiceBase::ServiceBase;
    ~Service() override { deleteApplication(); }

protected:
    App *application() const { return app; }
    void createApplication(int &argc, char **argv) override { app = new App(argc, argv); }
    int executeApplication() override { return App::exec(); }
    QCoreApplication *applicationObject() const override { return app; }
    void deleteApplication() override
    {
        delete app;
        app = nullptr;
    }

private:
    App *app = nullptr;
};

// Lives in the main thread and runs each control the manager sends as a call
// on the service object, then lets the waiting manager thread go on.
class ServiceControllerHandler : public QObject
{
public:
    explicit ServiceControllerHandler(ServiceBasePrivate *d);

protected:
    void customEvent(QEvent *event) override;

private:
    ServiceBasePrivate *d;
};

// Starts the service object from the event loop of a console run.
class ServiceStarter : public QObject
{
public:
    explicit ServiceStarter(ServiceBase *service);
    void slotStart();

private:
    ServiceBase *service;
};

// Keeps the service running when the interactive user logs off: the
// end-of-session message with the log-off flag is swallowed.
class ServiceAppEventFilter : public QAbstractNativeEventFilter
{
public:
    static constexpr quint32 kEndSessionMessage = 0x0016;
    static constexpr quintptr kLogoffFlag = 0x80000000;

    // The part of a system message the filter looks at.
    struct SystemMessage
    {
        quint32 message = 0;
        quintptr lParam = 0;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    static bool swallows(const SystemMessage &message);
};

} // namespace corvel
