#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace corvel {

// This client's own release id, compared with a manifest's "release_id".
inline constexpr qint64 kyClientReleaseId = 2026112101;
inline constexpr char kyUpdateUserAgent[] = "KY-VPN-Windows-Update/1";

// Where the updater reads the manifest and may fetch installers, and whom it
// trusts for them. The product reads the vendor's manifest address, allows
// installers only from the build's update host on the scheme's own port, and
// trusts the system's store alone.
struct UpdateSources
{
    QUrl manifestUrl;
    QString installerHost;
    int installerPort = -1; // -1: an installer address names no port
    QList<QSslCertificate> extraCaCertificates;

    static UpdateSources product();
};

} // namespace corvel
