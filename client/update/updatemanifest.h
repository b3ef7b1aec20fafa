#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <array>

#include "client/update/updatesources.h"

namespace corvel {

// The accepted manifest of the last check; empty before one.
struct UpdateManifest
{
    QString version;
    qint64 releaseId = 0;
    QUrl upgraderUrl;
    QString sha256;   // 64 lower-case hex digits
    qint64 bytes = 0;
    bool newer = false;      // it names a newer release
    bool upgradeable = false; // this client may upgrade to it
};

using UpdateVersion = std::array<quint32, 4>;

namespace update_manifest {
inline constexpr qint64 maxReleaseId = 9007199254740991; // 2^53 - 1, exact in a JSON number
inline constexpr qint64 minInstallerBytes = 1048576;
inline constexpr qint64 maxInstallerBytes = 262144000;
inline constexpr int maxFromVersions = 64;
} // namespace update_manifest

// A JSON number that is finite, integral and within the bounds.
bool readJsonInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 *result);

// Four decimal components, no leading zeros, at most five digits each.
bool parseUpdateVersion(const QString &text, UpdateVersion *version);

// An installer address the updater may fetch: https on the allowed host and
// port, no user, query or fragment, a plain ".exe" name under "/downloads/".
bool isAllowedUpgraderUrl(const QUrl &url, const UpdateSources &sources);

// All or nothing: `manifest` is written only when the whole document holds.
bool parseUpdateManifest(const QJsonObject &document, const QString &currentVersion, qint64 ownReleaseId,
                         const UpdateSources &sources, UpdateManifest *manifest);

} // namespace corvel
