#pragma once

#include <QString>

#include <memory>

#include "client/remotehost/ssh/sshsession.h"
#include "common/model/containerconfig.h"

class ServerLab;

// What a script printed on both streams, chunks joined as they came, and
// how its run ended.
struct LabScriptRun
{
    corvel::ErrorCode error = corvel::ErrorCode::NoError;
    QString output;
};

// Runs the project's scripts in the server lab as the install flow sends
// them, on one SSH session as the client keeps one for the steps of an
// installation; a run that failed leaves a fresh session behind, since a
// cut connection is not reused.
class LabScriptRunner
{
public:
    explicit LabScriptRunner(ServerLab &lab);
    ~LabScriptRunner();

    // Valid until the next failed run or reset().
    corvel::SshSession &session() { return *m_session; }
    void reset();
    // Replaces the session when `run` failed; returns it.
    LabScriptRun finish(LabScriptRun run);

    // The full variables of `container` for the lab's server, or for `host`
    // as the server's address where given.
    corvel::ScriptVariables variables(corvel::DockerContainer container, const corvel::ContainerConfig &config,
                                      const QString &host = {}) const;
    // A script with `vars` put in, run on the lab's host.
    LabScriptRun runOnHost(const QString &script, const corvel::ScriptVariables &vars);
    // The container's configure script with `vars` put in, run inside it.
    LabScriptRun configure(corvel::DockerContainer container, const corvel::ScriptVariables &vars);
    // The container's start script with `vars` put in, run inside it as the
    // install flow starts it.
    LabScriptRun start(corvel::DockerContainer container, const corvel::ScriptVariables &vars);
    // The build steps of an installation: the host prepared, the Dockerfile
    // uploaded where an earlier one was removed, the image built.
    LabScriptRun buildImage(corvel::DockerContainer container, const corvel::ScriptVariables &vars);

private:
    corvel::SshSession::OutputCallback collector(LabScriptRun &run) const;

    ServerLab &m_lab;
    std::unique_ptr<corvel::SshSession> m_session;
};
