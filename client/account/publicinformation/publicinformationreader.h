#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

namespace corvel {

// Reads one of the web site's public pages for the window: HTTPS only, at
// most 1 MiB, within a time limit, redirects only on the site itself and
// at most three, no cookies and no reused authentication. The page's text
// is made on the thread pool. Every read that was started ends in exactly
// one ready signal for its id, on this object's thread, also when it was
// cancelled, timed out or replaced by a newer read.
class PublicInformationReader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeLimitMs = 15000;
    static inline const QByteArray kUserAgent = QByteArrayLiteral("KYVPN-PublicInfo/5.0.2.53");

    // The web site is the build's unless a test names its own.
    explicit PublicInformationReader(const QUrl &websiteOrigin, QObject *parent = nullptr);

    // False, with no signal, for an unknown page or locale or a malformed id.
    bool read(const QString &id, const QString &page, const QString &locale);
    // Aborts the read in progress; it reports failure for its own id.
    void cancel();

    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

signals:
    void ready(const QString &id, bool ok, const QString &text);

private:
    void finish(const QString &id, const QString &page, const QByteArray &body, bool good);

    QUrl m_website;
    int m_timeLimitMs = kTimeLimitMs;
    QPointer<QNetworkReply> m_reply;
};

} // namespace corvel
