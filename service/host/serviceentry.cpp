/*
 * Sorts the command line into early exits and a real run of the service. The private forms are
 * settled first because they need no SystemService; then an unknown first argument is turned away.
 * What remains goes on to SystemService, which receives the same argc and argv and whose exec
 * supplies the exit code. The folders are prepared just before that, and only for arguments that
 * lead to a run, so the other control forms leave them alone.
 */
#include "service/host/serviceentry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "common/logging/logger.h"
#include "platform/folders/privatefolders.h"
#include "platform/installation/installationlayout.h"
#include "platform/kycore/kycoremodule.h"
#include "platform/machinesettings/machinesettings.h"
#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif
#include "service/host/systemservice.h"
#include "service/ipc/eventdispatcherchoice.h"

namespace corvel {

namespace {

// The match is exact and case-sensitive: "-Help" or "--help" is not found, so serviceEntry ends
// with UsageError.
bool isServiceControlForm(const QString &argument)
{
    static const QSet<QString> forms = {
        QStringLiteral("-i"), QStringLiteral("-install"), QStringLiteral("-u"), QStringLiteral("-uninstall"),
        QStringLiteral("-v"), QStringLiteral("-version"), QStringLiteral("-e"), QStringLiteral("-exec"),
        QStringLiteral("-t"), QStringLiteral("-terminate"), QStringLiteral("-p"), QStringLiteral("-pause"),
        QStringLiteral("-r"), QStringLiteral("-resume"), QStringLiteral("-c"), QStringLiteral("-command"),
        QStringLiteral("-h"), QStringLiteral("-help"),
    };
    return forms.contains(argument);
}

// An empty string here means that no argument was given: one passed explicitly as "" is not among
// the control forms and has been turned away before this is asked.
bool runsTheService(const QString &argument)
{
    return argument.isEmpty() || argument == QLatin1String("-e") || argument == QLatin1String("-exec");
}

// The service's log and machine data are root's alone to read: a folder an
// earlier version left open to everyone is closed before anything is written.
void prepareServiceFolders()
{
    const QString logs = Logger::serviceLogDir();
    // Neither branch stops the start: a log folder that could not be made costs a warning, and the
    // other folders are still closed.
    if (logs.isEmpty()) {
        qWarning().noquote() << "Cannot create the service log folder: it has no place";
    } else if (const platform::Status made = platform::makeOwnerOnlyDirectories(logs); !made) {
        qWarning().noquote() << "Cannot create the service log folder" << logs << QString::fromStdString(made.failure().text());
    }
    const QStringList folders { logs, InstallationLayout::machineDataFolder(), platform::MachineSettings::folder() };
    for (const QString &folder : folders) {
        // Of the three only the log folder is created here, so the others may well be absent; an
        // empty log path is skipped here too.
        if (!QFileInfo::exists(folder))
            continue;
        if (const platform::Status closed = platform::closeFolderToOthers(folder); !closed)
            qWarning().noquote() << "Cannot close the service's folder to other users:" << folder
                                 << QString::fromStdString(closed.failure().text());
    }
}

} // namespace

int serviceEntry(int argc, char **argv, ServiceUnits &units, const SystemdNotifier &notifier,
                 std::function<LocalServerParts()> parts)
{
    // Must come before any application object, as Qt settles its event dispatcher while
    // constructing one.
    chooseQtEventDispatcher();
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Only the bare form counts: with a further argument it falls through to the control-form test
    // and ends as UsageError.
    if (argc == 2 && first == QLatin1String("--ky-runtime-check")) {
        // applicationDirPath needs a living application object; this one is gone again on return.
        QCoreApplication app(argc, argv);
        // The service loads the proxy core only at a core's first start:
        // the check loads it now, so an installation without it is caught.
        const QString core = QCoreApplication::applicationDirPath() + QStringLiteral("/libKYCore.so");
        if (const platform::Result<KyCoreExports> loaded = loadKyCoreModule(QFile::encodeName(core).toStdString());
            !loaded) {
            qCritical().noquote() << "The proxy-core library cannot be loaded:"
                                  << QString::fromStdString(loaded.failure().text());
            return ServiceExit::RuntimeMissing;
        }
        qInfo() << "Bundled service runtime loaded";
        return ServiceExit::RuntimeLoaded;
    }
    if (first == QLatin1String("tunneldaemon"))
        return ServiceExit::TunnelDaemonUnavailable;
    // Without the count test a plain start would be refused, since the empty string is no control
    // form.
    if (argc > 1 && !isServiceControlForm(first))
        return ServiceExit::UsageError;

    if (runsTheService(first))
        prepareServiceFolders();
    if (argc <= 1)
        qInfo() << "Started as system service";
    else
        qInfo() << "Started as console application";

    SystemService::Settings settings;
    // Only handed on here: SystemService calls it from start, so a form that never starts the
    // service builds no parts.
    settings.parts = std::move(parts);
#if KY_TEST_HOOKS
    // A test of a stop that gives up a step waits less for it.
    if (const int budgetMs = testHookSetting("KY_SERVICE_STOP_BUDGET_MS").toInt(); budgetMs > 0)
        settings.budgetMs = budgetMs;
#endif
    SystemService service(argc, argv, units, notifier, std::move(settings));
    return service.exec();
}

} // namespace corvel
