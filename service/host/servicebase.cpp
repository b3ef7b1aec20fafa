/*
 * Turns the program's first argument into one action: a control form works on the systemd unit and
 * returns, while the console form and a start by systemd run the application itself. A run builds
 * the application object, enters its event loop and starts the service from there. While systemd
 * runs it, the state is reported through notify(), which stays silent in the console form. A stop
 * enters through requestStop(), which quits the loop only once the service calls its stop
 * complete; reportStopProgress() asks for more time meanwhile.
 */
#include "service/host/servicebase.h"

#include <QDebug>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/machine/modulepath.h"
#include "platform/service/serviceunits.h"
#include "platform/service/systemdnotifier.h"

namespace corvel {

namespace {

// systemd gives a stop that makes progress this much more time from each
// step, beyond the unit's stop time-out.
constexpr std::chrono::microseconds kStopProgressGrace = std::chrono::seconds(5);

// Flushed at once, so that text on the two streams comes out in the order it was written, even
// when stdout goes to a pipe or file.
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
    // A length of 0 or of PATH_MAX and more counts as no path; install() then refuses rather than
    // register a unit with a wrong program.
    const std::size_t length = platform::runningModulePath(PATH_MAX, path);
    if (length == 0 || length >= PATH_MAX)
        return {};
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString usageText(const QString &program)
{
    return QStringLiteral("\n%1 -[i|u|e|t|p|r|c|v|h]\n"
                          "\t-i(nstall)\t: Register the service with systemd.\n"
                          "\t-u(ninstall)\t: Remove the service's registration.\n"
                          "\t-e(xec)\t\t: Run in this console instead of under systemd, for debugging.\n"
                          "\t-t(erminate)\t: Ask the running service to stop.\n"
                          "\t-p(ause)\t: Refused: systemd does not pause a service.\n"
                          "\t-r(esume)\t: Refused: systemd does not pause a service.\n"
                          "\t-c(ommand) num\t: Refused: systemd sends a service no commands.\n"
                          "\t-v(ersion)\t: Show the service's name, path and state.\n"
                          "\t-h(elp)   \t: Show these lines\n"
                          "\tNo arguments\t: Run as the service.\n")
        .arg(program);
}

bool isForm(const QString &argument, const char *shortForm, const char *longForm)
{
    return argument == QLatin1String(shortForm) || argument == QLatin1String(longForm);
}

} // namespace

ServiceBase::ServiceBase(int argc, char **argv, const QString &name, ServiceUnits &units,
                         const SystemdNotifier &notifier)
    : name(name)
    , units(units)
    , notifier(notifier)
    , out([](const QString &text) { writeTo(stdout, text); })
    , err([](const QString &text) { writeTo(stderr, text); })
{
    // Copied because exec() may drop an argument and runApplication() builds the application's own
    // argument list from what is left.
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
}

void ServiceBase::setOutput(Output outText, Output errText)
{
    out = std::move(outText);
    err = std::move(errText);
}

int ServiceBase::exec()
{
    // Without an argument this is an empty string, which matches no form, so control falls through
    // to runOrStartTheUnit(); an unknown argument ends there too.
    const QString form = args.value(1);
    const QString latinName = printedName();
    if (isForm(form, "-i", "-install"))
        return install(args.value(2));
    if (isForm(form, "-u", "-uninstall"))
        return uninstall();
    if (isForm(form, "-v", "-version")) {
        out(QStringLiteral("The service\n\t%1\n\t%2\n\n").arg(latinName, args.value(0)));
        out(QStringLiteral("is %1").arg(units.isInstalled(name) ? QStringLiteral("installed") : QStringLiteral("not installed")));
        // The unit is asked first; the console form is looked for only when systemd does not
        // report the unit active.
        const QString running = units.isActive(name)   ? QStringLiteral("running")
                                : isRunningInConsole() ? QStringLiteral("running in its console form")
                                                       : QStringLiteral("not running");
        out(QStringLiteral(" and %1\n\n").arg(running));
        explainUnavailable();
        return 0;
    }
    if (isForm(form, "-e", "-exec")) {
        // The form is meant for this class only: "service -e -x" reaches the application as
        // "service -x".
        args.removeAt(1);
        const std::optional<int> result = runApplication(false);
        if (!result)
            qWarning("The service could not be executed.");
        // No result means that no application object was made, and becomes -1; otherwise the event
        // loop's own exit code is passed on.
        return result.value_or(-1);
    }
    if (isForm(form, "-t", "-terminate")) {
        if (const platform::Status stopped = units.stop(name); !stopped) {
            qWarning("The service could not be stopped.");
            explainFailure(stopped.failure());
            explainUnavailable();
        }
        return 0;
    }
    // systemd has no pause, continue or user controls: these forms send
    // nothing and say so, answering 0 as sent forms do.
    if (isForm(form, "-p", "-pause") || isForm(form, "-r", "-resume")) {
        err(QStringLiteral("The service %1 cannot be paused or resumed: systemd does not pause a service.\n").arg(latinName));
        return 0;
    }
    if (isForm(form, "-c", "-command")) {
        err(QStringLiteral("The service %1 takes no command: systemd sends a service no commands.\n").arg(latinName));
        return 0;
    }
    if (isForm(form, "-h", "-help")) {
        out(usageText(args.value(0)));
        return 0;
    }
    return runOrStartTheUnit();
}

int ServiceBase::install(const QString &account)
{
    const QString latinName = printedName();
    const ServiceUnit unit { name, programFilePath(), description };
    const bool installed = units.isInstalled(name);
    // Only a unit that matches name, program and description ends here; an installed unit that
    // differs goes on and is replaced.
    if (installed && units.isInstalledAs(unit)) {
        err(QStringLiteral("The service %1 is already installed\n").arg(latinName));
        return 0;
    }
    // An outdated unit (an earlier version's, or another folder's) is
    // replaced: installing this program means that.
    const QString refusal = !account.isEmpty() ? QStringLiteral("The service runs as root under systemd: it takes no account.")
                            : unit.executablePath.isEmpty() ? QStringLiteral("The program's own file is not found.")
                                                            : units.refusalOf(unit);
    // The empty status is a placeholder for the refused case; the refusal is tested first below,
    // so it is not taken for a registration.
    const platform::Status registered = refusal.isEmpty() ? units.install(unit) : platform::Status();
    if (!refusal.isEmpty() || !registered) {
        err(QStringLiteral("The service %1 could not be installed\n").arg(latinName));
        if (!refusal.isEmpty())
            err(refusal + QLatin1Char('\n'));
        else
            explainFailure(registered.failure());
        explainUnavailable();
        return -1;
    }
    out(QStringLiteral("The service %1 has been %2 under: %3\n")
            .arg(latinName, installed ? QStringLiteral("updated") : QStringLiteral("installed"), unit.executablePath));
    // Replacing the unit does not restart the service, so the user is told that the running
    // process is still the earlier one.
    if (installed && units.isActive(name))
        out(QStringLiteral("It runs on as registered before until it is restarted.\n"));
    return 0;
}

int ServiceBase::uninstall()
{
    const QString latinName = printedName();
    // Nothing to remove counts as success, so uninstalling twice answers 0 both times.
    if (!units.isInstalled(name)) {
        err(QStringLiteral("The service %1 is not installed\n").arg(latinName));
        explainUnavailable();
        return 0;
    }
    // A service whose unit is removed while it runs would run on unknown to
    // systemd: it stops first, undoing its changes to the machine.
    if (units.isActive(name)) {
        // A failed stop ends the uninstall with the unit still registered, so systemd can still be
        // asked to stop the service later.
        if (const platform::Status stopped = units.stop(name); !stopped) {
            err(QStringLiteral("The service %1 could not be uninstalled\nIt runs and did not stop.\n").arg(latinName));
            explainFailure(stopped.failure());
            return -1;
        }
    }
    if (const platform::Status removed = units.remove(name); !removed) {
        err(QStringLiteral("The service %1 could not be uninstalled\n").arg(latinName));
        explainFailure(removed.failure());
        return -1;
    }
    out(QStringLiteral("The service %1 has been uninstalled.\n").arg(latinName));
    return 0;
}

// Started by systemd, the program is the service; started from a console,
// it asks systemd to start the installed unit instead.
int ServiceBase::runOrStartTheUnit()
{
    // An empty exitCode means the service did not start. The failure is set only when systemd
    // refused the start; when the application object is missing there is just the general message.
    std::optional<platform::Failure> failure;
    std::optional<int> exitCode;
    if (notifier.startedBySystemd()) {
        // systemd learns how the service ended from the process's exit status.
        exitCode = runApplication(true);
    } else if (const platform::Status started = units.start(name); !started) {
        failure = started.failure();
    } else {
        exitCode = 0;
    }
    if (exitCode)
        return *exitCode;
    err(QStringLiteral("The service %1 could not start\n").arg(printedName()));
    if (failure)
        explainFailure(*failure);
    explainUnavailable();
    return -4;
}

std::optional<int> ServiceBase::runApplication(bool systemdRun)
{
    // The strings and the pointers to them are members, not locals, because QCoreApplication keeps
    // using argc and argv for as long as it lives.
    appArgData.clear();
    appArgv.clear();
    for (const QString &argument : std::as_const(args))
        appArgData.append(argument.toLocal8Bit());
    for (QByteArray &bytes : appArgData)
        appArgv.push_back(bytes.data());
    // The list ends with a null pointer, as main's does, and appArgc leaves it out: for "service
    // -x" the count is 2 and the list has 3 entries.
    appArgv.push_back(nullptr);
    appArgc = int(appArgData.size());
    createApplication(appArgc, appArgv.data());
    QCoreApplication *app = applicationObject();
    if (!app)
        return std::nullopt;

    underSystemd = systemdRun;
    stopping = false;
    notify({ SystemdNotifier::statusLine(QStringLiteral("Starting")) });
    // The zero timer fires once the event loop runs, so a quit() called within start() takes
    // effect, which it would not before the loop. READY=1 goes out only after start() has
    // returned.
    QTimer::singleShot(0, app, [this] {
        start();
        notify({ QByteArrayLiteral("READY=1"), SystemdNotifier::statusLine(QStringLiteral("Running")) });
    });
    const int exitCode = executeApplication();
    // Sent before underSystemd is cleared, since notify() would drop it afterwards.
    notify({ SystemdNotifier::statusLine(QStringLiteral("Stopped with exit code %1").arg(exitCode)) });
    underSystemd = false;
    deleteApplication();
    return exitCode;
}

void ServiceBase::notify(const QByteArrayList &lines)
{
    if (!underSystemd)
        return;
    // A failed report is only logged; the service runs on without it.
    if (const platform::Status told = notifier.notify(lines); !told)
        qWarning().noquote() << "Cannot tell systemd the service's state:" << QString::fromStdString(told.failure().text());
}

// May be called repeatedly: systemd is told of the stop once, but stop() runs each time, so a stop
// left incomplete is taken up again. The loop runs on until isStopComplete() agrees.
void ServiceBase::requestStop()
{
    if (underSystemd && !stopping) {
        stopping = true;
        highestProgress = 0;
        notify({ QByteArrayLiteral("STOPPING=1"), SystemdNotifier::statusLine(QStringLiteral("Stopping")) });
    }
    stop();
    if (isStopComplete())
        QCoreApplication::quit();
}

// Only a new highest value earns more time: of the values 1, 2, 2, 1, 3 the first two and the last
// are sent. A stop that keeps retrying one step thus gets no further extension. Outside a stop
// under systemd nothing is sent, as stopping is set only there.
void ServiceBase::reportStopProgress(quint64 progress, const QString &stepText)
{
    if (!stopping || progress <= highestProgress)
        return;
    highestProgress = progress;
    QByteArrayList lines { SystemdNotifier::extendTimeoutLine(kStopProgressGrace) };
    if (!stepText.isEmpty())
        lines << SystemdNotifier::statusLine(stepText);
    notify(lines);
}

// The failed step, where systemd runs the machine; where it does not,
// explainUnavailable() says why instead.
void ServiceBase::explainFailure(const platform::Failure &failure)
{
    if (units.unavailableReason().isEmpty())
        err(QString::fromStdString(failure.text()) + QLatin1Char('\n'));
}

void ServiceBase::explainUnavailable()
{
    if (const QString reason = units.unavailableReason(); !reason.isEmpty())
        err(reason + QLatin1Char('\n'));
}

} // namespace corvel
