#pragma once

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QVariantList>

class QNetworkReply;

namespace corvel {

// How the window's account script reaches the vendor: one HTTPS exchange per
// call, answered with the real HTTP status and body (QML's XMLHttpRequest
// turns some error statuses, 409 among them, into a lost answer). Peers are
// checked as the system's TLS configuration says; the script keeps the
// deadlines and aborts what it no longer waits for.
class BackendTransport : public QObject
{
    Q_OBJECT

public:
    // A larger answer is cut off and reported as lost.
    static constexpr qint64 kMaximumAnswerBytes = 8 * 1024 * 1024;

    explicit BackendTransport(QObject *parent = nullptr);
    ~BackendTransport() override;

    // Sends one request over https; headers are [name, value] pairs. The
    // exchange's id (above 0), answered once through `answered` unless
    // aborted first; 0 when the request cannot be sent (not https, an unknown
    // method, a control character in a header).
    Q_INVOKABLE int send(const QString &method, const QString &url, const QVariantList &headers,
                         const QString &body);
    // Ends an exchange without an answer; unknown or ended ids are ignored.
    Q_INVOKABLE void abort(int id);
    Q_INVOKABLE bool isOpen(int id) const { return m_replies.contains(id); }
    Q_INVOKABLE int openCount() const { return int(m_replies.size()); }

signals:
    // status is 0 when no HTTP answer arrived whole (the body is then empty);
    // date is the answer's "Date" header.
    void answered(int exchange, int status, const QString &body, const QString &date);

private:
    void finish(int id, QNetworkReply *reply);

    QNetworkAccessManager m_network;
    // Trusted besides the system's authorities; only a test run sets any.
    const QList<QSslCertificate> m_extraAuthorities;
    QHash<int, QNetworkReply *> m_replies;
    int m_lastId = 0;
};

// The QML type "KyBackendTransport" (module of the same name, 1.0).
void registerBackendTransportType();

} // namespace corvel
