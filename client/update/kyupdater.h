#pragma once

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "client/update/kyupdateverification.h"
#include "client/update/updatemanifest.h"
#include "client/update/updaterequest.h"
#include "client/update/updatesources.h"
#include "common/process/kyownedupdatepreflight.h"

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;

namespace corvel {

// The client's self-updater: reads the update manifest, decides whether a
// newer release exists and whether this client may take it, and downloads the
// installer into a private folder while hashing it, verifies it, asks it in a
// preflight run whether it can take this client over and, when the user asks,
// hands over to it. Its progress is one state word with a small status map;
// it reports through `statusCallback` only.
class KyUpdater : public QObject
{
    Q_OBJECT

public:
    explicit KyUpdater(const QString &currentVersion, QObject *parent = nullptr);
    KyUpdater(const QString &currentVersion, const UpdateSources &sources, QObject *parent = nullptr);
    ~KyUpdater() override;

    // Called after every state change and after each batch of installer bytes.
    std::function<void()> statusCallback;

    void checkForUpdate(bool manual);
    void startDownload();
    // Starts the verified installer detached to take the update over, in
    // "ready" and for a language it knows; the caller quits after true. The
    // installer stays held open until this client exits.
    bool launchInstaller(const QString &language);
    QVariantMap status() const;

    QString state() const { return m_state; }
    UpdateManifest manifest() const { return m_manifest; }
    QString installerPath() const { return m_installerPath; }

    // The product's values stay unless a test replaces them.
    void setTimings(const UpdateTimings &timings) { m_timings = timings; }
    // The folder under which "Updates" lies; the per-user data folder by default.
    void setDataFolder(const QString &folder) { m_dataFolder = folder; }
    // The expected signer, the signature check and the preflight's waits.
    void setVerification(const KyUpdateVerification::Settings &settings) { m_verification = settings; }

private:
    void setState(const QString &state);
    void fail(const QString &state);

    void readManifestBytes(QNetworkReply *reply, QByteArray *body);
    void onManifestFinished(QNetworkReply *reply, const QByteArray &body);
    QString dataFolder() const;
    void onInstallerMetaData(QNetworkReply *reply);
    void onInstallerData(QNetworkReply *reply);
    void onInstallerFinished(QNetworkReply *reply);
    void logTransportFailure(QNetworkReply *reply);
    void verify();
    void preflight();
    void onPreflightFinished(const KyOwnedUpdatePreflight::Result &result, const QString &targetVersion);
    QNetworkReply *send(const QUrl &url, int transferTimeoutMs);

    const UpdateSources m_sources;
    UpdateTimings m_timings;
    KyUpdateVerification::Settings m_verification = KyUpdateVerification::Settings::product();
    std::optional<QString> m_dataFolder;
    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<QCryptographicHash> m_hash;
    std::shared_ptr<KyUpdateVerification::ReadLock> m_readLock;
    UpdateManifest m_manifest;
    QString m_currentVersion;
    QString m_state;
    QString m_installerPath;
    qint64 m_received = 0;
    QElapsedTimer m_downloadTimer;
    bool m_deadlineExpired = false;
    bool m_manual = false;
};

} // namespace corvel
