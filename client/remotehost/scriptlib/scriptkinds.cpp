/*
 * Maps containers and script kinds to paths in the application's Qt resources and reads the texts
 * found there. A container script's path joins the root, the container's folder and the kind's
 * file name, while a shared script sits directly under the root. A file that can't be opened is
 * logged and comes back as empty text, so callers get no separate error. The logging category
 * defined here is the one that basevars.cpp and scriptvaluepolicy.cpp declare.
 */
#include "client/remotehost/scriptlib/scriptkinds.h"

#include <QFile>
#include <QLoggingCategory>

// Stands outside the corvel namespace because the matching declarations do too; moving it inside
// would leave them without a definition at link time.
Q_LOGGING_CATEGORY(lcServerScripts, "ky.servers.scripts")

namespace corvel {

namespace {

const QString kResourceRoot = QStringLiteral(":/server_scripts/");

// found must not be null. It tells a missing resource from one that is there but empty, which the
// returned bytes alone can't do.
QByteArray readResource(const QString &path, bool *found)
{
    QFile file(path);
    *found = file.open(QIODevice::ReadOnly);
    if (!*found) {
        qCWarning(lcServerScripts) << "Warning: script missing" << path;
        return {};
    }
    return file.readAll();
}

} // namespace

QString containerScriptFolder(DockerContainer container)
{
    // The two Cwg containers are easy to mix up: Cwg reads from cwg_legacy and Cwg2 from cwg. A
    // container without a case gets the empty folder, and scriptData then loads nothing for it.
    switch (container) {
    case DockerContainer::Cwg: return QStringLiteral("cwg_legacy");
    case DockerContainer::Cwg2: return QStringLiteral("cwg");
    case DockerContainer::WireGuard: return QStringLiteral("wireguard");
    case DockerContainer::OpenVpn: return QStringLiteral("openvpn");
    case DockerContainer::Ipsec: return QStringLiteral("ipsec");
    case DockerContainer::Xray: return QStringLiteral("xray");
    case DockerContainer::TorWebSite: return QStringLiteral("website_tor");
    case DockerContainer::Dns: return QStringLiteral("dns");
    case DockerContainer::Sftp: return QStringLiteral("sftp");
    case DockerContainer::Socks5Proxy: return QStringLiteral("socks5_proxy");
    case DockerContainer::MtProxy: return QStringLiteral("mtproxy");
    case DockerContainer::Telemt: return QStringLiteral("telemt");
    case DockerContainer::TProxy: return QStringLiteral("tproxy");
    default: return {};
    }
}

QString containerScriptName(ContainerScriptKind kind)
{
    switch (kind) {
    case ContainerScriptKind::Dockerfile: return QStringLiteral("Dockerfile");
    case ContainerScriptKind::RunContainer: return QStringLiteral("run_container.sh");
    case ContainerScriptKind::ConfigureContainer: return QStringLiteral("configure_container.sh");
    case ContainerScriptKind::ContainerStartup: return QStringLiteral("start.sh");
    case ContainerScriptKind::OpenVpnTemplate: return QStringLiteral("template.ovpn");
    // Both kinds name the same file, so they load the same text for a given container.
    case ContainerScriptKind::ConfTemplate:
    case ContainerScriptKind::ConfTemplate2: return QStringLiteral("template.conf");
    case ContainerScriptKind::JsonTemplate: return QStringLiteral("template.json");
    }
    return {};
}

QString sharedScriptName(SharedScriptKind kind)
{
    switch (kind) {
    case SharedScriptKind::PrepareHost: return QStringLiteral("prepare_host.sh");
    case SharedScriptKind::InstallDocker: return QStringLiteral("install_docker.sh");
    case SharedScriptKind::InstallConntrack: return QStringLiteral("install_conntrack.sh");
    case SharedScriptKind::BuildContainer: return QStringLiteral("build_container.sh");
    case SharedScriptKind::RemoveContainer: return QStringLiteral("remove_container.sh");
    case SharedScriptKind::RemoveAllContainers: return QStringLiteral("remove_all_containers.sh");
    case SharedScriptKind::SetupHostFirewall: return QStringLiteral("setup_host_firewall.sh");
    case SharedScriptKind::CheckConnection: return QStringLiteral("check_connection.sh");
    case SharedScriptKind::CheckServerIsBusy: return QStringLiteral("check_server_is_busy.sh");
    case SharedScriptKind::CheckUserInSudo: return QStringLiteral("check_user_in_sudo.sh");
    }
    return {};
}

QString containerScriptShell(DockerContainer container)
{
    // A new container gets bash unless it is added to this list, so an image without bash must be
    // named here.
    const bool withoutBash = container == DockerContainer::Socks5Proxy || container == DockerContainer::MtProxy
        || container == DockerContainer::Telemt || container == DockerContainer::TProxy;
    return withoutBash ? QStringLiteral("sh") : QStringLiteral("bash");
}

QString scriptData(ContainerScriptKind kind, DockerContainer container)
{
    const QString folder = containerScriptFolder(container);
    const QString path = kResourceRoot + folder + "/" + containerScriptName(kind);
    if (folder.isEmpty()) { // the resource path would collapse onto the shared folder
        qCWarning(lcServerScripts) << "Warning: script missing" << path;
        return {};
    }
    bool found = false;
    QByteArray data = readResource(path, &found);
    // A carriage return left at a line's end would become part of the last word the shell reads,
    // so "a\r\n" turns into "a\n".
    data.replace('\r', QByteArray());
    return QString::fromUtf8(data);
}

QString sharedScriptData(SharedScriptKind kind)
{
    const QString path = kResourceRoot + sharedScriptName(kind);
    bool found = false;
    const QByteArray data = readResource(path, &found);
    // readResource has already logged a missing script, so only a file that opened and held
    // nothing is reported here.
    if (found && data.isEmpty())
        qCWarning(lcServerScripts) << "Warning: script is empty" << path;
    return QString::fromUtf8(data);
}

} // namespace corvel
