#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace corvel {

// Where the reachability probes send their requests. The hosts and the two
// resolver addresses are the product's setting; the kinds, their order and
// their paths are fixed: a 204 check, a vendor's favicon, a CDN trace by name
// and the same trace on the CDN's two anycast resolver addresses.
struct KyProbeEndpoints
{
    QString checkHost = QStringLiteral("www.gstatic.com");
    QString faviconHost = QStringLiteral("www.microsoft.com");
    QString traceHost = QStringLiteral("www.cloudflare.com");
    QString traceAddress = QStringLiteral("1.1.1.1");
    QString secondTraceAddress = QStringLiteral("1.0.0.1");

    // The four endpoints of the connectivity probe, in order.
    QList<QUrl> connectivityEndpoints() const;
    // The five targets of the system tunnel probe, in order.
    QList<QUrl> systemTunnelTargets() const;
};

// The 204 endpoint is recognised by its host and path alone.
bool isNoContentCheck(const QUrl &url, const QString &checkHost);

// What the probes need besides their endpoints. The product keeps the
// defaults; tests name their own folder, their CA and shorter pauses.
struct KyProbeOptions
{
    QString recordFolder; // empty: the application's writable data folder
    QString checkHost = KyProbeEndpoints().checkHost;
    QList<QSslCertificate> extraCaCertificates;
    int roundPauseMs = 250;
    int watchdogIntervalMs = 1000;
};

} // namespace corvel
