#pragma once

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>

namespace corvel {

// Writes the IPv4 address into the single VLESS server named `host` and
// gives a TLS or REALITY outbound that host as its server name when it has
// none. True, with the result in `rewritten`, when the server is then that
// IPv4 literal.
bool rewriteVlessEndpoint(const QJsonObject &config, const QString &host, const QHostAddress &address,
                          QJsonObject *rewritten);

// Resolves the host name of a configuration's VLESS server once, within a
// bounded time, and reports exactly once through one of two callbacks.
class KyVlessEndpointResolver : public QObject
{
public:
    using Resolved = std::function<void(const QJsonObject &)>;
    using Failed = std::function<void()>;
    // Starts a lookup whose answer must be delivered through the callback on
    // the context's thread; returns its id, or a negative id when none started.
    using HostLookup = std::function<int(const QString &host, QObject *context, std::function<void(const QHostInfo &)>)>;
    using AbortLookup = std::function<void(int id)>;

    static constexpr int kDefaultTimeoutMs = 1000;

    // The system resolver, answering on the context's thread.
    static int systemHostLookup(const QString &host, QObject *context, std::function<void(const QHostInfo &)> done);

    explicit KyVlessEndpointResolver(QObject *parent = nullptr);
    KyVlessEndpointResolver(QObject *parent, HostLookup lookup, AbortLookup abort, int timeoutMs);
    ~KyVlessEndpointResolver() override;

    // True when a lookup is under way; then exactly one callback follows
    // unless cancelled. On false neither is ever called.
    bool start(const QJsonObject &config, Resolved onResolved, Failed onFailed);
    // Drops the current resolution without reporting it.
    void cancel();

private:
    void onLookupFinished(const QHostInfo &answer, quint64 generation);
    void onTimeout();
    void finish(bool success, const QJsonObject &rewritten);

    HostLookup m_lookup;
    AbortLookup m_abort;
    int m_timeoutMs;
    QTimer *m_timer;
    QDeadlineTimer m_deadline;
    bool m_active = false;
    quint64 m_generation = 0;
    int m_lookupId = -1;
    QString m_host;
    QJsonObject m_config;
    Resolved m_onResolved;
    Failed m_onFailed;
};

} // namespace corvel
