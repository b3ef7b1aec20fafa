#pragma once

#include <QString>

#include "common/core/containers.h"

namespace corvel {

// Which per-container resource to load.
enum class ContainerScriptKind {
    Dockerfile = 0,
    RunContainer = 1,
    ConfigureContainer = 2,
    ContainerStartup = 3,
    OpenVpnTemplate = 4,
    ConfTemplate = 5,
    ConfTemplate2 = 6,
    JsonTemplate = 7
};

// Which shared host script to load.
enum class SharedScriptKind {
    PrepareHost = 0,
    InstallDocker = 1,
    InstallConntrack = 2,
    BuildContainer = 3,
    RemoveContainer = 4,
    RemoveAllContainers = 5,
    SetupHostFirewall = 6,
    CheckConnection = 7,
    CheckServerIsBusy = 8,
    CheckUserInSudo = 9
};

// The resource folder of a container's scripts; empty for the kinds that
// have none.
QString containerScriptFolder(DockerContainer container);
QString containerScriptName(ContainerScriptKind kind);
QString sharedScriptName(SharedScriptKind kind);

// The shell that runs a script inside the container: "sh" for the images
// that carry no bash, else "bash".
QString containerScriptShell(DockerContainer container);

// The resource text with every "\r" removed; empty when missing.
QString scriptData(ContainerScriptKind kind, DockerContainer container);
// The resource text unchanged; empty when missing.
QString sharedScriptData(SharedScriptKind kind);

} // namespace corvel
