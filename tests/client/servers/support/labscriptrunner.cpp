/*
 * Fills the project's script templates with variables and runs them in the lab, on the host or
 * inside a container, over one SSH session. The caller gets the variables from variables() and
 * hands them to each step. Output of both streams gathers in a LabScriptRun through collector(),
 * and a run's result goes through finish(), which swaps the session after an error so the next
 * step starts on a new one. buildImage() and start() chain an upload with host scripts.
 */
#include "labscriptrunner.h"

#include <QtGlobal>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/protocolvars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "common/core/containerprops.h"
#include "serverlab.h"

using namespace corvel;

LabScriptRunner::LabScriptRunner(ServerLab &lab) : m_lab(lab), m_session(std::make_unique<SshSession>()) {}

LabScriptRunner::~LabScriptRunner() = default;

void LabScriptRunner::reset()
{
    m_session = std::make_unique<SshSession>();
}

LabScriptRun LabScriptRunner::finish(LabScriptRun run)
{
    if (run.error != ErrorCode::NoError)
        reset();
    return run;
}

ScriptVariables LabScriptRunner::variables(DockerContainer container, const ContainerConfig &config,
                                           const QString &host) const
{
    ServerCredentials credentials = m_lab.credentials();
    if (!host.isEmpty())
        credentials.hostName = host;
    ErrorCode error = ErrorCode::NoError;
    ScriptVariables vars = genBaseVars(credentials, container, {}, {}, &error);
    vars += genProtocolVarsForContainer(container, config, &error);
    // A refusal is only logged; the caller still gets the variables gathered so far and sees no
    // error.
    if (error != ErrorCode::NoError)
        qWarning("variables refused");
    return vars;
}

SshSession::OutputCallback LabScriptRunner::collector(LabScriptRun &run) const
{
    // Holds a reference to the caller's run, so the callback must not be used once that local is
    // gone.
    return [&run](const QString &chunk, libssh::Client &) {
        run.output += chunk;
        return ErrorCode::NoError;
    };
}

LabScriptRun LabScriptRunner::runOnHost(const QString &script, const ScriptVariables &vars)
{
    LabScriptRun run;
    run.error = m_session->runScript(m_lab.credentials(), SshSession::replaceVars(script, vars), collector(run),
                                     collector(run));
    return finish(run);
}

LabScriptRun LabScriptRunner::configure(DockerContainer container, const ScriptVariables &vars)
{
    LabScriptRun run;
    const QString script = SshSession::replaceVars(scriptData(ContainerScriptKind::ConfigureContainer, container), vars);
    run.error = m_session->runContainerScript(m_lab.credentials(), container, script, collector(run), collector(run));
    return finish(run);
}

LabScriptRun LabScriptRunner::buildImage(DockerContainer container, const ScriptVariables &vars)
{
    const QString folder = "/opt/corvel/" + ContainerProps::containerToString(container);
    // runOnHost() has already passed this run through finish(), so an error can be returned as it
    // is.
    LabScriptRun run = runOnHost(sharedScriptData(SharedScriptKind::PrepareHost), vars);
    if (run.error != ErrorCode::NoError)
        return run;
    // The result is dropped: rm -f also succeeds where no Dockerfile exists yet.
    runOnHost("sudo rm -f " + folder + "/Dockerfile", vars);
    // Stored in the prepare step's run: a failed upload returns that step's output with this
    // error, while a good one returns only the build's output.
    run.error = m_session->uploadFile(m_lab.credentials(), scriptData(ContainerScriptKind::Dockerfile, container).toUtf8(),
                                      folder + "/Dockerfile");
    if (run.error != ErrorCode::NoError)
        return finish(run);
    return runOnHost(sharedScriptData(SharedScriptKind::BuildContainer), vars);
}

LabScriptRun LabScriptRunner::start(DockerContainer container, const ScriptVariables &vars)
{
    LabScriptRun run;
    const QString script = SshSession::replaceVars(scriptData(ContainerScriptKind::ContainerStartup, container), vars);
    run.error = m_session->uploadTextFileToContainer(container, m_lab.credentials(), script,
                                                     QStringLiteral("/opt/corvel/start.sh"));
    if (run.error != ErrorCode::NoError)
        return finish(run);
    // The name in the command is replaced from vars by runOnHost(); && keeps the script from
    // starting when chmod fails.
    return runOnHost(QStringLiteral("sudo docker exec -i $CONTAINER_NAME sh -c \"chmod a+x /opt/corvel/start.sh "
                                    "&& /opt/corvel/start.sh\""),
                     vars);
}
