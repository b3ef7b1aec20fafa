#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "platform/faults/result.h"

namespace corvel {

class ServiceUnits;
class SystemdNotifier;

// The base of a service program: its command-line forms against the
// service's unit, and its run, under systemd (the notification socket tells
// systemd its state) or in a console. A service overrides the virtual
// operations; its stop may finish later, when isStopComplete answers true or
// the service quits the application itself.
class ServiceBase
{
public:
    using Output = std::function<void(const QString &)>;

    ServiceBase(int argc, char **argv, const QString &name, ServiceUnits &units, const SystemdNotifier &notifier);
    virtual ~ServiceBase() = default;

    // Runs the form the command line asks for; its exit code.
    int exec();

    QString serviceName() const { return name; }
    void setServiceDescription(const QString &text) { description = text; }
    QString serviceDescription() const { return description; }
    // During a stop under systemd, a progress larger than any since the stop
    // began gives the stop more time and shows its step (when given) as the
    // unit's status; nothing else.
    void reportStopProgress(quint64 progress, const QString &stepText = {});
    // How systemd asks the service to stop (its termination signal): told
    // to systemd as the stop's beginning, then run; the application quits
    // once the stop is complete.
    void requestStop();

    // Where the forms print; standard output and error by default.
    void setOutput(Output out, Output err);

protected:
    virtual void start() = 0;
    virtual void stop() {}
    virtual bool isStopComplete() { return true; }
    // Whether a run of this program outside systemd (its console form)
    // serves now; the status form reports it as running.
    virtual bool isRunningInConsole() const { return false; }
    virtual void createApplication(int &argc, char **argv) = 0;
    virtual int executeApplication() = 0;
    // The application object, once created.
    virtual QCoreApplication *applicationObject() const = 0;
    virtual void deleteApplication() = 0;

private:
    int install(const QString &account);
    int uninstall();
    int runOrStartTheUnit();
    // Runs the application with start() from its event loop; nullopt when
    // no application could be made.
    std::optional<int> runApplication(bool underSystemd);
    void notify(const QByteArrayList &lines);
    void explainFailure(const platform::Failure &failure);
    void explainUnavailable();
    // The name as the forms print it: Latin-1.
    QString printedName() const { return QString::fromLatin1(name.toLatin1()); }

    QString name;
    ServiceUnits &units;
    const SystemdNotifier &notifier;
    QString description;
    QStringList args;
    Output out;
    Output err;
    // Only while running under systemd.
    bool underSystemd = false;
    bool stopping = false;
    quint64 highestProgress = 0;
    // Kept alive for the application object.
    int appArgc = 0;
    QList<QByteArray> appArgData;
    std::vector<char *> appArgv;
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

} // namespace corvel
