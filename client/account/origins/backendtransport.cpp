#include "client/account/origins/backendtransport.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <utility>

#include "client/account/origins/backendorigins.h"

namespace corvel {

namespace {

// Whether the reply carries a whole HTTP answer: no error, or an error that
// only names the answer's status (400 is reported as an invalid operation).
// Connection, TLS and proxy failures, a broken or cut-off transfer and an
// abort are lost answers.
bool isHttpAnswer(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

bool hasControlCharacter(const QByteArray &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; });
}

} // namespace

BackendTransport::BackendTransport(QObject *parent)
    : QObject(parent), m_extraAuthorities(BackendOrigins::current().testAuthorities)
{
}

BackendTransport::~BackendTransport()
{
    for (QNetworkReply *reply : std::as_const(m_replies)) {
        reply->disconnect(this);
        reply->abort();
    }
}

int BackendTransport::send(const QString &method, const QString &url, const QVariantList &headers,
                           const QString &body)
{
    static const QStringList methods { QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                       QStringLiteral("PATCH"), QStringLiteral("DELETE") };
    const QUrl target(url, QUrl::StrictMode);
    if (!methods.contains(method) || !target.isValid() || target.scheme() != QLatin1String("https")
        || target.host().isEmpty())
        return 0;

    QNetworkRequest request(target);
    // HTTP/1.1 only: while a new connection negotiates HTTP/2, Qt holds the
    // other requests to that host, and an abort in that window leaves them
    // waiting for good.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const QVariant &header : headers) {
        const QVariantList pair = header.toList();
        if (pair.size() != 2)
            continue;
        const QByteArray name = pair.at(0).toString().toUtf8();
        const QByteArray value = pair.at(1).toString().toUtf8();
        // A line break in a value (a token from a reply, say) would start a header of its own.
        if (name.isEmpty() || hasControlCharacter(name) || hasControlCharacter(value))
            return 0;
        request.setRawHeader(name, value);
    }
    if (!m_extraAuthorities.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_extraAuthorities);
        request.setSslConfiguration(tls);
    }

    QNetworkReply *reply = body.isEmpty() && method == QLatin1String("GET")
        ? m_network.get(request)
        : m_network.sendCustomRequest(request, method.toLatin1(), body.toUtf8());
    const int id = m_lastId == std::numeric_limits<int>::max() ? (m_lastId = 1) : ++m_lastId;
    m_replies.insert(id, reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaximumAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] { finish(id, reply); });
    return id;
}

void BackendTransport::abort(int id)
{
    QNetworkReply *reply = m_replies.take(id);
    if (!reply)
        return;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void BackendTransport::finish(int id, QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_replies.value(id) != reply)
        return;
    m_replies.remove(id);
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool whole = isHttpAnswer(reply->error()) && statusAttribute.isValid()
        && reply->bytesAvailable() <= kMaximumAnswerBytes;
    const int status = whole ? statusAttribute.toInt() : 0;
    const QString text = whole ? QString::fromUtf8(reply->readAll()) : QString();
    emit answered(id, status, text, QString::fromLatin1(reply->rawHeader("Date")));
}

void registerBackendTransportType()
{
    qmlRegisterType<BackendTransport>("KyBackendTransport", 1, 0, "KyBackendTransport");
}

} // namespace corvel
