/*
 * Drives a self-update as a chain of states, from reading the manifest to starting the installer.
 * Each step is begun by the end of the one before, except that the download and the hand-over wait
 * for a call from outside. m_reply marks a request in progress, and together with m_state it
 * decides which calls are accepted. Network handlers run on the updater's thread, while the file
 * check runs on a pool thread with its own copies. Failures on the way go through fail, which
 * drops the file, the hash and the lock before the error state is reported.
 */
#include "client/update/kyupdater.h"

#include "client/update/downloadfolders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

namespace corvel {

namespace {

// The largest manifest accepted. Reading goes one byte further, so that a body of 32769 bytes
// shows itself as too large instead of passing as a cut one.
constexpr qsizetype kManifestLimit = 32768;
constexpr qint64 kInstallerReadBuffer = 131072;
constexpr qint64 kInstallerChunk = 65536;

const QString kIdle = QStringLiteral("idle");
const QString kChecking = QStringLiteral("checking");
const QString kCurrent = QStringLiteral("current");
const QString kNotReady = QStringLiteral("not-ready");
const QString kAvailable = QStringLiteral("available");
const QString kCheckError = QStringLiteral("check-error");
const QString kDownloading = QStringLiteral("downloading");
const QString kDownloadError = QStringLiteral("download-error");
const QString kVerifying = QStringLiteral("verifying");
const QString kVerifyError = QStringLiteral("verify-error");
const QString kReady = QStringLiteral("ready");
const QString kInstalling = QStringLiteral("installing");
const QString kInstallError = QStringLiteral("install-error");

// Parameters after the semicolon are ignored: "application/json; charset=utf-8" passes, and so
// does any letter case.
bool isJsonContentType(const QNetworkReply *reply)
{
    const QByteArray type = reply->rawHeader("Content-Type");
    const qsizetype end = type.indexOf(';');
    return type.left(end < 0 ? type.size() : end).trimmed().toLower() == "application/json";
}

// Gives 0 when no HTTP status arrived, for example after a failed connection.
int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

KyUpdater::KyUpdater(const QString &currentVersion, QObject *parent)
    : KyUpdater(currentVersion, UpdateSources::product(), parent)
{
}

KyUpdater::KyUpdater(const QString &currentVersion, const UpdateSources &sources, QObject *parent)
    : QObject(parent),
      m_sources(sources),
      m_network(new QNetworkAccessManager(this)),
      m_currentVersion(currentVersion),
      m_state(kIdle)
{
}

KyUpdater::~KyUpdater()
{
    // No handler may run on a half-destroyed updater or call its owner now.
    if (m_reply) {
        // abort emits finished at once, so the handlers must be disconnected before it.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void KyUpdater::setState(const QString &state)
{
    // The state is stored before the callback runs, because the callback may read status() and
    // must see the new state.
    m_state = state;
    if (statusCallback)
        statusCallback();
}

// Releases everything a download or verification holds and then reports the error state. Members
// are cleared first, so a callback that starts a new check finds no leftovers. The manifest and
// the received count stay readable in status() until the next check.
void KyUpdater::fail(const QString &state)
{
    m_file.reset(); // uncommitted: its temporary content goes with it
    m_hash.reset();
    m_readLock.reset();
    setState(state);
}

QVariantMap KyUpdater::status() const
{
    // "ready" is not busy: nothing runs then, the updater just waits for launchInstaller.
    static const QStringList busyStates { kChecking, kDownloading, kVerifying, kInstalling };
    return { { QStringLiteral("state"), m_state },
             { QStringLiteral("manual"), m_manual },
             { QStringLiteral("version"), m_manifest.version },
             { QStringLiteral("releaseId"), m_manifest.releaseId },
             { QStringLiteral("received"), m_received },
             { QStringLiteral("bytes"), m_manifest.bytes },
             { QStringLiteral("busy"), busyStates.contains(m_state) } };
}

// Starts a GET and records it in m_reply. The callers make sure that no other request is in
// progress, since a second one would overwrite the pointer and the destructor could no longer
// abort the first.
QNetworkReply *KyUpdater::send(const QUrl &url, int transferTimeoutMs)
{
    QNetworkRequest request = makeUpdateRequest(url, transferTimeoutMs);
    if (!m_sources.extraCaCertificates.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(m_sources.extraCaCertificates);
        request.setSslConfiguration(configuration);
    }
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    return reply;
}

void KyUpdater::checkForUpdate(bool manual)
{
    // A check would wipe the manifest that verification and preflight still rely on, so it is
    // refused from verification through installation. A running download is covered by m_reply.
    // From the error states a new check is allowed.
    if (m_reply || m_state == kVerifying || m_state == kReady || m_state == kInstalling)
        return;
    m_manual = manual;
    m_manifest = {};
    m_received = 0;
    setState(kChecking);

    QNetworkReply *reply = send(m_sources.manifestUrl, m_timings.manifestTransferTimeoutMs);
    reply->setReadBufferSize(kManifestLimit + 1);
    // Both handlers share this buffer, which therefore outlives this function and goes away with
    // the connections.
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, body] { readManifestBytes(reply, body.get()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body] { onManifestFinished(reply, *body); });
    // Puts an upper limit on the whole check. abort makes finished fire, so onManifestFinished
    // still runs and clears m_reply.
    m_timings.singleShot(m_timings.checkAbortMs, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
}

void KyUpdater::readManifestBytes(QNetworkReply *reply, QByteArray *body)
{
    // With 32768 bytes collected there is room for 1 more; if it arrives, the size passes the
    // limit and the reply is aborted. With 32769 there is no room, and nothing further is read.
    const qint64 room = kManifestLimit + 1 - body->size();
    if (room > 0)
        body->append(reply->read(room));
    if (body->size() > kManifestLimit || reply->bytesAvailable() > 0)
        reply->abort();
}

void KyUpdater::onManifestFinished(QNetworkReply *reply, const QByteArray &body)
{
    reply->deleteLater();
    // Cleared before the state is reported, so that a callback may call startDownload right away;
    // with m_reply still set that call would do nothing.
    if (m_reply == reply)
        m_reply = nullptr;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    UpdateManifest parsed;
    // Any failed condition rejects the whole manifest. Parsing goes into a local, so m_manifest
    // keeps the empty value checkForUpdate gave it and status() shows no half-read release.
    const bool accepted = isExpectedReply(reply, m_sources.manifestUrl) && body.size() <= kManifestLimit
        && isJsonContentType(reply) && parseError.error == QJsonParseError::NoError && document.isObject()
        && parseUpdateManifest(document.object(), m_currentVersion, kyClientReleaseId, m_sources, &parsed);
    if (!accepted) {
        fail(kCheckError);
        return;
    }
    m_manifest = parsed;
    // A newer release that does not list this client's version gives "not-ready"; one that lists
    // it gives "available". Anything not newer is "current".
    setState(parsed.newer ? (parsed.upgradeable ? kAvailable : kNotReady) : kCurrent);
}

// A folder that was set wins even when it is empty; startDownload then fails with "empty-base"
// instead of falling back to the default.
QString KyUpdater::dataFolder() const
{
    return m_dataFolder ? *m_dataFolder : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void KyUpdater::startDownload()
{
    // "available" is set by a finished check alone, so after a download error the manifest has to
    // be fetched again before another download can start.
    if (m_reply || m_state != kAvailable || !m_manifest.upgradeable)
        return;
    m_manual = true;
    m_downloadTimer.start();
    m_deadlineExpired = false;

    const QString base = dataFolder();
    if (base.isEmpty()) {
        qWarning("KY update failure: empty-base");
        fail(kDownloadError);
        return;
    }
    const QString folder = UpdateDownloadFolders(base).prepareNew();
    if (folder.isEmpty()) {
        qWarning("KY update failure: protected-directory");
        fail(kDownloadError);
        return;
    }
    m_installerPath = folder + u'/' + kyUpdateInstallerFileName;
    m_file = std::make_unique<QSaveFile>(m_installerPath);
    // Without a temporary file to write to, open must fail rather than write straight to the final
    // name. The installer then appears under that name only through commit.
    m_file->setDirectWriteFallback(false);
    // Unbuffered: a chunk counted as received has reached the file.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qWarning() << "KY update failure: open" << m_file->error();
        fail(kDownloadError);
        return;
    }
    m_hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    m_received = 0;
    setState(kDownloading);

    QNetworkReply *reply = send(m_manifest.upgraderUrl, m_timings.installerTransferTimeoutMs);
    // Caps what waits in memory at two chunks of 65536 bytes; the rest is held back until
    // onInstallerData has read some.
    reply->setReadBufferSize(kInstallerReadBuffer);
    connect(reply, &QNetworkReply::errorOccurred, this, [this, reply] { logTransportFailure(reply); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onInstallerMetaData(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onInstallerData(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onInstallerFinished(reply); });
    m_timings.singleShot(m_timings.downloadDeadlineMs(m_manifest.bytes), reply, [this, reply] {
        // A finished reply can still exist until its deferred deletion, so the deadline applies
        // only to a running one. The flag is set before abort because abort emits errorOccurred,
        // and logTransportFailure prints the flag.
        if (!reply->isRunning())
            return;
        m_deadlineExpired = true;
        reply->abort();
    });
}

void KyUpdater::logTransportFailure(QNetworkReply *reply)
{
    qWarning() << "KY update transport failure" << reply->error() << "status" << httpStatus(reply) << "received"
               << m_received << "expected" << m_manifest.bytes << "elapsedMs" << m_downloadTimer.elapsed()
               << "deadlineExpired" << m_deadlineExpired;
}

// Stops a wrong answer before its body is stored. A missing length is let through, logged as -1 if
// the status is wrong, and the byte count in onInstallerData and onInstallerFinished then decides.
void KyUpdater::onInstallerMetaData(QNetworkReply *reply)
{
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 declaredLength = declared.isValid() ? declared.toLongLong() : -1;
    const int status = httpStatus(reply);
    if ((declared.isValid() && declaredLength != m_manifest.bytes) || status != 200) {
        qWarning() << "KY update failure: metadata" << status << declaredLength;
        reply->abort();
    }
}

void KyUpdater::onInstallerData(QNetworkReply *reply)
{
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(kInstallerChunk);
        // The size is checked before the write, so the file never grows past the manifest's size.
        // With 100000 bytes expected and 65536 received, a chunk of 34464 fits and one of 34465
        // aborts.
        if (!m_file || m_received + chunk.size() > m_manifest.bytes || m_file->write(chunk) != chunk.size()) {
            qWarning() << "KY update failure: size-or-write" << m_received << (m_file ? int(m_file->error()) : -1);
            // abort can run onInstallerFinished within this call, which frees m_file and m_hash,
            // so the loop must end here.
            reply->abort();
            break;
        }
        // Hash and count advance only after a complete write, which keeps both in step with the
        // file.
        m_hash->addData(chunk);
        m_received += chunk.size();
    }
    if (statusCallback)
        statusCallback();
}

// Decides whether the download counts. The tests run in order and the first failure names the
// reason; the null test comes before the hash is used, and commit comes last, so that only content
// with the right size and digest gets the installer's name.
void KyUpdater::onInstallerFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_reply == reply)
        m_reply = nullptr;
    QString failure;
    if (!isExpectedReply(reply, m_manifest.upgraderUrl))
        failure = QStringLiteral("response");
    else if (m_received != m_manifest.bytes)
        failure = QStringLiteral("size");
    else if (!m_file || !m_hash)
        failure = QStringLiteral("missing-state");
    else if (QString::fromLatin1(m_hash->result().toHex()) != m_manifest.sha256)
        failure = QStringLiteral("sha256");
    else if (!m_file->commit())
        failure = QStringLiteral("commit");
    if (!failure.isEmpty()) {
        qWarning().noquote() << "KY update failure:" << failure << "received" << m_received << "expected"
                             << m_manifest.bytes << "elapsedMs" << m_downloadTimer.elapsed() << "fileErrorCode"
                             << (m_file ? int(m_file->error()) : -1);
        fail(kDownloadError);
        return;
    }
    m_file.reset();
    m_hash.reset();
    // Its owner alone may touch it, and run it once it is verified.
    QFile::setPermissions(m_installerPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    verify();
}

// Checks the file again as it lies on disk, since the hash taken during the download covers the
// bytes as they arrived. The lock is taken first and kept in m_readLock, so that the check, the
// preflight and the final start all use the same open file.
void KyUpdater::verify()
{
    namespace verification = KyUpdateVerification;
    auto lock = std::make_shared<verification::ReadLock>(m_installerPath);
    m_readLock = lock;
    if (!lock->holdsFile()) {
        qWarning("KY update verification failed: lock");
        fail(kVerifyError);
        return;
    }
    setState(kVerifying);

    auto *watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture, so that a task that ends quickly is not missed. The watcher is a
    // child of the updater: if the updater is destroyed first, this handler does not run.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->result()) {
            preflight();
        } else {
            qWarning("KY update verification failed: file");
            fail(kVerifyError);
        }
    });
    // The task holds copies of all it reads: the updater may go meanwhile.
    watcher->setFuture(QtConcurrent::run([path = m_installerPath, sha256 = m_manifest.sha256, bytes = m_manifest.bytes,
                                          lock, settings = m_verification] {
        return verification::verifyUpdateFile(path, sha256, bytes, lock, settings);
    }));
}

// Runs the verified installer with "--check" and the current version. The state stays "verifying"
// meanwhile, so neither a check nor a download can start. The target version is captured here for
// comparison with the installer's answer.
void KyUpdater::preflight()
{
    const std::shared_ptr<KyUpdateVerification::ReadLock> lock = m_readLock;
    if (!lock || !lock->holdsFile()) {
        fail(kVerifyError);
        return;
    }
    auto *runner = new KyOwnedUpdatePreflight(
        this, lock,
        [this, targetVersion = m_manifest.version](const KyOwnedUpdatePreflight::Result &result) {
            onPreflightFinished(result, targetVersion);
        },
        m_verification.preflightLimitMs, m_verification.preflightGraceMs);
    // What runs is the held file that was verified, whatever the path names now.
    runner->begin(m_installerPath, { QStringLiteral("--check"), m_currentVersion },
                  [lock](QProcess &process) { lock->file->start(process, process.arguments()); });
}

// The run itself must pass before its output is looked at. The output then has to be one JSON
// object that names both the running and the target version; only this path leads to "ready".
void KyUpdater::onPreflightFinished(const KyOwnedUpdatePreflight::Result &result, const QString &targetVersion)
{
    if (!result.passed) {
        qWarning() << "KY update verification failed: preflight exitCode" << result.exitCode << "timedOut" << result.timedOut
                   << "outputTooLarge" << result.outputTooLarge << "processError" << result.processError;
        fail(kVerifyError);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument answer = QJsonDocument::fromJson(result.output, &parseError);
    if (parseError.error != QJsonParseError::NoError || !answer.isObject()
        || !KyUpdateVerification::checkPreflightAnswer(answer.object(), m_currentVersion, targetVersion)) {
        qWarning("KY update verification failed: preflight answer");
        fail(kVerifyError);
        return;
    }
    setState(kReady);
}

bool KyUpdater::launchInstaller(const QString &language)
{
    // A refusal here changes no state, so the caller can try again with a supported language. A
    // failed start, in contrast, ends in "install-error" and gives up the lock, and the update
    // begins again with a check.
    if (m_state != kReady || !m_readLock || !m_readLock->holdsFile()
        || !KyUpdateVerification::isHandOverLanguage(language))
        return false;
    const QStringList arguments { QStringLiteral("--client-update"), QString::number(QCoreApplication::applicationPid()),
                                  language };
    // Started detached, so that the installer outlives this client, with the download folder as
    // its working directory.
    const platform::Result<qint64> started =
            m_readLock->file->startDetached(arguments, QFileInfo(m_installerPath).absolutePath());
    if (!started) {
        qWarning().noquote() << "KY update hand-over failed: start:" << QString::fromStdString(started.failure().text());
        fail(kInstallError);
        return false;
    }
    // The lock stays: the file keeps being the one that was checked while
    // the installer takes over.
    setState(kInstalling);
    return true;
}

} // namespace corvel
