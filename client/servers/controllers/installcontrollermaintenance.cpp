// The operations of InstallController that maintain a stored server and its
// containers without installing anything.
#include "client/servers/controllers/installcontroller.h"

#include <QRegularExpression>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/containersetuprules.h"
#include "client/servers/installers/mtproxyinstaller.h"
#include "common/core/containerprops.h"

namespace corvel {

namespace {

using ContainerSetupRules::isMessengerProxy;

// queryDockerContainerStatus returns these values through a plain int, so the numbers themselves
// are what its callers receive. Renumbering them changes the meaning of a status.
enum ContainerStatus { NotFound = 0, Running = 1, Stopped = 2, Unknown = 3 };

// Matches the trimmed text against the Docker states it knows. "running" with a trailing line
// break gives Running, while a state such as "restarting" matches nothing and ends as Unknown
// instead of being taken for stopped.
int statusOf(const QString &output)
{
    const QString state = output.trimmed();
    if (state == QLatin1String("running"))
        return Running;
    // No text at all counts the same as the "not_found" that the status command echoes when
    // inspect fails.
    if (state.isEmpty() || state == QLatin1String("not_found"))
        return NotFound;
    if (state == QLatin1String("exited") || state == QLatin1String("created") || state == QLatin1String("paused"))
        return Stopped;
    return Unknown;
}

// The lowest container the record still holds, or None.
DockerContainer lowestContainer(const ContainerConfigs &containers)
{
    return containers.isEmpty() ? DockerContainer::None : containers.firstKey();
}

// Sets the flag in the first of the three proxy configurations found. A configuration with none of
// them is left as it was, and the caller is not told, so setContainerEnabled asks hasEnabledFlag
// first.
void setEnabled(ContainerConfig &config, bool enabled)
{
    if (MtProxyProtocolConfig *mtProxy = config.getMtProxyProtocolConfig())
        mtProxy->isEnabled = enabled;
    else if (TelemtProtocolConfig *telemt = config.getTelemtProtocolConfig())
        telemt->isEnabled = enabled;
    else if (TProxyProtocolConfig *tproxy = config.getTProxyProtocolConfig())
        tproxy->isEnabled = enabled;
}

// Has to name the same protocols as setEnabled. One missing here would never have its flag saved,
// and one missing there would be saved without the change.
bool hasEnabledFlag(const ContainerConfig &config)
{
    return config.getMtProxyProtocolConfig() || config.getTelemtProtocolConfig() || config.getTProxyProtocolConfig();
}

} // namespace

// Opens a session of its own for each call. With an output pointer, the chunks are joined exactly
// as they arrive: a 32-digit secret that comes as 20 and 12 digits is still one word for
// fetchDockerContainerSecret, where an added line break would spoil the match.
ErrorCode InstallController::runOnServer(const SelfHostedServerConfig &record, const QString &command,
                                         QString *output)
{
    SshSession session;
    if (!output)
        return session.runScript(record.credentials(), command);
    // Standard output as it comes, without separators between the pieces.
    return session.runScript(record.credentials(), command, [output](const QString &chunk, libssh::Client &) {
        *output += chunk;
        return ErrorCode::NoError;
    });
}

// The server is changed first and the record second. When the command fails the record still lists
// the container, so the removal can be asked for again.
ErrorCode InstallController::removeContainer(const QString &serverId, DockerContainer container)
{
    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record || !isKnownContainer(container))
        return ErrorCode::InternalError;
    ErrorCode error = ErrorCode::NoError;
    const ScriptVariables vars = genBaseVars(record->credentials(), container, QString(), QString(), &error);
    if (error != ErrorCode::NoError)
        return error;
    // For a messenger proxy the second argument adds the removal of its data volume; for other
    // containers the shared remove script runs alone.
    if ((error = runOnServer(*record, composeRemoveScript(vars, isMessengerProxy(container)))) != ErrorCode::NoError)
        return error;
    saveRecordChange(serverId, [container](SelfHostedServerConfig &stored) {
        stored.containers.remove(container);
        // A default that names another container is kept. This has to follow the removal above, or
        // the lowest container could be the very one that is going; when the last one goes, the
        // default becomes None.
        if (stored.defaultContainer == container)
            stored.defaultContainer = lowestContainer(stored.containers);
        return true;
    });
    return ErrorCode::NoError;
}

