#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

#include "client/connection/probes/connectivityprobe.h"

class QDnsLookup;
class QTimer;

namespace corvel {

// Decides whether a freshly built system tunnel really carries HTTPS: every
// connection is bound to the tunnel's own address, names are resolved only
// through the caller's resolvers that route into the tunnel, and every
// resolver, address and connected peer must pass the caller's route
// predicate. Two consecutive good rounds (a name target and an address target
// both answered) pass it; at most three rounds run. The next round's
// connections are prepared while the current one runs, but send nothing
// before their round starts. Records go to "ky-system-tunnel-last-*.json".
class KySystemTunnelProbe : public KyConnectivityProbe
{
    Q_OBJECT

public:
    using RoutePredicate = std::function<bool(const QHostAddress &address)>;

    KySystemTunnelProbe(QObject *parent, const QList<QUrl> &targets, int transportStallMs, KyProbeOptions options = {});
    ~KySystemTunnelProbe() override;

    // A second call is ignored; its callbacks are dropped without a call.
    void start(const QHostAddress &source, const QList<QHostAddress> &resolvers, RoutePredicate routePredicate,
               Completion completion);
    void cancel() override;

private:
    struct Attempt;
    using AttemptPtr = std::shared_ptr<Attempt>;

    bool running() const { return !m_cancelled && !m_finished; }
    bool isRelevant(const AttemptPtr &attempt) const;
    bool isActiveInUndecidedRound(const AttemptPtr &attempt) const;
    bool routed(const QHostAddress &address) const;
    void startRound();
    void prepareRound(int round);
    AttemptPtr createAttempt(int round, int index);
    void beginAttempt(const AttemptPtr &attempt);
    void onLookupFinished(const AttemptPtr &attempt, int index, const QHostAddress &resolver, QDnsLookup *lookup);
    void connectAttempt(const AttemptPtr &attempt, const QHostAddress &address);
    bool isPathVerified(const AttemptPtr &attempt) const;
    void onEncrypted(const AttemptPtr &attempt);
    void kick(const AttemptPtr &attempt);
    void sendRequest(const AttemptPtr &attempt);
    void onReadyRead(const AttemptPtr &attempt);
    void fail(const AttemptPtr &attempt, const QString &category);
    void finishAttempt(const AttemptPtr &attempt, bool succeeded, const QString &category);
    void countAttempt(const AttemptPtr &attempt);
    void checkStalls();
    void abortLookups(const AttemptPtr &attempt);
    void abortTransport(const AttemptPtr &attempt);
    void finish(bool reachable);
    void writeRecord(bool reachable, bool cancelled);
    qint64 now() const { return m_started ? m_clock.elapsed() : 0; }

    QList<QUrl> m_targets;
    int m_transportStallMs;
    QList<AttemptPtr> m_attempts;
    QElapsedTimer m_clock;
    QHostAddress m_sourceAddress;
    QList<QHostAddress> m_resolvers;
    RoutePredicate m_routePredicate;
    Completion m_completion;
    QTimer *m_watchdog = nullptr;
    int m_round = 0;
    int m_remaining = 0;
    int m_goodRounds = 0;
    // Route look-ups made: the probe's one console line counts them.
    mutable int m_routeChecks = 0;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_roundDecided = false;
    bool m_hostNameSucceeded = false;
    bool m_addressSucceeded = false;
};

} // namespace corvel
