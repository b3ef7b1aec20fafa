/*
 * Fetches one public page and reports its text through a signal. read() starts the GET and gathers
 * the body in chunks; when the reply finishes, one handler judges it and calls finish(), which
 * reports failure at once or first makes the text on the thread pool. Cancelling, timing out,
 * passing the size limit and starting a newer read all abort the reply, so they end in that same
 * handler.
 */
#include "client/account/publicinformation/publicinformationreader.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "client/account/publicinformation/publicinformation.h"

namespace corvel {

PublicInformationReader::PublicInformationReader(const QUrl &websiteOrigin, QObject *parent)
    : QObject(parent), m_website(websiteOrigin)
{
}

bool PublicInformationReader::read(const QString &id, const QString &page, const QString &locale)
{
    const QUrl url = KyPublicInformation::pageUrl(m_website, page, locale);
    // Checked before the abort below, so a refused call leaves a read in progress untouched.
    if (url.isEmpty() || !KyPublicInformation::isRequestId(id))
        return false;
    // abort() emits finished before it returns, so the older id has its failure reported before
    // the new request starts.
    if (m_reply)
        m_reply->abort();

    // A manager of its own per read: nothing of one read is kept for another.
    auto *manager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setTransferTimeout(m_timeLimitMs);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept", "text/html");
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    QNetworkReply *reply = manager->get(request);
    m_reply = reply;
    reply->setReadBufferSize(KyPublicInformation::kMaximumBody + 1);

    struct Body
    {
        QByteArray bytes;
        bool ok = true;
    };
    auto body = std::make_shared<Body>();
    // A body that would reach one byte past the limit ends the read.
    auto take = [reply, body] {
        const QByteArray chunk = reply->readAll();
        if (!body->ok)
            return;
        // With 1048000 bytes held, a chunk of 576 is kept and one of 577 ends the read.
        if (body->bytes.size() + chunk.size() <= KyPublicInformation::kMaximumBody) {
            body->bytes += chunk;
            return;
        }
        // Set before abort(), whose finished handler calls take() again and reads this flag.
        body->ok = false;
        reply->abort();
    };
    connect(reply, &QNetworkReply::readyRead, this, take);
    // The transfer timeout only ends a stalled transfer; this timer bounds the whole read, even
    // when bytes keep trickling in.
    QTimer::singleShot(m_timeLimitMs, reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, manager, body, take, id, page] {
        take();
        const QString type = QString::fromLatin1(reply->rawHeader("Content-Type"));
        // A same-origin redirect can still land on another page, so the final address is checked
        // too.
        const bool good = body->ok && reply->error() == QNetworkReply::NoError
                          && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
                          && type.startsWith(QLatin1StringView("text/html"), Qt::CaseInsensitive)
                          && KyPublicInformation::isReplyUrl(reply->url(), m_website, page);
        if (m_reply == reply)
            m_reply = nullptr;
        // The manager owns the reply that is still emitting, so deletion waits for the event loop.
        manager->deleteLater();
        finish(id, page, good ? body->bytes : QByteArray(), good);
    });
    return true;
}

void PublicInformationReader::finish(const QString &id, const QString &page, const QByteArray &body, bool good)
{
    if (!good) {
        emit ready(id, false, QString());
        return;
    }
    // Up to a megabyte of markup is cut down away from the window's thread.
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, id] {
        const QString text = watcher->result();
        watcher->deleteLater();
        emit ready(id, !text.isEmpty(), text);
    });
    // Set after the connect so that finished can't be missed; the job works on copies, not on
    // members.
    watcher->setFuture(QtConcurrent::run([body, page, website = m_website] {
        return KyPublicInformation::text(body, page, website);
    }));
}

// Does nothing once the reply has finished: text already being made still reports its own result.
void PublicInformationReader::cancel()
{
    if (m_reply)
        m_reply->abort();
}

} // namespace corvel
