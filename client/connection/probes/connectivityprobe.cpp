#include "client/connection/probes/connectivityprobe.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>

#include "client/connection/probes/proberecord.h"

namespace corvel {

KyConnectivityProbe::KyConnectivityProbe(QObject *parent, const QList<QUrl> &endpoints, int timeoutMs,
                                         KyProbeOptions options)
    : QObject(parent)
    , m_options(std::move(options))
    , m_manager(new QNetworkAccessManager(this))
    , m_endpoints(endpoints)
    , m_timeoutMs(timeoutMs)
{
}

KyConnectivityProbe::~KyConnectivityProbe() = default;

void KyConnectivityProbe::start(quint16 socksPort, const QString &user, const QString &password, Completion completion)
{
    if (m_started)
        return;
    m_started = true;
    m_clock.start();
    m_completion = std::move(completion);
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), socksPort, user, password));
    // After an earlier cancel() this returns at once: nothing is sent and the stored completion is
    // never called.
    nextRound();
}

void KyConnectivityProbe::nextRound()
{
    if (!running())
        return;
    // Without endpoints no reply would ever arrive to end the probe, so it fails here, and the
    // completion runs before start() returns.
    if (m_endpoints.isEmpty()) {
        finish(false);
        return;
    }
    ++m_round;
    m_pending = int(m_endpoints.size());
    // A round starts only after the previous one's replies have all finished, so the dropped
    // pointers are no longer needed for an abort.
    m_inFlight.clear();
    for (int i = 0; i < m_endpoints.size(); ++i)
        sendRequest(m_endpoints.at(i), i);
}

void KyConnectivityProbe::sendRequest(const QUrl &url, int index)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Redirects are followed unless they lead from https to http, so the status judged later is
    // that of the last response, while the 204 rule below still depends on the URL first asked
    // for.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("User-Agent", "KestrelYard/Windows-Connectivity");
    request.setSslConfiguration(probeTlsConfiguration(m_options));
    const bool noContentCheck = isNoContentCheck(url, m_options.checkHost);

    QNetworkReply *reply = m_manager->get(request);
    // Shared between m_attempts and the handlers below, so writeRecord() sees whatever they have
    // noted by then, including requests that are still open.
    auto attempt = std::make_shared<QJsonObject>(QJsonObject {
        { QStringLiteral("round"), m_round },
        { QStringLiteral("endpointIndex"), index },
        { QStringLiteral("startedElapsedMs"), m_clock.elapsed() },
        { QStringLiteral("finished"), false },
        { QStringLiteral("networkError"), 0 },
        { QStringLiteral("httpStatus"), 0 },
        { QStringLiteral("sslErrors"), QJsonArray() },
    });
    m_attempts.append(attempt);

    connect(reply, &QNetworkReply::socketStartedConnecting, this,
            [this, attempt] { markElapsedOnce(attempt, QStringLiteral("socketStartedElapsedMs")); });
    connect(reply, &QNetworkReply::requestSent, this,
            [this, attempt] { markElapsedOnce(attempt, QStringLiteral("requestSentElapsedMs")); });
    connect(reply, &QNetworkReply::encrypted, this,
            [this, attempt] { markElapsedOnce(attempt, QStringLiteral("encryptedElapsedMs")); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, attempt, reply] {
        if (!running())
            return;
        (*attempt)[QStringLiteral("httpStatus")] = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        markElapsedOnce(attempt, QStringLiteral("headersElapsedMs"));
    });
    connect(reply, &QNetworkReply::errorOccurred, this, [this, attempt](QNetworkReply::NetworkError error) {
        if (!running())
            return;
        (*attempt)[QStringLiteral("networkError")] = int(error);
        markElapsedOnce(attempt, QStringLiteral("errorElapsedMs"));
    });
    // Recorded, never ignored: a TLS error fails the request.
    connect(reply, &QNetworkReply::sslErrors, this, [this, attempt](const QList<QSslError> &errors) {
        if (!running())
            return;
        // toArray() returns a copy, so the extended array has to be stored back.
        QJsonArray codes = attempt->value(QStringLiteral("sslErrors")).toArray();
        for (const QSslError &error : errors)
            codes.append(int(error.error()));
        (*attempt)[QStringLiteral("sslErrors")] = codes;
    });
    // Only the status matters; the body is discarded as it arrives instead of piling up in the
    // reply.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, attempt, noContentCheck] { onReplyFinished(reply, attempt, noContentCheck); });

    m_inFlight.append(reply);
    // The transfer time-out restarts on every byte; this bounds the whole reply.
    QPointer<QNetworkReply> guarded(reply);
    // The reply may be deleted long before the timer fires; the QPointer is null by then and the
    // timer does nothing.
    QTimer::singleShot(m_timeoutMs, this, [guarded] {
        if (guarded && !guarded->isFinished())
            guarded->abort();
    });
}

