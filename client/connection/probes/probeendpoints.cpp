/*
 * Builds the probes' https URLs from configurable hosts and fixed paths, and tells which URL must
 * be answered with 204.
 */
#include "client/connection/probes/probeendpoints.h"

namespace corvel {

namespace {

QUrl httpsUrl(const QString &host, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(path);
    return url;
}

} // namespace

QList<QUrl> KyProbeEndpoints::connectivityEndpoints() const
{
    return { httpsUrl(checkHost, QStringLiteral("/generate_204")), httpsUrl(faviconHost, QStringLiteral("/favicon.ico")),
             httpsUrl(traceHost, QStringLiteral("/cdn-cgi/trace")), httpsUrl(traceAddress, QStringLiteral("/cdn-cgi/trace")) };
}

QList<QUrl> KyProbeEndpoints::systemTunnelTargets() const
{
    // Appended last, so the first four targets keep the indexes they have in the connectivity
    // probe.
    return connectivityEndpoints() << httpsUrl(secondTraceAddress, QStringLiteral("/cdn-cgi/trace"));
}

bool isNoContentCheck(const QUrl &url, const QString &checkHost)
{
    // QUrl gives hosts in lower case, so checkHost must be lower case to match.
    return url.host() == checkHost && url.path() == QLatin1String("/generate_204");
}

} // namespace corvel
