#include "service/host/servicebase.h"

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <climits>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/modulepath.h"
#include "platform/service/servicemanager.h"

namespace corvel {

namespace {

ServiceBase *g_service = nullptr;

constexpr int kStopWaitHintMs = 5000;
constexpr int kDispatcherWaitMs = 20000;
constexpr int kHandlerThreadWaitMs = 1000;
constexpr int kEventBase = QEvent::User; // 1000
constexpr int kStopEvent = kEventBase + 1;
constexpr int kPauseEvent = kEventBase + 2;
constexpr int kContinueEvent = kEventBase + 3;
constexpr int kFirstCommandEvent = kEventBase + 128;
constexpr int kLastCommandEvent = kEventBase + 255;
constexpr int kStartUpEvent = kEventBase + 256;

void writeTo(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The program's own file as the kernel reports it. The control forms run
// before any application object exists, and the command line may name the
// program through PATH or by a path relative to another folder.
QString programFilePath()
{
    std::string path;
    const std::size_t length = platform::runningModulePath(PATH_MAX, path);
    if (length == 0 || length >= PATH_MAX)
        return {};
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString usageText(const QString &program)
{
    return QStringLiteral("\n%1 -[i|u|e|t|p|r|c|v|h]\n"
                          "\t-i(nstall) [account] [password]\t: Register the service, under the given account and password if any\n"
                          "\t-u(ninstall)\t: Remove the service's registration.\n"
                          "\t-e(xec)\t\t: Run in this console instead of under the service manager, for debugging.\n"
                          "\t-t(erminate)\t: Ask the running service to stop.\n"
                          "\t-p(ause)\t: Ask the running service to pause.\n"
                          "\t-r(esume)\t: Ask a paused service to carry on.\n"
                          "\t-c(ommand) num\t: Send the control code num to the service.\n"
                          "\t-v(ersion)\t: Show the service's name, path and state.\n"
                          "\t-h(elp)   \t: Show these lines\n"
                          "\tNo arguments\t: Run as the service.\n")
        .arg(program);
}

} // namespace

// The dispatcher's thread: blocks in the manager's dispatcher for the life
// of the service and notes whether it could not start.
class HandlerThread : public QThread
{
public:
    explicit HandlerThread(ServiceBasePrivate *d) : d(d) {}
    bool success = true;
    bool console = false;

protected:
    void run() override;

private:
    ServiceBasePrivate *d;
};

class ServiceBasePrivate
{
public:
    ServiceBasePrivate(ServiceBase *q, const QString &name, ServiceManager &manager)
        : q(q), name(name), manager(manager), controller(name, manager)
    {
    }

    bool runAsService();
    int runAsConsole();
    ServiceInstallation installation(const QString &account, const QString &password) const;
    void serviceMain(const QStringList &serviceArguments);
    void controlHandler(quint32 code);
    void report();
    void handleEvent(int type);
    void prepareApplicationArguments(const QStringList &list);
    void explainFailure(const platform::Failure &failure);
    void explainUnavailable();
    void enterStopPending();

    ServiceBase *q;
    QString name;
    ServiceManager &manager;
    QString description;
    ServiceBase::StartupType startupType = ServiceBase::ManualStartup;
    int serviceFlags = 0;
    ServiceController controller;
    // Why the manager did not start the service for its console run.
    std::optional<platform::Failure> startFailure;
    QStringList args;
    ServiceBase::Output out = [](const QString &text) { writeTo(stdout, text); };
    ServiceBase::Output err = [](const QString &text) { writeTo(stderr, text); };

    // The system part: only while running under the service manager.
    bool systemPart = false;
    ServiceStatusReport status;
    bool statusHandle = false;
    quint64 highestProgress = 0;
    QStringList serviceArgs;
    QMutex mutex;
    QWaitCondition condition;
    bool eventHandled = false;
    QSemaphore startSemaphore;
    QSemaphore startSemaphore2;
    ServiceControllerHandler *handler = nullptr;

    // Kept alive for the application object.
    int appArgc = 0;
    QList<QByteArray> appArgData;
    std::vector<char *> appArgv;
};

void HandlerThread::run()
{
    const platform::Result<bool> served = d->manager.runDispatcher(d->name, [this](const QStringList &arguments) {
        d->serviceMain(arguments);
    });
    if (served && *served)
        return;
    success = false;
    if (served)
        console = true;
    else
        d->manager.reportErrorEvent(d->name, QStringLiteral("The Service failed to start [%1]")
                                                     .arg(QString::fromStdString(served.failure().text())));
    d->startSemaphore.release();
}

ServiceController::ServiceController(const QString &name, ServiceManager &manager)
    : name(name), manager(manager)
{
}

bool ServiceController::isInstalled() const { return manager.isInstalled(name); }
bool ServiceController::isRunning() const { return manager.isRunning(name); }
platform::Status ServiceController::start(const QStringList &arguments) { return manager.start(name, arguments); }
platform::Status ServiceController::pause() { return manager.control(name, ServiceControlCode::Pause); }
platform::Status ServiceController::resume() { return manager.control(name, ServiceControlCode::Continue); }
platform::Status ServiceController::uninstall() { return manager.uninstall(name); }

platform::Status ServiceController::stop()
{
    if (platform::Status sent = manager.control(name, ServiceControlCode::Stop); !sent)
        return sent;
    for (int i = 0; i < 10 && manager.isRunning(name); ++i)
        QThread::msleep(200);
    if (manager.isRunning(name))
        return platform::Failure::refused("stop", "the service still runs");
    return {};
}

platform::Status ServiceController::sendCommand(int code)
{
    if (code < 0 || code >= 128)
        return platform::Failure::refused("control", "a command is a number from 0 to 127");
    if (!manager.isRunning(name))
        return platform::Failure::refused("control", "the service does not run");
    return manager.control(name, quint32(code + 128));
}

ServiceBase::ServiceBase(int argc, char **argv, const QString &name, ServiceManager &manager)
{
    QString serviceName = name;
    if (serviceName.size() > 255) {
        qWarning("Service: '%s' is longer than 255 characters.", qPrintable(serviceName));
        serviceName.truncate(255);
    }
    if (serviceName.contains(QLatin1Char('\\'))) {
        qWarning("Service: '%s' contains backslashes '\\'.", qPrintable(serviceName));
        serviceName.replace(QLatin1Char('\\'), QChar(0));
    }
    d = std::make_unique<ServiceBasePrivate>(this, serviceName, manager);
    for (int i = 0; i < argc; ++i)
        d->args.append(QString::fromLocal8Bit(argv[i]));
    g_service = this;
}

ServiceBase::~ServiceBase()
{
    if (g_service == this)
        g_service = nullptr;
}

ServiceBase *ServiceBase::instance() { return g_service; }
QString ServiceBase::serviceName() const { return d->name; }
void ServiceBase::setServiceDescription(const QString &description) { d->description = description; }
QString ServiceBase::serviceDescription() const { return d->description; }

void ServiceBase::setOutput(Output out, Output err)
{
    d->out = std::move(out);
    d->err = std::move(err);
}

int ServiceBase::exec()
{
    const QString form = d->args.value(1);
    const QString latinName = QString::fromLatin1(d->name.toLatin1());
    if (form == QLatin1String("-i") || form == QLatin1String("-install")) {
        const ServiceInstallation installation = d->installation(d->args.value(2), d->args.value(3));
        const bool installed = d->controller.isInstalled();
        if (installed && d->manager.isInstalledAs(installation)) {
            d->err(QStringLiteral("The service %1 is already installed\n").arg(latinName));
            return 0;
        }
        // An outdated registration (an earlier version's, or another
        // folder's) is replaced: installing this program means that.
        const QString refusal = d->manager.refusalOf(installation);
        const platform::Status registered =
            installation.executablePath.isEmpty()
                ? platform::Status(platform::Failure::refused("install", "the program's own file is not found"))
            : !refusal.isEmpty() ? platform::Status(platform::Failure::refused("install", refusal.toStdString()))
                                 : d->manager.install(installation);
        if (!registered) {
            d->err(QStringLiteral("The service %1 could not be installed\n").arg(latinName));
            if (!refusal.isEmpty())
                d->err(refusal + QLatin1Char('\n'));
            else
                d->explainFailure(registered.failure());
            d->explainUnavailable();
            return -1;
        }
        if (!installed) {
            d->out(QStringLiteral("The service %1 has been installed under: %2\n").arg(latinName, installation.executablePath));
            return 0;
        }
        d->out(QStringLiteral("The service %1 has been updated under: %2\n").arg(latinName, installation.executablePath));
        if (d->controller.isRunning())
            d->out(QStringLiteral("It runs on as registered before until it is restarted.\n"));
        return 0;
    }
    if (form == QLatin1String("-u") || form == QLatin1String("-uninstall")) {
        if (!d->controller.isInstalled()) {
            d->err(QStringLiteral("The service %1 is not installed\n").arg(latinName));
            d->explainUnavailable();
            return 0;
        }
        // A service removed while it runs would run on unknown to its
        // manager: it stops first, undoing its changes to the machine.
        if (d->controller.isRunning()) {
            if (const platform::Status stopped = d->controller.stop(); !stopped) {
                d->err(QStringLiteral("The service %1 could not be uninstalled\n").arg(latinName));
                d->err(QStringLiteral("It runs and did not stop.\n"));
                d->explainFailure(stopped.failure());
                return -1;
            }
        }
        if (const platform::Status removed = d->controller.uninstall(); !removed) {
            d->err(QStringLiteral("The service %1 could not be uninstalled\n").arg(latinName));
            d->explainFailure(removed.failure());
            return -1;
        }
        d->out(QStringLiteral("The service %1 has been uninstalled.\n").arg(latinName));
        return 0;
    }
    if (form == QLatin1String("-v") || form == QLatin1String("-version")) {
        d->out(QStringLiteral("The service\n\t%1\n\t%2\n\n").arg(latinName, d->args.value(0)));
        d->out(QStringLiteral("is %1").arg(d->controller.isInstalled() ? QStringLiteral("installed")
                                                                        : QStringLiteral("not installed")));
        const QString running = d->controller.isRunning() ? QStringLiteral("running")
                                : isRunningInConsole()     ? QStringLiteral("running in its console form")
                                                           : QStringLiteral("not running");
        d->out(QStringLiteral(" and %1\n\n").arg(running));
        d->explainUnavailable();
        return 0;
    }
    if (form == QLatin1String("-e") || form == QLatin1String("-exec")) {
        d->args.removeAt(1);
        const int result = d->runAsConsole();
        if (result == -1)
            qWarning("The service could not be executed.");
        return result;
    }
    if (form == QLatin1String("-t") || form == QLatin1String("-terminate")) {
        if (const platform::Status stopped = d->controller.stop(); !stopped) {
            qWarning("The service could not be stopped.");
            d->explainFailure(stopped.failure());
            d->explainUnavailable();
        }
        return 0;
    }
    // The manager's answer to these forms is not the command line's: they
    // succeed as sent, and only the reason of a refusal is told.
    if (form == QLatin1String("-p") || form == QLatin1String("-pause")) {
        if (const platform::Status paused = d->controller.pause(); !paused)
            d->explainFailure(paused.failure());
        return 0;
    }
    if (form == QLatin1String("-r") || form == QLatin1String("-resume")) {
        if (const platform::Status resumed = d->controller.resume(); !resumed)
            d->explainFailure(resumed.failure());
        return 0;
    }
    if (form == QLatin1String("-c") || form == QLatin1String("-command")) {
        if (const platform::Status sent = d->controller.sendCommand(d->args.value(2).toInt()); !sent)
            d->explainFailure(sent.failure());
        return 0;
    }
    if (form == QLatin1String("-h") || form == QLatin1String("-help")) {
        d->out(usageText(d->args.value(0)));
        return 0;
    }
    if (!d->runAsService()) {
        d->err(QStringLiteral("The service %1 could not start\n").arg(latinName));
        if (d->startFailure)
            d->explainFailure(*d->startFailure);
        d->explainUnavailable();
        return -4;
    }
    // systemd learns how the service ended from the process's exit status.
    QMutexLocker lock(&d->mutex);
    return d->status.exitCode;
}

void ServiceBasePrivate::prepareApplicationArguments(const QStringList &list)
{
    appArgData.clear();
    appArgv.clear();
    for (const QString &argument : list)
        appArgData.append(argument.toLocal8Bit());
    for (QByteArray &bytes : appArgData)
        appArgv.push_back(bytes.data());
    appArgv.push_back(nullptr);
    appArgc = int(appArgData.size());
}

// The failed step, where the manager runs here; where it does not,
// explainUnavailable() says why instead.
void ServiceBasePrivate::explainFailure(const platform::Failure &failure)
{
    if (manager.isAvailable())
        err(QString::fromStdString(failure.text()) + QLatin1Char('\n'));
}

void ServiceBasePrivate::explainUnavailable()
{
    const QString reason = manager.unavailableReason();
    if (!reason.isEmpty())
        err(reason + QLatin1Char('\n'));
}

// What -i registers: this program, where it lies, under the name given.
ServiceInstallation ServiceBasePrivate::installation(const QString &account, const QString &password) const
{
    ServiceInstallation installation;
    installation.name = name;
    installation.displayName = name;
    installation.executablePath = programFilePath();
    installation.automaticStart = startupType == ServiceBase::AutoStartup;
    // An own-process service only: a service that may talk to the desktop
    // would expose a privileged process to the logged-on user.
    installation.serviceType = kOwnProcessService;
    if (!account.isEmpty() && !account.endsWith(QLatin1String("\\LocalSystem"), Qt::CaseInsensitive)) {
        installation.account = account.contains(QLatin1Char('\\')) ? account : QStringLiteral(".\\") + account;
        installation.password = password;
    }
    installation.description = description;
    return installation;
}

void ServiceBasePrivate::report()
{
    if (manager.isAvailable() && statusHandle)
        manager.reportStatus(status);
}

bool ServiceBasePrivate::runAsService()
{
    systemPart = true;
    status = ServiceStatusReport{};
    status.controlsAccepted = 0;
    if (serviceFlags & ServiceBase::CanBeSuspended)
        status.controlsAccepted |= ServiceAccepts::PauseContinue;
    if (!(serviceFlags & ServiceBase::CannotBeStopped))
        status.controlsAccepted |= ServiceAccepts::Stop;
    if (serviceFlags & ServiceBase::NeedsStopOnShutdown)
        status.controlsAccepted |= ServiceAccepts::Shutdown;

    HandlerThread thread(this);
    thread.start();
    bool ok = startSemaphore.tryAcquire(1, kDispatcherWaitMs);
    if (ok && !thread.success) {
        ok = false;
        if (thread.console) {
            if (platform::Status started = controller.start(args.mid(1)); !started)
                startFailure = started.failure();
            else
                ok = true;
        }
        thread.wait(kHandlerThreadWaitMs);
        systemPart = false;
        return ok;
    }
    if (!ok) {
        systemPart = false;
        return false;
    }

    QStringList appArguments{args.value(0)};
    appArguments += serviceArgs;
    prepareApplicationArguments(appArguments);
    q->createApplication(appArgc, appArgv.data());
    QCoreApplication *app = q->applicationObject();
    if (!app) {
        systemPart = false;
        return false;
    }
    ServiceAppEventFilter filter;
    app->installNativeEventFilter(&filter);
    handler = new ServiceControllerHandler(this);
    startSemaphore2.release();

    const int exitCode = q->executeApplication();
    {
        QMutexLocker lock(&mutex);
        status.state = ServiceState::Stopped;
        status.text.clear();
        status.exitCode = exitCode;
        status.controlsAccepted = 0;
        status.checkpoint = 0;
        status.waitHint = 0;
        report();
    }
    thread.wait(kHandlerThreadWaitMs);
    delete handler;
    handler = nullptr;
    app->removeNativeEventFilter(&filter);
    q->deleteApplication();
    systemPart = false;
    return true;
}

void ServiceBasePrivate::serviceMain(const QStringList &serviceArguments)
{
    serviceArgs = serviceArguments;
    startSemaphore.release();
    startSemaphore2.acquire();
    const platform::Status registered =
        manager.registerControlHandler(name, [this](quint32 code) { controlHandler(code); });
    statusHandle = registered.ok();
    if (registered)
        controlHandler(ServiceControlCode::StartUp);
    else
        manager.reportErrorEvent(name, QStringLiteral("The Service failed to start [%1]")
                                           .arg(QString::fromStdString(registered.failure().text())));
}

void ServiceBasePrivate::controlHandler(quint32 code)
{
    QMutexLocker lock(&mutex);
    const auto postAndWait = [this](int type) {
        eventHandled = false;
        QCoreApplication::postEvent(handler, new QEvent(QEvent::Type(type)));
        while (!eventHandled)
            condition.wait(&mutex);
    };
    switch (code) {
    case ServiceControlCode::StartUp:
        status.state = ServiceState::StartPending;
        report();
        postAndWait(kStartUpEvent);
        status.state = ServiceState::Running;
        report();
        break;
    case ServiceControlCode::Stop:
    case ServiceControlCode::Shutdown:
        enterStopPending();
        postAndWait(kStopEvent);
        break;
    case ServiceControlCode::Pause:
        status.state = ServiceState::PausePending;
        report();
        postAndWait(kPauseEvent);
        status.state = ServiceState::Paused;
        report();
        break;
    case ServiceControlCode::Continue:
        status.state = ServiceState::ContinuePending;
        report();
        postAndWait(kContinueEvent);
        status.state = ServiceState::Running;
        report();
        break;
    default:
        if (code >= 128 && code <= 255)
            postAndWait(int(code) + kEventBase);
        break;
    }
    lock.unlock();
    QMutexLocker again(&mutex);
    if (status.state != ServiceState::Stopped)
        report();
}

// Under the mutex.
void ServiceBasePrivate::enterStopPending()
{
    status.state = ServiceState::StopPending;
    status.controlsAccepted = 0;
    status.checkpoint = 1;
    status.waitHint = kStopWaitHintMs;
    highestProgress = 0;
    report();
}

void ServiceBasePrivate::handleEvent(int type)
{
    if (type == kStopEvent) {
        q->stop();
        if (q->isStopComplete())
            QCoreApplication::quit();
    } else if (type == kPauseEvent) {
        q->pause();
    } else if (type == kContinueEvent) {
        q->resume();
    } else if (type == kStartUpEvent) {
        q->start();
    } else if (type >= kFirstCommandEvent && type <= kLastCommandEvent) {
        q->processCommand(type - kFirstCommandEvent);
    }
    QMutexLocker lock(&mutex);
    eventHandled = true;
    condition.wakeAll();
}

int ServiceBasePrivate::runAsConsole()
{
    prepareApplicationArguments(args);
    q->createApplication(appArgc, appArgv.data());
    if (!q->applicationObject())
        return -1;
    ServiceStarter starter(q);
    QTimer::singleShot(0, &starter, &ServiceStarter::slotStart);
    const int exitCode = q->executeApplication();
    q->deleteApplication();
    return exitCode;
}

void ServiceBase::reportStopProgress(quint64 progress)
{
    reportStopProgress(progress, QString());
}

void ServiceBase::reportStopProgress(quint64 progress, const QString &stepText)
{
    QMutexLocker lock(&d->mutex);
    if (!d->manager.isAvailable() || !d->systemPart || !d->statusHandle || d->status.state != ServiceState::StopPending
        || progress <= d->highestProgress)
        return;
    d->highestProgress = progress;
    d->status.text = stepText;
    if (d->status.checkpoint != std::numeric_limits<quint32>::max())
        ++d->status.checkpoint;
    d->status.waitHint = kStopWaitHintMs;
    d->report();
}

void ServiceBase::requestStop()
{
    {
        QMutexLocker lock(&d->mutex);
        if (d->systemPart && d->statusHandle && d->status.state != ServiceState::StopPending
            && d->status.state != ServiceState::Stopped)
            d->enterStopPending();
    }
    stop();
    if (isStopComplete())
        QCoreApplication::quit();
}

ServiceControllerHandler::ServiceControllerHandler(ServiceBasePrivate *d) : d(d) {}

void ServiceControllerHandler::customEvent(QEvent *event)
{
    d->handleEvent(int(event->type()));
}

ServiceStarter::ServiceStarter(ServiceBase *service) : service(service) {}

void ServiceStarter::slotStart()
{
    service->start();
}

bool ServiceAppEventFilter::swallows(const SystemMessage &message)
{
    return message.message == kEndSessionMessage && (message.lParam & kLogoffFlag);
}

bool ServiceAppEventFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType != QByteArrayLiteral("ky_system_message") || !message)
        return false;
    if (!swallows(*static_cast<const SystemMessage *>(message)))
        return false;
    if (result)
        *result = 1;
    return true;
}

} // namespace corvel
