// The container set-up pipeline of InstallController.
#include "client/servers/controllers/installcontroller.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "client/config/configurators/xrayconfigurator.h"
#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/protocolvars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/serverlayout.h"
#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/clientstable.h"
#include "client/servers/controllers/containersetuprules.h"
#include "client/servers/installers/mtproxyinstaller.h"
#include "client/servers/installers/telemtinstaller.h"
#include "client/servers/installers/tproxyinstaller.h"
#include "common/core/containerprops.h"

Q_LOGGING_CATEGORY(lcContainerSetup, "ky.servers.setup")

namespace corvel {

namespace {

using namespace ContainerSetupRules;

using clientstable::isWireGuardFamily;

// The error is reset first, so what the caller sees afterwards comes from this call and not from
// an earlier step that shares the same variable.
ScriptVariables baseVars(const ServerCredentials &credentials, DockerContainer container, ErrorCode &error)
{
    error = ErrorCode::NoError;
    return genBaseVars(credentials, container, QString(), QString(), &error);
}

// Adds the protocol's variables to the base ones. If the base ones fail, the protocol part is
// skipped, so the result may be used only when the error is NoError.
ScriptVariables fullVars(const ServerCredentials &credentials, DockerContainer container,
                         const ContainerConfig &config, ErrorCode &error)
{
    ScriptVariables vars = baseVars(credentials, container, error);
    if (error == ErrorCode::NoError)
        vars += genProtocolVarsForContainer(container, config, &error);
    return vars;
}

// Collects every chunk, followed by a line break, into one text.
SshSession::OutputCallback collectInto(QString &output)
{
    // The text is held by reference and has to outlive the run. The callback always returns
    // NoError, so it never ends a script early; judging the text is left to the caller afterwards.
    return [&output](const QString &chunk, libssh::Client &) {
        output += chunk + "\n";
        return ErrorCode::NoError;
    };
}

// Runs a shared host script with the base variables of `container`.
ErrorCode runSharedScript(SshSession &session, const ServerCredentials &credentials, SharedScriptKind kind,
                          DockerContainer container, QString *output = nullptr)
{
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = baseVars(credentials, container, error);
    if (error != ErrorCode::NoError)
        return error;
    const QString script = SshSession::replaceVars(sharedScriptData(kind), vars);
    if (!output)
        return session.runScript(credentials, script);
    // Both streams go into the same text, so a check that searches it also sees what the script
    // printed as an error.
    return session.runScript(credentials, script, collectInto(*output), collectInto(*output));
}

// A step whose own outcome does not matter still stops the set-up when the
// connection failed under it: what comes after would not run either.
ErrorCode connectionFailureOnly(ErrorCode error)
{
    // A command that merely failed becomes NoError, for instance the removal of a container that
    // was never there. A lost connection is passed on.
    return isConnectionFailure(error) ? error : ErrorCode::NoError;
}

} // namespace

// At least one check is always made: 0 or a negative number of attempts becomes 1. The pause falls
// between checks, so 3 attempts mean at most 2 pauses.
void InstallController::setPackageManagerWait(std::chrono::milliseconds interval, int attempts)
{
    m_packageManagerInterval = interval;
    m_packageManagerAttempts = qMax(1, attempts);
}

// Runs the whole set-up over one session and stops at the first error that matters. The order is
// fixed by what each step needs: Docker before the build, the image before the run, a running
// container before it is configured. The configuration is changed on the way, and the later steps
// read the changed values. With isUpdate, the port check is skipped and the data volume kept.
ErrorCode InstallController::runContainerSetup(const ServerCredentials &credentials, DockerContainer container,
                                               ContainerConfig &config, bool isUpdate)
{
    if (isWireGuardFamily(container))
        return ErrorCode::NotSupportedOnThisPlatform;
    // Kinds without an image of their own cannot be built.
    if (scriptData(ContainerScriptKind::Dockerfile, container).isEmpty())
        return ErrorCode::NotSupportedOnThisPlatform;

    // Everything the commands will carry is checked before the first one.
    ErrorCode error = ErrorCode::NoError;
    // The variables are built here only for their error; the results are dropped. The host scripts
    // use the variables for None and the other steps use those of the container, so both sets are
    // tried.
    baseVars(credentials, DockerContainer::None, error);
    if (error == ErrorCode::NoError)
        fullVars(credentials, container, config, error);
    PortCheck ports;
    // The ports are checked in the same way and the result is not kept; isServerPortBusy works it
    // out again. Dns has no port check there either.
    if (error == ErrorCode::NoError && container != DockerContainer::Dns)
        error = portCheck(container, config, ports);
    if (error != ErrorCode::NoError) {
        qCWarning(lcContainerSetup) << "Container set-up refused: a stored value cannot enter a command";
        return error;
    }

    // Opened only now, so a refused value costs no connection. All the steps below that take a
    // session share this one.
    SshSession session;
    // The account comes first, then the package manager: installing Docker needs both the right to
    // use sudo and a package manager that no other process holds.
    if ((error = isUserInSudo(credentials, session)) != ErrorCode::NoError)
        return error;
    if ((error = isServerDpkgBusy(credentials, session)) != ErrorCode::NoError)
        return error;
    if ((error = installDockerWorker(credentials, container, session)) != ErrorCode::NoError)
        return error;
    // During an update the earlier copy has not been removed yet and may still hold the very ports
    // it is about to get again, so the check would take them for busy.
    if (!isUpdate && (error = isServerPortBusy(credentials, container, config, session)) != ErrorCode::NoError)
        return error;
    if ((error = runSharedScript(session, credentials, SharedScriptKind::PrepareHost, container))
        != ErrorCode::NoError)
        return error;

    // An earlier copy goes; a first installation of a messenger proxy also
    // drops the old data volume, a rebuild keeps it.
    const ScriptVariables containerVars = baseVars(credentials, container, error);
    const bool withVolume = !isUpdate && isMessengerProxy(container);
    // There may be nothing to remove, so a failing command does not matter here; only a broken
    // connection ends the set-up.
    error = connectionFailureOnly(session.runScript(credentials, composeRemoveScript(containerVars, withVolume)));
    if (error != ErrorCode::NoError)
        return error;

    if ((error = buildContainerWorker(credentials, container, config, session)) != ErrorCode::NoError)
        return error;
    if ((error = runContainerWorker(credentials, container, config, session)) != ErrorCode::NoError)
        return error;
    // Besides configuring the container, this step writes values from its output into the
    // configuration. The steps after it rely on them.
    if ((error = configureContainerWorker(credentials, container, config, session)) != ErrorCode::NoError)
        return error;
    // These kinds get their server configuration written separately. It has to be in place before
    // the start script below is launched.
    if (container == DockerContainer::Xray || container == DockerContainer::SSXray) {
        XrayConfigurator configurator(&session);
        if ((error = configurator.writeServerConfigForSetup(credentials, container, config)) != ErrorCode::NoError)
            return error;
    }
    // Firewall rules concern the host and not this container, hence the variables for None. A
    // failing rule does not end the set-up.
    error = connectionFailureOnly(
        runSharedScript(session, credentials, SharedScriptKind::SetupHostFirewall, DockerContainer::None));
    if (error != ErrorCode::NoError)
        return error;
    // Comes last because its variables are generated from the configuration as the earlier steps
    // have left it.
    return launchContainerStartScript(credentials, container, config, session);
}

ErrorCode InstallController::isUserInSudo(const ServerCredentials &credentials, SshSession &session)
{
    QString output;
    const ErrorCode error =
        runSharedScript(session, credentials, SharedScriptKind::CheckUserInSudo, DockerContainer::None, &output);
    // A check that never reached the server says nothing about the account.
    if (isConnectionFailure(error))
        return error;
    // Both the text and the error go into the verdict, since a failed command can still have
    // printed the reason.
    return sudoCheck(credentials.userName, output, error);
}

// Waits until the package manager is free, cancelled or given up on. To the caller this is a
// blocking call, but its event loop keeps running, so other slots can be called on this thread
// before it returns.
ErrorCode InstallController::isServerDpkgBusy(const ServerCredentials &credentials, SshSession &session)
{
    // Cleared before the worker starts, so a cancel left from an earlier installation does not
    // stop this one. A request made during the wait still counts.
    m_cancelRequested = false;
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = baseVars(credentials, DockerContainer::None, error);
    if (error != ErrorCode::NoError)
        return error;
    const QString script = SshSession::replaceVars(sharedScriptData(SharedScriptKind::CheckServerIsBusy), vars);

    // The checks run on the pool while this thread keeps every event
    // flowing, the window's cancel included.
    QFutureWatcher<ErrorCode> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that even a task that ends at once still stops the
    // loop.
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QThreadPool *pool = QThreadPool::globalInstance();
    // A caller that is itself a pool thread would hold a slot while waiting for another task of
    // the same pool. With a limit of one thread, that task could never start. The slot is given up
    // during the wait and taken back afterwards.
    const bool callerIsPoolThread = pool->contains(QThread::currentThread());
    if (callerIsPoolThread)
        pool->releaseThread();
    // The task holds references to the parameters and to the local script. They stay alive because
    // this method does not return before the task has ended, and the session is not used on this
    // thread meanwhile.
    watcher.setFuture(QtConcurrent::run(pool, [this, &credentials, &script, &session] {
        return waitForPackageManager(credentials, script, session);
    }));
    loop.exec();
    if (callerIsPoolThread)
        pool->reserveThread();
    // Sent for each outcome, so the busy state that waitForPackageManager may have announced is
    // cleared after success, failure and cancelling alike.
    emit serverIsBusy(false);
    return watcher.result();
}

// Runs on a pool thread and repeats the check until the package manager is free, the attempts are
// used up or the user cancels. A failed run ends the wait at once and is not tried again.
ErrorCode InstallController::waitForPackageManager(const ServerCredentials &credentials, const QString &script,
                                                   SshSession &session)
{
    for (int attempt = 1;; ++attempt) {
        // Asked before each check, which is also where the loop arrives when a cancel has cut the
        // pause short.
        if (m_cancelRequested)
            return ErrorCode::ServerCancelInstallation;
        QString output;
        const ErrorCode error = session.runScript(credentials, script, collectInto(output), collectInto(output));
        // A check that never reached the server says nothing about the lock.
        if (error != ErrorCode::NoError)
            return error;
        switch (packageManagerState(output)) {
        case PackageManagerState::Missing:
            return ErrorCode::ServerPacketManagerError;
        case PackageManagerState::Free:
            return ErrorCode::NoError;
        case PackageManagerState::Busy:
            break;
        }
        emit serverIsBusy(true);
        // Tested before the pause, so there is no useless wait after the last check. With 3
        // attempts, the third busy answer returns the error straight away.
        if (attempt >= m_packageManagerAttempts) {
            qCWarning(lcContainerSetup) << "The package manager stayed busy";
            return ErrorCode::ServerPacketManagerError;
        }
        // The predicate lets a cancel end the pause early and sends the thread back to waiting
        // after a wake-up without one. The pause ends after the interval at the latest.
        std::unique_lock lock(m_cancelMutex);
        m_cancelWake.wait_for(lock, m_packageManagerInterval, [this] { return m_cancelRequested.load(); });
    }
}

// Installs Docker with the host's variables; the container only decides whether the conntrack step
// is run as well. The error of the Docker script is kept and judged together with its output at
// the end.
ErrorCode InstallController::installDockerWorker(const ServerCredentials &credentials, DockerContainer container,
                                                 SshSession &session)
{
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = baseVars(credentials, DockerContainer::None, error);
    if (error != ErrorCode::NoError)
        return error;
    QString output;
    const SshSession::OutputCallback readAndAnswer = [&output](const QString &chunk, libssh::Client &client) {
        output += chunk + "\n";
        // The package installation may stop at this question and wait for input. It is answered
        // through the channel, or the script would not go on; a failed write is returned as the
        // callback's result.
        if (chunk.contains(QLatin1String("Automatically restart Docker daemon?")))
            return client.writeToChannel(QStringLiteral("yes"));
        return ErrorCode::NoError;
    };
    error = session.runScript(credentials, SshSession::replaceVars(sharedScriptData(SharedScriptKind::InstallDocker), vars),
                              readAndAnswer, collectInto(output));
    qCInfo(lcContainerSetup) << "InstallController::installDockerWorker completed command output processing";

    // An extra step for messenger proxies. Its failure is ignored unless the connection broke, and
    // even then an earlier error of the Docker script takes precedence and is judged below.
    if (isMessengerProxy(container)) {
        QString conntrackOutput;
        const ErrorCode conntrack = runSharedScript(session, credentials, SharedScriptKind::InstallConntrack,
                                                    DockerContainer::None, &conntrackOutput);
        qCInfo(lcContainerSetup) << "InstallController::installDockerWorker conntrack output received";
        if (error == ErrorCode::NoError && isConnectionFailure(conntrack))
            return conntrack;
    }
    return dockerInstall(output, error);
}

// Runs the port commands for this configuration and takes anything they print as a sign that a
// port is in use. Dns is not checked and counts as free.
ErrorCode InstallController::isServerPortBusy(const ServerCredentials &credentials, DockerContainer container,
                                              const ContainerConfig &config, SshSession &session)
{
    if (container == DockerContainer::Dns)
        return ErrorCode::NoError;
    PortCheck check;
    ErrorCode error = portCheck(container, config, check);
    if (error != ErrorCode::NoError)
        return error;
    const ScriptVariables vars = baseVars(credentials, container, error);
    if (error != ErrorCode::NoError)
        return error;
    QString output;
    // The output of the commands is gathered in one text, so a single busy port among several is
    // enough for the error. A command that fails ends the check with its own error, not with the
    // one for a busy port.
    for (const QString &command : check.commands()) {
        error = session.runScript(credentials, SshSession::replaceVars(command, vars), collectInto(output),
                                  collectInto(output));
        if (error != ErrorCode::NoError)
            return error;
    }
    // The commands print nothing when the ports are free, so the text itself is not examined.
    return output.isEmpty() ? ErrorCode::NoError : ErrorCode::ServerPortAlreadyAllocatedError;
}

// Puts a fresh Dockerfile into the container's build folder on the host and builds the image from
// it.
ErrorCode InstallController::buildContainerWorker(const ServerCredentials &credentials, DockerContainer container,
                                                  const ContainerConfig &config, SshSession &session)
{
    const QString path = ServerLayout::buildFolder(container) + "/Dockerfile";
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables containerVars = baseVars(credentials, container, error);
    if (error != ErrorCode::NoError)
        return error;
    if ((error = session.runScript(credentials, SshSession::replaceVars("sudo rm " + path, containerVars)))
        != ErrorCode::NoError)
        return error;
    // The Dockerfile goes up as it is, without variables replaced. The values of this
    // configuration enter through the build script below, which is why the full set of variables
    // is made only after the upload.
    if ((error = session.uploadFile(credentials, scriptData(ContainerScriptKind::Dockerfile, container).toUtf8(), path,
                                    ScpOverwriteMode::Replace))
        != ErrorCode::NoError)
        return error;

    const ScriptVariables vars = fullVars(credentials, container, config, error);
    if (error != ErrorCode::NoError)
        return error;
    QString output;
    error = session.runScript(credentials,
                              SshSession::replaceVars(sharedScriptData(SharedScriptKind::BuildContainer), vars),
                              collectInto(output), collectInto(output));
    // The result is judged from the output together with the error, so the error of the run is not
    // returned directly.
    return imageBuild(output, error);
}

ErrorCode InstallController::runContainerWorker(const ServerCredentials &credentials, DockerContainer container,
                                                ContainerConfig &config, SshSession &session)
{
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = fullVars(credentials, container, config, error);
    if (error != ErrorCode::NoError)
        return error;
    // Docker's complaints that matter come on standard output here; what
    // the run prints on standard error is not read.
    QString output;
    error = session.runScript(
        credentials, SshSession::replaceVars(scriptData(ContainerScriptKind::RunContainer, container), vars),
        collectInto(output));
    // The output takes part in the verdict along with the error, so a complaint printed by Docker
    // can decide the result.
    return containerRun(output, error);
}

// Runs the configure script inside the running container and carries what it printed into the
// configuration. The set-up needs this before the start script, whose variables are made from that
// configuration.
ErrorCode InstallController::configureContainerWorker(const ServerCredentials &credentials,
                                                      DockerContainer container, ContainerConfig &config,
                                                      SshSession &session)
{
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = fullVars(credentials, container, config, error);
    if (error != ErrorCode::NoError)
        return error;
    const QString script = scriptData(ContainerScriptKind::ConfigureContainer, container);
    QString output;
    // A kind without a configure script has nothing to print.
    if (!script.isEmpty()) {
        error = session.runContainerScript(credentials, container, SshSession::replaceVars(script, vars),
                                           collectInto(output), collectInto(output));
        if (error != ErrorCode::NoError)
            return error;
    }
    // Docker's own message can arrive as plain output while the run reports no error. It has to be
    // caught before the next step, which would otherwise read the message as settings.
    if (containerMissing(container, output)) {
        qCWarning(lcContainerSetup) << "configureContainerWorker: Docker daemon reports container missing/stopped";
        return ErrorCode::ServerContainerMissingError;
    }
    // Goes before the snapshot, so that the uploaded settings already contain the values just
    // read.
    applyConfigureOutput(container, config, output);
    uploadClientSettingsSnapshot(session, credentials, container, config);
    return ErrorCode::NoError;
}

// Hands the snapshot to the installer of the messenger proxy concerned; other kinds have none. It
// returns nothing, so the set-up goes on whatever comes of the upload.
void InstallController::uploadClientSettingsSnapshot(SshSession &session, const ServerCredentials &credentials,
                                                     DockerContainer container, const ContainerConfig &config)
{
    switch (container) {
    case DockerContainer::MtProxy:
        MtProxyInstaller::uploadClientSettingsSnapshot(&session, credentials, container, config);
        break;
    case DockerContainer::Telemt:
        TelemtInstaller::uploadClientSettingsSnapshot(&session, credentials, container, config);
        break;
    case DockerContainer::TProxy:
        TProxyInstaller::uploadClientSettingsSnapshot(&session, credentials, container, config);
        break;
    default:
        break;
    }
}

ErrorCode InstallController::launchContainerStartScript(const ServerCredentials &credentials,
                                                        DockerContainer container, ContainerConfig &config,
                                                        SshSession &session)
{
    const QString script = scriptData(ContainerScriptKind::ContainerStartup, container);
    // A kind without a start script is finished at this point, and that is a success.
    if (script.isEmpty())
        return ErrorCode::NoError;
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = fullVars(credentials, container, config, error);
    if (error != ErrorCode::NoError)
        return error;
    // The path is inside the container, not on the host. An earlier start script there is
    // replaced.
    const QString startScript = QString::fromLatin1(ServerLayout::kProductFolder) + "/start.sh";
    error = session.uploadTextFileToContainer(container, credentials, SshSession::replaceVars(script, vars),
                                              startScript, ScpOverwriteMode::Replace);
    if (error != ErrorCode::NoError)
        return error;
    // With -d Docker starts the script in the background, so the call returns without waiting for
    // it, and a later failure of the script does not show in this result. Both places marked %1
    // get the path first; $CONTAINER_NAME is filled in afterwards.
    return session.runScript(
        credentials,
        SshSession::replaceVars(QString("sudo docker exec -d $CONTAINER_NAME sh -c \"chmod a+x %1 && %1\"").arg(startScript),
                                vars));
}

// Used both by the set-up, to clear an earlier copy, and by removeContainer. It only composes the
// text; the caller runs it.
QString InstallController::composeRemoveScript(const ScriptVariables &vars, bool withVolume)
{
    QString script = SshSession::replaceVars(sharedScriptData(SharedScriptKind::RemoveContainer), vars);
    // Added after the container's removal because Docker refuses to delete a volume that a
    // container still uses. The volume is named after the container plus the suffix. The leading
    // line break keeps the command apart from the script's last line, and "|| true" lets a missing
    // volume pass.
    if (withVolume)
        script += SshSession::replaceVars(
            QStringLiteral("\nsudo docker volume rm -f $CONTAINER_NAME") + ServerLayout::kDataVolumeSuffix
                + " 2>/dev/null || true",
            vars);
    return script;
}

// Notes in the log that output arrived for some kinds, without its content, and leaves the reading
// of it to the set-up rules.
void InstallController::applyConfigureOutput(DockerContainer container, ContainerConfig &config,
                                             const QString &output)
{
    switch (container) {
    case DockerContainer::TorWebSite:
        qCInfo(lcContainerSetup) << "corvel-tor configuration output received";
        break;
    case DockerContainer::MtProxy:
        qCInfo(lcContainerSetup) << "corvel-mtproxy configuration output received";
        break;
    case DockerContainer::Telemt:
        qCInfo(lcContainerSetup) << "corvel-telemt configuration output received";
        break;
    default:
        break;
    }
    // The namespace has to be written out: inside the class the plain name means this method,
    // which would then call itself without end.
    ContainerSetupRules::applyConfigureOutput(container, config, output);
}

} // namespace corvel