void KyConnectivityProbe::onReplyFinished(QNetworkReply *reply, const std::shared_ptr<QJsonObject> &attempt,
                                          bool noContentCheck)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // The 204 endpoint must answer exactly 204: a 200 page in its place, such as a login portal's,
    // is a failure, while the other endpoints accept 200 to 299.
    const bool success = error == QNetworkReply::NoError
        && (noContentCheck ? status == 204 : (status >= 200 && status <= 299));
    // Done before the running() check so that replies ended by abortInFlight() are released too;
    // deferred because this runs inside the reply's own signal.
    reply->deleteLater();
    if (!running())
        return;
    (*attempt)[QStringLiteral("finished")] = true;
    (*attempt)[QStringLiteral("finishedElapsedMs")] = m_clock.elapsed();
    (*attempt)[QStringLiteral("networkError")] = int(error);
    (*attempt)[QStringLiteral("httpStatus")] = status;
    if (success) {
        finish(true);
        return;
    }
    // With four endpoints that all fail, m_pending goes 4, 3, 2, 1, 0; the last failure of round 1
    // schedules round 2, and the last of round 2 reports false.
    if (--m_pending > 0)
        return;
    if (m_round > 1)
        finish(false);
    else
        QTimer::singleShot(m_options.roundPauseMs, this, [this] { nextRound(); });
}

void KyConnectivityProbe::markElapsedOnce(const std::shared_ptr<QJsonObject> &attempt, const QString &key)
{
    // The first time stamp wins: a signal seen at 120 ms and again at 300 ms stays recorded as
    // 120.
    if (running() && !attempt->contains(key))
        (*attempt)[key] = m_clock.elapsed();
}

void KyConnectivityProbe::finish(bool reachable)
{
    if (!running())
        return;
    // Set before the aborts, because an abort makes a reply finish, and onReplyFinished() must
    // then neither count it nor end the probe again. The record is also written first, so requests
    // still open appear as unfinished.
    m_finished = true;
    writeRecord(reachable, false);
    abortInFlight();
    // Moved out and called last, after which no member is touched.
    Completion completion = std::exchange(m_completion, nullptr);
    if (completion)
        completion(reachable);
}

void KyConnectivityProbe::cancel()
{
    if (!running())
        return;
    // A probe that was never started leaves no record.
    if (m_started)
        writeRecord(false, true);
    m_cancelled = true;
    m_completion = nullptr;
    abortInFlight();
}

void KyConnectivityProbe::abortInFlight()
{
    const QList<QPointer<QNetworkReply>> replies = m_inFlight;
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

void KyConnectivityProbe::writeRecord(bool reachable, bool cancelled)
{
    QJsonArray attempts;
    for (const std::shared_ptr<QJsonObject> &attempt : std::as_const(m_attempts))
        attempts.append(*attempt);
    writeProbeRecord(probeRecordFolder(m_options), QStringLiteral("ky-connectivity"),
                     QJsonObject {
                         { QStringLiteral("schemaVersion"), 2 },
                         { QStringLiteral("checkedUTC"), probeCheckedUtc() },
                         { QStringLiteral("reachable"), reachable },
                         { QStringLiteral("cancelled"), cancelled },
                         { QStringLiteral("elapsedMs"), m_started ? m_clock.elapsed() : 0 },
                         { QStringLiteral("tlsAvailable"), QSslSocket::supportsSsl() },
                         { QStringLiteral("tlsBackend"), QSslSocket::activeBackend() },
                         { QStringLiteral("attempts"), attempts },
                     });
}

} // namespace corvel