ErrorCode InstallController::removeAllContainers(const QString &serverId)
{
    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return ErrorCode::InternalError;
    // The shared script is sent as it stands, with no variables filled in, because it does not
    // concern one particular container.
    const ErrorCode error = runOnServer(*record, sharedScriptData(SharedScriptKind::RemoveAllContainers));
    if (error != ErrorCode::NoError)
        return error;
    // As in removeContainer, the record is emptied only after the server has reported success. The
    // default goes together with the list so that it never names a container the record no longer
    // holds.
    saveRecordChange(serverId, [](SelfHostedServerConfig &stored) {
        stored.containers.clear();
        stored.defaultContainer = DockerContainer::None;
        return true;
    });
    return ErrorCode::NoError;
}

// Sends the command and returns its result at once. It does not wait for the server to come back
// and leaves the stored record alone.
ErrorCode InstallController::rebootServer(const QString &serverId)
{
    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return ErrorCode::InternalError;
    QString output; // read, never looked at
    return runOnServer(*record, QStringLiteral("sudo reboot"), &output);
}

// Starts or stops the existing container and then stores the same state in the record. A failed
// command leaves the stored flag as it was. Containers other than messenger proxies are refused
// before the record is read.
ErrorCode InstallController::setContainerEnabled(const QString &serverId, DockerContainer container, bool enabled)
{
    if (!isMessengerProxy(container))
        return ErrorCode::InternalError;
    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return ErrorCode::InternalError;
    const QString command = (enabled ? QStringLiteral("sudo docker start %1") : QStringLiteral("sudo docker stop %1"))
                                .arg(ContainerProps::containerToString(container));
    const ErrorCode error = runOnServer(*record, command);
    if (error != ErrorCode::NoError)
        return error;
    saveRecordChange(serverId, [&](SelfHostedServerConfig &stored) {
        // The change is made on a local value, so it has to be put back with setContainerConfig. A
        // configuration without the flag leaves through the false return before the record is
        // touched.
        ContainerConfig config = stored.containerConfig(container);
        if (!hasEnabledFlag(config))
            return false;
        setEnabled(config, enabled);
        stored.setContainerConfig(container, config);
        return true;
    });
    return ErrorCode::NoError;
}

ErrorCode InstallController::queryDockerContainerStatus(const QString &serverId, DockerContainer container,
                                                        int &status)
{
    // Set before any check, so each error return below leaves Unknown and not whatever the
    // caller's variable held before.
    status = Unknown;
    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record || !isKnownContainer(container))
        return ErrorCode::InternalError;
    QString output;
    // The echo after || turns a failed inspect into an ordinary answer. A container that does not
    // exist therefore gives NoError with the status NotFound, not an error code.
    const ErrorCode error =
        runOnServer(*record,
                    QStringLiteral("sudo docker inspect --format '{{.State.Status}}' %1 2>/dev/null || echo 'not_found'")
                        .arg(ContainerProps::containerToString(container)),
                    &output);
    if (error != ErrorCode::NoError)
        return error;
    status = statusOf(output);
    return ErrorCode::NoError;
}

// Reads the secret from inside the container. An empty string stands for each kind of failure:
// another kind of container, no usable record, a failed command or text that is not a secret.
QString InstallController::fetchDockerContainerSecret(const QString &serverId, DockerContainer container)
{
    if (!isMessengerProxy(container))
        return {};
    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return {};
    QString output;
    const ErrorCode error = runOnServer(
        *record, QStringLiteral("sudo docker exec %1 cat %2").arg(ContainerProps::containerToString(container), "/data/secret"),
        &output);
    if (error != ErrorCode::NoError)
        return {};
    // The pattern is anchored, so the whole trimmed text must be 32 hexadecimal digits. A message
    // that merely contains such a run, or a value of 31 digits, gives an empty result. The
    // expression is static, so it is built once.
    static const QRegularExpression secret(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{32}")));
    const QString trimmed = output.trimmed();
    return secret.match(trimmed).hasMatch() ? trimmed : QString();
}

ErrorCode InstallController::queryContainerDiagnostics(const QString &serverId, DockerContainer container, int port,
                                                       MtProxyContainerDiagnostics &diagnostics)
{
    // Cleared first, so that a failure does not leave the results of an earlier query in the
    // caller's structure.
    diagnostics = MtProxyContainerDiagnostics();
    const std::optional<SelfHostedServerConfig> record = usableRecord(serverId);
    if (!record)
        return ErrorCode::InternalError;
    SshSession session;
    return MtProxyInstaller::queryDiagnostics(&session, record->credentials(), container, port, diagnostics);
}

} // namespace corvel
