#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/core/containers.h"
#include "common/model/servercredentials.h"
#include "serverlab.h"

// The server lab's sshd with the fixture's docker stand-in, set up for
// configurator runs: containers by kind, files inside them, and the docker
// commands the session ran, in order, summarised as steps ("read PATH",
// "write PATH", "mkdir DIR", "restart NAME", "exec COMMAND"). Its test
// program runs in the lab's namespaces (ky_add_lab_test), so its users and
// its /tmp are its own.
class ContainerServer
{
public:
    // Empty on success, else why the server could not start.
    QString start();
    bool started() const { return m_lab.started(); }

    // These, and the rest below, once start() succeeded.
    corvel::ServerCredentials credentials() const { return sshd().passwordCredentials(); }
    SshServerFixture &sshd() const { return m_lab.sshd(); }

    QString createContainer(corvel::DockerContainer container);
    QString containerPath(corvel::DockerContainer container, const QString &inside) const;
    // Written as the test user, so the container's commands may change it.
    bool writeContainerFile(corvel::DockerContainer container, const QString &inside, const QByteArray &data);
    QByteArray readContainerFile(corvel::DockerContainer container, const QString &inside) const;
    // Makes the container's files the test user's after root prepared them.
    bool handOver(corvel::DockerContainer container);
    // Puts a program on the PATH the container's commands see.
    bool addContainerProgram(corvel::DockerContainer container, const QString &name, const QString &script);

    // The container's file `inside` gets `data` the moment the `count`-th
    // docker call whose text contains `callText` arrives, before that call
    // runs: a file that appears after so many reads, with no clock involved.
    bool writeContainerFileOnCall(corvel::DockerContainer container, const QString &inside, const QByteArray &data,
                                  const QString &callText, int count);

    QStringList dockerSteps() const;
    // From now on every docker call whose text contains `text` drops its SSH
    // connection and fails; an empty text ends that.
    void dropConnectionOnCallContaining(const QString &text);
    // Also drops the file rules, whose counts refer to the old steps.
    void clearDockerSteps();

private:
    QString callLogPath() const { return sshd().path(QStringLiteral("docker-calls.log")); }
    QString fileRulesPath() const { return sshd().path(QStringLiteral("docker-file-rules.txt")); }

    ServerLab m_lab;
};
