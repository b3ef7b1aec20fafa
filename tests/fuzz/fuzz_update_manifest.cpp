// The update manifest from the vendor's server. An accepted manifest must
// hold only what the updater may act on.
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>

#include "client/update/updatemanifest.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QJsonObject document = QJsonDocument::fromJson(kyfuzz::bytes(data, size)).object();
    UpdateSources sources;
    sources.manifestUrl = QUrl(QStringLiteral("https://updates.example/windows-x64.json"));
    sources.installerHost = QStringLiteral("updates.example");
    UpdateManifest manifest;
    if (parseUpdateManifest(document, QStringLiteral("1.2.3.4"), 2026112101, sources, &manifest)) {
        static const QRegularExpression digest(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
        UpdateVersion version;
        if (!parseUpdateVersion(manifest.version, &version))
            std::abort();
        // A manifest without an upgrader offers nothing to fetch.
        const bool upgrader = !manifest.upgraderUrl.isEmpty() || !manifest.sha256.isEmpty();
        if (upgrader
            && (!digest.match(manifest.sha256).hasMatch() || !isAllowedUpgraderUrl(manifest.upgraderUrl, sources)))
            std::abort();
    }
    UpdateVersion version;
    parseUpdateVersion(kyfuzz::text(data, size), &version);
    return 0;
}
