/*
 * Posts JSON to a stub gateway, blocks until the reply ends, and maps it to an error code and a
 * body. StubGatewayHost owns the certificate authority and the server and builds transports that
 * trust only that authority; ScopedGatewayTransport installs one for as long as it lives.
 * StubGatewayHost::start() has to succeed before the host's other methods, which dereference the
 * server.
 */
#include "stubgatewaytransport.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

using corvel::ErrorCode;
using corvel::GatewayAnswer;

namespace {

bool isTlsFailure(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::SslHandshakeFailedError || error == QNetworkReply::UnknownNetworkError;
}

GatewayAnswer mapAnswer(int status, QByteArray body)
{
    if (status == 200)
        return {ErrorCode::NoError, body};
    // A code from 1100 to 1122 in the body wins over the status: a 404 naming 1105 gives 1105 with
    // the body, a bare 404 gives ApiNotFoundError. A body that is not JSON reads as 0.
    const int named = QJsonDocument::fromJson(body).object().value(QLatin1String("error_code")).toInt(0);
    if (named >= 1100 && named <= 1122)
        return {ErrorCode(named), body};
    if (status == 404)
        return {ErrorCode::ApiNotFoundError, QByteArray()};
    return {ErrorCode::ApiConfigDownloadError, QByteArray()};
}

} // namespace

StubGatewayTransport::StubGatewayTransport(const QString &origin, const QList<QSslCertificate> &trustedAuthorities)
    : m_origin(origin), m_trustedAuthorities(trustedAuthorities)
{
}

GatewayAnswer StubGatewayTransport::post(const QString &path, const QJsonObject &payload, int timeoutMs)
{
    m_lastRequestedTimeoutMs = timeoutMs;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(m_origin + QLatin1Char('/')).resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(m_trustedAuthorities);
    request.setSslConfiguration(tls);

    QNetworkReply *reply = network.post(request, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    bool timedOut = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // abort() makes the reply emit finished, which ends the loop, so the flag is set first.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_timeoutOverrideMs > 0 ? m_timeoutOverrideMs : timeoutMs);
    // A reply that has already finished emits nothing more, and the loop would wait in vain.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();

    GatewayAnswer answer;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked before the status, which may already be set if headers arrived before the deadline.
    if (timedOut)
        answer = {ErrorCode::ApiConfigTimeoutError, QByteArray()};
    else if (status == 0 && isTlsFailure(reply->error()))
        answer = {ErrorCode::ApiConfigSslError, QByteArray()};
    else if (status == 0)
        answer = {ErrorCode::ApiConfigDownloadError, QByteArray()};
    else
        answer = mapAnswer(status, reply->readAll());
    delete reply;
    return answer;
}

ScopedGatewayTransport::ScopedGatewayTransport(std::shared_ptr<corvel::GatewayTransport> transport)
    : m_previous(corvel::installGatewayTransport(std::move(transport)))
{
}

// Nested scopes have to end in reverse order, or an outdated transport is put back.
ScopedGatewayTransport::~ScopedGatewayTransport()
{
    corvel::installGatewayTransport(m_previous);
}

QString StubGatewayHost::start()
{
    const QString error = m_authority.create();
    if (!error.isEmpty())
        return error;
    m_stub = std::make_unique<StubHttpsServer>(m_authority);
    return m_stub->start();
}

std::shared_ptr<StubGatewayTransport> StubGatewayHost::transport() const
{
    return std::make_shared<StubGatewayTransport>(m_stub->origin(), m_authority.certificates());
}

QJsonObject StubGatewayHost::lastRequestBody() const
{
    const QList<StubRequest> requests = m_stub->requests();
    return requests.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(requests.constLast().body).object();
}
