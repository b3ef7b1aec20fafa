#pragma once

#include <QString>
#include <QStringList>

#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"

namespace corvel::ContainerSetupRules {

// What the container set-up reads in the texts a server printed. Each
// function answers the step's code for the collected output; runResult is
// what running the script gave and stands when no known text is found.

// The account check, by the user it ran as.
ErrorCode sudoCheck(const QString &userName, const QString &output, ErrorCode runResult);

enum class PackageManagerState { Free, Busy, Missing };
PackageManagerState packageManagerState(const QString &output);

// A package manager's own words for a lock another process holds.
bool reportsPackageLock(const QString &output);
ErrorCode dockerInstall(const QString &output, ErrorCode runResult);
ErrorCode imageBuild(const QString &output, ErrorCode runResult);
// Reads standard output only.
ErrorCode containerRun(const QString &output, ErrorCode runResult);
// Docker says the container is gone or stopped (case ignored).
bool containerMissing(DockerContainer container, const QString &output);

// MtProxy, Telemt and TProxy: the containers that keep their state in a data
// volume, relay the messenger's connections and can be started and stopped.
bool isMessengerProxy(DockerContainer container);

// A service container (not a VPN one): it has no clients of its own.
bool isServiceContainer(DockerContainer container);

// A failure of the connection itself, not of what a command printed.
bool isConnectionFailure(ErrorCode error);

// The ports a first installation must find free and the transport they are
// checked for; refused (ServerCheckFailed) when a stored value is not a port
// of 1-65535 or one of "udp", "tcp" and "tcpandudp", since both enter the
// check's command line.
struct PortCheck
{
    QStringList ports;
    QString transport;
    // The command lines to run, their outputs collected into one.
    QStringList commands() const;
};
ErrorCode portCheck(DockerContainer container, const ContainerConfig &config, PortCheck &check);

// The configure script's printed values put into the configuration.
void applyConfigureOutput(DockerContainer container, ContainerConfig &config, const QString &output);

} // namespace corvel::ContainerSetupRules
