#include "support/containerserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "common/core/containerprops.h"
#include "tests/support/process/testprocess.h"

namespace {

bool runQuietly(const QString &program, const QStringList &arguments)
{
    ky::test::TestProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QString summarise(const QString &call)
{
    static const QRegularExpression read(QStringLiteral("^exec -i \\S+ sh -c xxd -p '([^']*)'"));
    static const QRegularExpression copy(QStringLiteral("^cp \\S+ \\S+?:/?(/.*)$"));
    static const QRegularExpression mkdir(QStringLiteral("^exec -i \\S+ (?:\\S+ -c )?mkdir -p '?([^' ]*)'?"));
    static const QRegularExpression script(QStringLiteral("^exec -i \\S+ (?:sh|bash) (/opt/corvel/\\w+\\.sh) *$"));
    static const QRegularExpression removeScript(QStringLiteral("^exec -i \\S+ rm (/opt/corvel/\\w+\\.sh) *$"));
    static const QRegularExpression exec(QStringLiteral("^exec -i \\S+ \\S+ -c (.*)$"));
    if (const auto m = read.match(call); m.hasMatch())
        return QStringLiteral("read ") + m.captured(1);
    if (const auto m = copy.match(call); m.hasMatch()) {
        static const QRegularExpression scriptFile(QStringLiteral("^/opt/corvel/\\w+\\.sh$"));
        return scriptFile.match(m.captured(1)).hasMatch() ? QStringLiteral("write script")
                                                          : QStringLiteral("write ") + m.captured(1);
    }
    if (const auto m = mkdir.match(call); m.hasMatch())
        return QStringLiteral("mkdir ") + m.captured(1);
    if (script.match(call).hasMatch())
        return QStringLiteral("run script");
    if (removeScript.match(call).hasMatch())
        return QStringLiteral("remove script");
    if (const auto m = exec.match(call); m.hasMatch())
        return QStringLiteral("exec ") + m.captured(1);
    return call;
}

} // namespace

QString ContainerServer::start()
{
    const QString error = m_lab.start(ServerLab::Programs::ContainerStandIns);
    if (!error.isEmpty())
        return error;

    // Every docker call is logged before the stand-in carries it out. A file
    // rule ("count|call text|source|target") puts a file in place when its
    // call arrives for the count-th time; the lab's rule may then cut the
    // connection the call came through, as a server that goes away would.
    const QString docker = sshd().path(QStringLiteral("bin/docker"));
    const QString real = sshd().path(QStringLiteral("bin/docker-standin"));
    if (!QFile::rename(docker, real))
        return QStringLiteral("cannot move the docker stand-in");
    const QString wrapper = QStringLiteral("#!/bin/sh\n"
                                           "printf '%s\\n' \"$*\" >> '%1'\n"
                                           "while IFS='|' read -r n text src dst; do\n"
                                           "  [ \"$(grep -cF -- \"$text\" '%1')\" = \"$n\" ] && cp \"$src\" \"$dst\"\n"
                                           "done < '%3'\n"
                                           ". /tmp/ky-lab/bin/common.sh\n"
                                           "check_connection_rule call \"docker $*\"\n"
                                           "exec '%2' \"$@\"\n")
                                .arg(callLogPath(), real, fileRulesPath());
    if (!writeFile(docker, wrapper.toUtf8()) || !writeFile(callLogPath(), {}) || !writeFile(fileRulesPath(), {})
        || !runQuietly(QStringLiteral("chmod"), {QStringLiteral("755"), docker})
        || !runQuietly(QStringLiteral("chmod"), {QStringLiteral("666"), callLogPath(), fileRulesPath()}))
        return QStringLiteral("cannot install the docker call log");
    return {};
}

QString ContainerServer::createContainer(corvel::DockerContainer container)
{
    return sshd().createContainer(corvel::ContainerProps::containerToString(container));
}

QString ContainerServer::containerPath(corvel::DockerContainer container, const QString &inside) const
{
    return sshd().path(QStringLiteral("containers/") + corvel::ContainerProps::containerToString(container) + inside);
}

bool ContainerServer::writeContainerFile(corvel::DockerContainer container, const QString &inside,
                                         const QByteArray &data)
{
    return writeFile(containerPath(container, inside), data) && handOver(container);
}

QByteArray ContainerServer::readContainerFile(corvel::DockerContainer container, const QString &inside) const
{
    QFile file(containerPath(container, inside));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ContainerServer::handOver(corvel::DockerContainer container)
{
    // Anything mounted into the container (a test may bind /proc there)
    // belongs to the host and is left alone.
    const QString root = containerPath(container, QString());
    QStringList arguments{root};
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(mounts.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString mountPoint = line.section(u' ', 1, 1);
        if (mountPoint.startsWith(root + u'/'))
            arguments << QStringLiteral("-path") << mountPoint << QStringLiteral("-prune") << QStringLiteral("-o");
    }
    arguments << QStringLiteral("-exec") << QStringLiteral("chown") << QStringLiteral("-h")
              << QString::fromLatin1(SshServerFixture::kPasswordUser) << QStringLiteral("{}") << QStringLiteral("+");
    return runQuietly(QStringLiteral("find"), arguments);
}

bool ContainerServer::addContainerProgram(corvel::DockerContainer container, const QString &name,
                                          const QString &script)
{
    // Inside a container the session's PATH still starts with the host's
    // stand-in folder, so that folder inside the container root is searched.
    const QString path = containerPath(container, sshd().path(QStringLiteral("bin/")) + name);
    return writeFile(path, script.toUtf8()) && runQuietly(QStringLiteral("chmod"), {QStringLiteral("755"), path})
        && handOver(container);
}

QStringList ContainerServer::dockerSteps() const
{
    QFile file(callLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList steps;
    const QStringList calls = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &call : calls)
        steps.append(summarise(call));
    return steps;
}

void ContainerServer::dropConnectionOnCallContaining(const QString &text)
{
    if (text.isEmpty())
        m_lab.clearConnectionCut();
    else
        m_lab.dropEveryCallContaining(text);
}

bool ContainerServer::writeContainerFileOnCall(corvel::DockerContainer container, const QString &inside,
                                               const QByteArray &data, const QString &callText, int count)
{
    static int rules = 0;
    const QString source = sshd().path(QStringLiteral("file-rule-%1.data").arg(++rules));
    QFile file(fileRulesPath());
    const QString rule = QStringLiteral("%1|%2|%3|%4\n").arg(count).arg(callText, source, containerPath(container, inside));
    return writeFile(source, data) && runQuietly(QStringLiteral("chmod"), {QStringLiteral("644"), source})
        && file.open(QIODevice::Append) && file.write(rule.toUtf8()) == rule.toUtf8().size();
}

void ContainerServer::clearDockerSteps()
{
    // Counts start again, so rules counted on the old log go too.
    for (const QString &path : {callLogPath(), fileRulesPath()}) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.close();
    }
}
