/*
 * Builds one shell command line that probes the host and the container, and parses what it prints
 * into the diagnostics structure. The two halves share nothing but the KEY=value lines echoed at
 * the end of the command, so a label changed on one side must change on the other. Failed probes
 * are turned into words or zeros within the shell, which lets the remaining probes still run and
 * report.
 */
#include "client/servers/installers/mtproxydiagnostics.h"

#include <QStringList>

#include "client/remotehost/scriptlib/messengerhosts.h"
#include "common/core/containerprops.h"

namespace corvel::mtproxydiagnostics {

QString command(DockerContainer container, int port)
{
    const QString name = ContainerProps::containerToString(container);
    const QString p = QString::number(port);
    // The file whose modification time is reported differs by container kind: Telemt has its own
    // config.toml, any other kind is asked for proxy-multi.conf.
    const QString file = container == DockerContainer::Telemt ? QStringLiteral("/data/config.toml")
                                                              : QStringLiteral("/data/proxy-multi.conf");
    const QString upstream = QStringLiteral("https://%1%2").arg(QLatin1String(MessengerHosts::kCoreHost),
                                                                QLatin1String(MessengerHosts::kProxySecretPath));
    // A conntrack line carries src= once for each direction, so awk stops at the first, the
    // client's, and substr from 5 drops the "src=". Private, loopback and link-local addresses are
    // filtered out before sort -u, so three connections from one public address count as 1. The
    // cut at the dot drops the fraction of a second from the time.
    return QStringLiteral("CN=") + name + QStringLiteral("; ")
        + QStringLiteral("PORT_OK=$(sudo ss -tlnp 2>/dev/null | grep -q :") + p
        + QStringLiteral(" && echo yes || echo no); ")
        + QStringLiteral("TG_OK=$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' ") + upstream
        + QStringLiteral(" 2>/dev/null | grep -q '200' && echo yes || echo no); ")
        + QStringLiteral("CLIENTS=$(") + QStringLiteral("sudo conntrack -L -p tcp --dport ") + p
        + QStringLiteral(" 2>/dev/null | grep ESTABLISHED | awk '{for(i=1;i<=NF;i++) if($i ~ /^src=/){print "
                         "substr($i,5); break}}'")
        + QStringLiteral(" | grep -vE '^(10\\.|127\\.|169\\.254\\.|192\\.168\\.|172\\.(1[6-9]|2[0-9]|3[01])\\.|::1$|"
                         "fe80:|f[cd][0-9a-f][0-9a-f]:)'")
        + QStringLiteral(" | sort -u | grep -c .); ")
        + QStringLiteral("CONF_TIME=$(sudo docker exec \"$CN\" sh -c 'stat -c \"%y\" ") + file
        + QStringLiteral(" 2>/dev/null | cut -d. -f1' 2>/dev/null || echo unknown); ")
        + QStringLiteral("echo \"PORT_OK=${PORT_OK}\"; echo \"TG_OK=${TG_OK}\"; echo \"CLIENTS=${CLIENTS:-0}\"; "
                         "echo \"CONF_TIME=${CONF_TIME}\"; echo \"STATS=\";");
}

void read(const QString &output, MtProxyContainerDiagnostics &diagnostics)
{
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const auto rest = [&line](const char *prefix) { return line.mid(qsizetype(qstrlen(prefix))).trimmed(); };
        if (line.startsWith(QLatin1String("PORT_OK="))) {
            diagnostics.portReachable = rest("PORT_OK=") == QLatin1String("yes");
        } else if (line.startsWith(QLatin1String("TG_OK="))) {
            diagnostics.upstreamReachable = rest("TG_OK=") == QLatin1String("yes");
        } else if (line.startsWith(QLatin1String("CLIENTS="))) {
            // Text that is no number gives 0, not -1, since -1 means that no CLIENTS line was read
            // at all.
            bool ok = false;
            const int count = rest("CLIENTS=").toInt(&ok);
            diagnostics.clientsConnected = ok ? count : 0;
        } else if (line.startsWith(QLatin1String("CONF_TIME="))) {
            diagnostics.lastConfigRefresh = rest("CONF_TIME=");
        } else if (line.startsWith(QLatin1String("STATS="))) {
            diagnostics.statsEndpoint = rest("STATS=");
        }
    }
}

} // namespace corvel::mtproxydiagnostics
