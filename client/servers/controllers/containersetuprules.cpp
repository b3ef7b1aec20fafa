/*
 * Turns the text that server commands print during container set-up into error codes, states and
 * configuration values, and composes the shell commands of the port check. Nothing is sent from
 * here, and only compiled patterns are kept between calls. The classifiers look for fixed phrases
 * in a set order, so the first test that matches decides the code. For the port check, portCheck
 * validates ports and transport and fills a PortCheck, whose commands() puts them into the command
 * lines without escaping. After the configure script, applyConfigureOutput extracts the printed
 * values with regular expressions and writes them into the configuration.
 */
#include "client/servers/controllers/containersetuprules.h"

#include <QRegularExpression>

#include "client/remotehost/scriptlib/messengerhosts.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"

namespace corvel::ContainerSetupRules {

namespace {

bool containsAny(const QString &output, std::initializer_list<const char *> texts,
                 Qt::CaseSensitivity sensitivity = Qt::CaseSensitive)
{
    for (const char *text : texts)
        if (output.contains(QLatin1String(text), sensitivity))
            return true;
    return false;
}

bool isPort(const QString &text)
{
    // The anchored pattern takes one to five digits without a leading zero, so "0", "080" and
    // "80;" fail, and toInt cannot overflow. "70000" passes the pattern and is stopped by the
    // bound.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,4}")));
    return digits.match(text).hasMatch() && text.toInt() <= 65535;
}

// Capture 1 of the first match, or empty.
QString firstCapture(const QString &output, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(output);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Keeps the stored value when the output did not print a new one, so a partial output erases
// nothing.
void setWhenFound(QString &field, const QString &found)
{
    if (!found.isEmpty())
        field = found;
}

// A member stays empty when its line was not in the output; setWhenFound then leaves the stored
// value alone.
struct MessengerValues
{
    QString secret;
    QString tgLink;
    QString webLink;
};

MessengerValues messengerValues(const QString &output, bool webProxy)
{
    static const QRegularExpression secret(QStringLiteral("\\[\\*\\]\\s+Secret:\\s+([0-9a-fA-F]{32})"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression proxyLink(QStringLiteral("\\[\\*\\]\\s+tg://\\s+link:\\s+(tg://proxy\\?[^\\s]+)"));
    static const QRegularExpression webProxyLink(
        QStringLiteral("\\[\\*\\]\\s+tg://\\s+link:\\s+(tg://webproxy\\?[^\\s]+)"));
    // Escaped so that the dots of the host match only dots. This pattern is built on each call
    // because its path depends on webProxy.
    const QString host = QRegularExpression::escape(QLatin1String(MessengerHosts::kWebLinkHost));
    const QString path = webProxy ? QStringLiteral("webproxy") : QStringLiteral("proxy");
    const QRegularExpression webLink(
        QString("\\[\\*\\]\\s+%1\\s+link:\\s+(https://%1/%2\\?[^\\s]+)").arg(host, path));
    return {firstCapture(output, secret), firstCapture(output, webProxy ? webProxyLink : proxyLink),
            firstCapture(output, webLink)};
}

} // namespace

ErrorCode sudoCheck(const QString &userName, const QString &output, ErrorCode runResult)
{
    static const QRegularExpression sudoers(QStringLiteral("\\bsudoers\\b"));
    const bool root = userName == QLatin1String("root");
    // Must come before the group test: a "sudo: ... not found" text itself contains "sudo" and
    // would pass that test as if the user were in the group.
    if (!root && output.contains(QLatin1String("sudo:")) && !output.contains(QLatin1String("uname:"))
        && output.contains(QLatin1String("not found")))
        return ErrorCode::ServerSudoPackageIsNotPreinstalled;
    // Either group name anywhere in the output is enough. A refusal that mentions "sudoers" also
    // contains "sudo", so it passes here and gets its own code below.
    if (!root && !output.contains(QLatin1String("sudo")) && !output.contains(QLatin1String("wheel")))
        return ErrorCode::ServerUserNotInSudo;
    if (containsAny(output, {"can't cd to", "Permission denied", "No such file or directory"}))
        return ErrorCode::ServerUserDirectoryNotAccessible;
    if (sudoers.match(output).hasMatch() || containsAny(output, {"is not allowed to", "can't do that"}))
        return ErrorCode::ServerUserNotAllowedInSudoers;
    if (containsAny(output, {"password is required", "authentication is required"}))
        return ErrorCode::ServerUserPasswordRequired;
    return runResult;
}

PackageManagerState packageManagerState(const QString &output)
{
    if (output.contains(QLatin1String("Packet manager not found")))
        return PackageManagerState::Missing;
    // Without the tool that names the lock's holder nobody can be waited for.
    if (containsAny(output, {"fuser not installed", "cat not installed"}))
        return PackageManagerState::Free;
    // Any text left at this point counts as a holder of the lock; only blank output means that
    // nobody has it.
    return output.trimmed().isEmpty() ? PackageManagerState::Free : PackageManagerState::Busy;
}

bool reportsPackageLock(const QString &output)
{
    // apt and dpkg, dnf, yum, zypper and pacman, each in its own words; a
    // "lock" inside another word ("block", "clock", "unlocked") is none.
    return containsAny(output, {"Could not get lock", "Unable to acquire the dpkg frontend lock",
                                "Unable to lock the administration directory", "is locked by another process",
                                "was locked by another process", "Waiting for process with pid",
                                "holding the yum lock", "System management is locked",
                                "unable to lock database"});
}

ErrorCode dockerInstall(const QString &output, ErrorCode runResult)
{
    // The dot does not cross line ends, so both parts must stand on one line in this order, as in
    // "sudo: docker: command not found". A "not found" on some other line does not count.
    static const QRegularExpression notFound(QStringLiteral("^.*(?:sudo:|docker:).*not found.*$"),
                                             QRegularExpression::MultilineOption);
    // Tested first because a lock can keep Docker from being installed, and the output may then
    // also say that docker was not found. The lock is the cause to report.
    if (reportsPackageLock(output))
        return ErrorCode::ServerPacketManagerError;
    if (output.contains(QLatin1String("Container runtime is not supported")))
        return ErrorCode::ServerContainerRuntimeNotSupported;
    if (notFound.match(output).hasMatch())
        return ErrorCode::ServerDockerFailedError;
    if (output.contains(QLatin1String("Container runtime service not running")))
        return ErrorCode::ContainerRuntimeServiceNotRunning;
    return runResult;
}

ErrorCode imageBuild(const QString &output, ErrorCode runResult)
{
    // The specific causes go before the general build failures: an output naming one of them may
    // also hold "returned a non-zero code", which would hide the cause.
    if (output.contains(QLatin1String("doesn't work on cgroups v2")))
        return ErrorCode::ServerDockerOnCgroupsV2;
    if (output.contains(QLatin1String("cgroup mountpoint does not exist")))
        return ErrorCode::ServerCgroupMountpoint;
    if (output.contains(QLatin1String("have reached")) && output.contains(QLatin1String("pull rate limit")))
        return ErrorCode::DockerPullRateLimit;
    if (containsAny(output, {"returned a non-zero code", "failed to solve", "Unable to find image",
                             "Couldn't connect to server"}))
        return ErrorCode::ServerDockerFailedError;
    return runResult;
}

ErrorCode containerRun(const QString &output, ErrorCode runResult)
{
    if (containsAny(output, {"address already in use", "is already in use by container"}))
        return ErrorCode::ServerPortAlreadyAllocatedError;
    if (containsAny(output, {"invalid publish", "Unable to find image", "No such image"}))
        return ErrorCode::ServerDockerFailedError;
    return runResult;
}

bool containerMissing(DockerContainer container, const QString &output)
{
    // Both outcomes below need Docker's own error prefix. A missing container must also be named
    // in the output, while a stopped one is recognised by the short text alone: 699 characters
    // still count, 700 do not.
    if (!output.contains(QLatin1String("Error response from daemon"), Qt::CaseInsensitive))
        return false;
    const bool gone = output.contains(QLatin1String("No such container"), Qt::CaseInsensitive)
        && output.contains(ContainerProps::containerToString(container), Qt::CaseInsensitive);
    // A long output is the container's own work, which may quote Docker.
    const bool stopped = output.size() < 700 && output.contains(QLatin1String("is not running"), Qt::CaseInsensitive);
    return gone || stopped;
}

bool isMessengerProxy(DockerContainer container)
{
    return container == DockerContainer::MtProxy || container == DockerContainer::Telemt
        || container == DockerContainer::TProxy;
}

bool isServiceContainer(DockerContainer container)
{
    return ContainerProps::containerService(container) == ServiceType::Other;
}

bool isConnectionFailure(ErrorCode error)
{
    const int code = int(error);
    // The range relies on the numeric order of ErrorCode: a code added between these two becomes a
    // connection failure as well. The scp failure is tested by itself.
    return (code >= int(ErrorCode::SshRequestDeniedError) && code <= int(ErrorCode::SshTimeoutError))
        || error == ErrorCode::SshScpFailureError;
}

QStringList PortCheck::commands() const
{
    // With no ports the grep pattern would be empty and match every line, making each open socket
    // look like a conflict.
    if (ports.isEmpty())
        return {};
    QStringList patterns;
    // The colon and the non-digit or line end after the number keep the match exact: for port 80,
    // ":80 (LISTEN)" matches but ":8080" does not.
    for (const QString &port : ports)
        patterns.append(QString(":%1([^0-9]|$)").arg(port));
    // The result of which is discarded by "|| true", so lsof is tried either way. The single
    // quotes keep the shell from reading the "|" and "$" of the pattern. Ports 443 and 80 give
    // ":443([^0-9]|$)|:80([^0-9]|$)".
    const QString base = QString("which lsof > /dev/null 2>&1 || true && sudo lsof -i -P -n 2>/dev/null | grep -E '%1'")
                             .arg(patterns.join('|'));
    // Two commands, because only TCP sockets have a LISTEN state to filter by; the same filter on
    // UDP lines would drop them all.
    if (transport == QLatin1String("tcpandudp"))
        return {base + " | grep -i tcp | grep LISTEN", base + " | grep -i udp"};
    QString command = base + " | grep -i " + transport;
    if (transport == QLatin1String("tcp"))
        command += " | grep LISTEN";
    return {command};
}

// Gathers the ports without duplicates, the configured or default one first, then the fixed ones
// and TProxy's HTTP port. A TProxy on 443 with an empty httpPort and no fixed ports gives 443 and
// 80. With no port at all the check succeeds and commands() returns none.
ErrorCode portCheck(DockerContainer container, const ContainerConfig &config, PortCheck &check)
{
    const Proto proto = ContainerProps::defaultProtocol(container);
    QString port = config.protocolConfig.port();
    // A kind without a port of its own (Ipsec) is checked on its fixed ports.
    if (port.isEmpty() && ProtocolProps::defaultPort(proto) > 0)
        port = QString::number(ProtocolProps::defaultPort(proto));
    QStringList ports;
    if (!port.isEmpty())
        ports.append(port);
    QStringList extra = ContainerProps::fixedPortsForContainer(container);
    if (const TProxyProtocolConfig *tproxy = config.getTProxyProtocolConfig()) {
        const QString http = tproxy->httpPort.isEmpty() ? QStringLiteral("80") : tproxy->httpPort;
        if (!extra.contains(http) && http != port)
            extra.append(http);
    }
    for (const QString &each : std::as_const(extra))
        if (!ports.contains(each))
            ports.append(each);

    QString transport = config.protocolConfig.transportProto();
    if (transport.isEmpty())
        transport = ProtocolProps::transportProtoToString(ProtocolProps::defaultTransportProto(proto), proto);

    // Every port is tested, fixed ones included, since each goes into a shell command. On a
    // refusal check is left as the caller passed it.
    for (const QString &each : std::as_const(ports))
        if (!isPort(each))
            return ErrorCode::ServerCheckFailed;
    if (transport != QLatin1String("udp") && transport != QLatin1String("tcp")
        && transport != QLatin1String("tcpandudp"))
        return ErrorCode::ServerCheckFailed;
    check = {ports, transport};
    return ErrorCode::NoError;
}

// Values are written only when the configuration holds the protocol part matching the container;
// otherwise, and for the kinds not listed, config is unchanged.
void applyConfigureOutput(DockerContainer container, ContainerConfig &config, const QString &output)
{
    switch (container) {
    case DockerContainer::TorWebSite:
        if (TorProtocolConfig *tor = config.getTorProtocolConfig()) {
            // Only an onion name; an error text is no site.
            static const QRegularExpression onion(QStringLiteral("^[a-z2-7]{56}\\.onion$"),
                                                  QRegularExpression::MultilineOption);
            // Carriage returns are removed because the pattern's line end matches only before a
            // newline, so a name ending in "\r\n" would not be found.
            const QRegularExpressionMatch match = onion.match(QString(output).remove('\r'));
            if (match.hasMatch())
                tor->site = match.captured(0);
        }
        break;
    case DockerContainer::MtProxy:
        if (MtProxyProtocolConfig *mtProxy = config.getMtProxyProtocolConfig()) {
            const MessengerValues values = messengerValues(output, false);
            setWhenFound(mtProxy->secret, values.secret);
            setWhenFound(mtProxy->tgLink, values.tgLink);
            setWhenFound(mtProxy->tmeLink, values.webLink);
        }
        break;
    case DockerContainer::Telemt:
        if (TelemtProtocolConfig *telemt = config.getTelemtProtocolConfig()) {
            const MessengerValues values = messengerValues(output, false);
            setWhenFound(telemt->secret, values.secret);
            setWhenFound(telemt->tgLink, values.tgLink);
            setWhenFound(telemt->tmeLink, values.webLink);
        }
        break;
    case DockerContainer::TProxy:
        if (TProxyProtocolConfig *tproxy = config.getTProxyProtocolConfig()) {
            static const QRegularExpression hostName(QStringLiteral("\\[\\*\\]\\s+Hostname:\\s+(\\S+)"));
            const MessengerValues values = messengerValues(output, true);
            setWhenFound(tproxy->secret, values.secret);
            setWhenFound(tproxy->tgLink, values.tgLink);
            setWhenFound(tproxy->tmeLink, values.webLink);
            // Unlike the secret and links, which a newly printed value replaces, a host name
            // already set is kept; the printed one only fills an empty field.
            if (tproxy->hostname.isEmpty())
                tproxy->hostname = firstCapture(output, hostName);
        }
        break;
    default:
        break;
    }
}

} // namespace corvel::ContainerSetupRules
