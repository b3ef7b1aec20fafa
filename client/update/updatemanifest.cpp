/*
 * Turns the manifest's JSON into an UpdateManifest and decides whether its release is newer and
 * whether this client may upgrade to it. parseUpdateManifest reads the release and leaves the
 * installer's details to readUpgrader; both rely on the strict readers for versions, integers and
 * URLs. One bad field rejects the whole document, and the caller's manifest is written only after
 * everything has passed.
 */
#include "client/update/updatemanifest.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace corvel {

namespace {

const QRegularExpression &versionPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "(0|[1-9][0-9]{0,4})\\.(0|[1-9][0-9]{0,4})\\.(0|[1-9][0-9]{0,4})\\.(0|[1-9][0-9]{0,4})")));
    return pattern;
}

bool isNewer(const UpdateVersion &latest, const UpdateVersion &current, qint64 latestReleaseId, qint64 ownReleaseId)
{
    for (size_t i = 0; i < latest.size(); ++i) {
        if (latest[i] != current[i])
            return latest[i] > current[i];
    }
    return latestReleaseId > ownReleaseId;
}

// Fills the manifest as it goes, even when it then returns false, so the caller must pass one it
// can throw away.
bool readUpgrader(const QJsonObject &upgrader, const UpdateSources &sources, UpdateManifest *manifest)
{
    static const QRegularExpression digestPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    const QJsonValue url = upgrader.value(QStringLiteral("url"));
    const QJsonValue sha256 = upgrader.value(QStringLiteral("sha256"));
    const QJsonValue fromVersions = upgrader.value(QStringLiteral("from_versions"));
    if (!url.isString() || !sha256.isString() || !fromVersions.isArray())
        return false;
    // In strict mode a malformed address gives an invalid QUrl, which isAllowedUpgraderUrl
    // refuses.
    manifest->upgraderUrl = QUrl(url.toString(), QUrl::StrictMode);
    manifest->sha256 = sha256.toString();
    if (!isAllowedUpgraderUrl(manifest->upgraderUrl, sources) || !digestPattern.match(manifest->sha256).hasMatch())
        return false;
    if (!readJsonInteger(upgrader.value(QStringLiteral("bytes")), update_manifest::minInstallerBytes,
                         update_manifest::maxInstallerBytes, &manifest->bytes))
        return false;
    const QJsonArray list = fromVersions.toArray();
    if (list.isEmpty() || list.size() > update_manifest::maxFromVersions)
        return false;
    // One malformed or repeated version rejects the list, even if this client's own version is in
    // it.
    QSet<QString> seen;
    UpdateVersion unused;
    for (const QJsonValue &entry : list) {
        const QString text = entry.toString();
        if (!entry.isString() || !parseUpdateVersion(text, &unused) || seen.contains(text))
            return false;
        seen.insert(text);
    }
    return true;
}

} // namespace

bool readJsonInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 *result)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range is tested before the cast, since casting a double that qint64 cannot hold is
    // undefined. The floor test refuses fractions such as 3.5.
    if (!std::isfinite(number) || number < double(minimum) || number > double(maximum) || std::floor(number) != number)
        return false;
    // Every bound here is below 2^53, so the double holds the integer exactly.
    *result = qint64(number);
    return *result >= minimum && *result <= maximum;
}

bool parseUpdateVersion(const QString &text, UpdateVersion *version)
{
    const QRegularExpressionMatch match = versionPattern().match(text);
    if (!match.hasMatch())
        return false;
    // Capture 0 is the whole match, so the parts are captures 1 to 4. On a mismatch the output is
    // left untouched.
    for (int i = 0; i < 4; ++i)
        (*version)[i] = match.captured(i + 1).toUInt();
    return true;
}

bool isAllowedUpgraderUrl(const QUrl &url, const UpdateSources &sources)
{
    // The file name needs at least two characters before ".exe" and cannot contain a slash:
    // "/downloads/a1.exe" passes, "/downloads/a.exe" and "/downloads/x/a1.exe" do not.
    static const QRegularExpression pathPattern(QRegularExpression::anchoredPattern(QStringLiteral("/downloads/[A-Za-z0-9][A-Za-z0-9_.-]{1,159}\\.exe")));
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    if (url.host(QUrl::FullyDecoded) != sources.installerHost || !url.userInfo().isEmpty()
        || url.authority().contains(u'@'))
        return false;
    // port() is -1 when the address names no port, so ":443" written out differs from leaving it
    // off.
    if (url.port() != sources.installerPort || url.hasQuery() || url.hasFragment())
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QStringLiteral("..")) || path.contains(u'\\'))
        return false;
    // The encoded form must say the same: no escaped letters slip past the name rule.
    return pathPattern.match(path).hasMatch() && url.path(QUrl::FullyEncoded) == path;
}

bool parseUpdateManifest(const QJsonObject &document, const QString &currentVersion, qint64 ownReleaseId,
                         const UpdateSources &sources, UpdateManifest *manifest)
{
    if (document.value(QStringLiteral("schema")) != QJsonValue(QStringLiteral("ky.windows.update.v1"))
        || document.value(QStringLiteral("channel")) != QJsonValue(QStringLiteral("stable"))
        || !document.value(QStringLiteral("latest")).isObject())
        return false;
    const QJsonObject latest = document.value(QStringLiteral("latest")).toObject();
    const QJsonValue latestVersionValue = latest.value(QStringLiteral("version"));
    UpdateVersion current;
    UpdateVersion latestVersion;
    UpdateManifest parsed;
    // The client's own version must parse too; in any other form every manifest is refused.
    if (!parseUpdateVersion(currentVersion, &current) || !latestVersionValue.isString()
        || !parseUpdateVersion(latestVersionValue.toString(), &latestVersion)
        || !readJsonInteger(latest.value(QStringLiteral("release_id")), 0, update_manifest::maxReleaseId,
                            &parsed.releaseId))
        return false;
    parsed.version = latestVersionValue.toString();
    parsed.newer = isNewer(latestVersion, current, parsed.releaseId, ownReleaseId);

    const QJsonValue upgrader = latest.value(QStringLiteral("upgrader"));
    if (upgrader.isObject()) {
        if (!readUpgrader(upgrader.toObject(), sources, &parsed))
            return false;
        const QJsonArray fromVersions = upgrader.toObject().value(QStringLiteral("from_versions")).toArray();
        // The release must be newer and list exactly this version. A null upgrader is valid as
        // well: it announces a release without an installer.
        parsed.upgradeable = parsed.newer && fromVersions.contains(QJsonValue(currentVersion));
    } else if (!upgrader.isNull()) {
        return false; // missing, or neither null nor an object
    }
    *manifest = parsed;
    return true;
}

} // namespace corvel
