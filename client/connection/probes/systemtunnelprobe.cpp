/*
 * Checks whether HTTPS works through a tunnel by binding its own TLS sockets to the tunnel's
 * source address and asking a route predicate about each resolver and destination. An attempt runs
 * from createAttempt() through DNS, connect and handshake to sendRequest() and onReadyRead(), and
 * finishAttempt() passes its result to countAttempt(), which decides the round. Two good rounds in
 * a row out of at most three give true. While one round runs, the next may already be connecting,
 * but it sends no request before startRound() activates it.
 */
#include "client/connection/probes/systemtunnelprobe.h"

#include <QDnsLookup>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>

#include "client/connection/probes/proberecord.h"

namespace corvel {

namespace {

// A response whose headers do not end within this many bytes is refused.
constexpr int kHeaderLimit = 16380;
// Headers ending exactly at the limit take 16380 + 4 = 16384 bytes with their blank line. So 16385
// bytes without one already prove the limit is passed.
constexpr int kReadBufferSize = 16385;
constexpr int kDefaultHttpsPort = 443;

// True for IPv6 literals as well; connectAttempt() refuses those later.
bool isAddressLiteral(const QString &host)
{
    return !QHostAddress(host).isNull();
}

bool isIpv4(const QHostAddress &address)
{
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

// One connection to one target in one round. It is prepared first, then activated when its round
// begins, finished when its result is known, and counted once that result has entered the round.
// The socket and lookups belong to the probe as their parent; the QPointers here only watch them.
struct KySystemTunnelProbe::Attempt
{
    int round = 0;
    int endpointIndex = 0;
    QUrl url;
    QPointer<QSslSocket> socket;
    QList<QPointer<QDnsLookup>> lookups;
    // Lookups that have not yet answered; the attempt fails on DNS only when this reaches 0.
    int pendingLookups = 0;
    bool resolved = false;
    QJsonObject record;
    QByteArray buffer;
    bool activated = false;
    bool finished = false;
    bool counted = false;
    bool requestSent = false;
    bool succeeded = false;
    // Replaced by a fresh attempt for the same target; it stays in the list for the record but no
    // longer affects the round.
    bool superseded = false;
    // Last sign of life, from which checkStalls() measures.
    qint64 lastProgressMs = 0;
};

KySystemTunnelProbe::KySystemTunnelProbe(QObject *parent, const QList<QUrl> &targets, int transportStallMs,
                                         KyProbeOptions options)
    : KyConnectivityProbe(parent, targets, 0, std::move(options))
    , m_targets(targets)
    , m_transportStallMs(transportStallMs)
{
}

KySystemTunnelProbe::~KySystemTunnelProbe() = default;

void KySystemTunnelProbe::start(const QHostAddress &source, const QList<QHostAddress> &resolvers,
                                RoutePredicate routePredicate, Completion completion)
{
    if (m_started)
        return;
    m_started = true;
    m_clock.start();
    m_sourceAddress = source;
    m_routePredicate = std::move(routePredicate);
    m_completion = std::move(completion);
    // A bad argument is reported like an unreachable tunnel: the completion gets false before
    // start() returns, and a record without attempts is written.
    if (!isIpv4(source) || !m_routePredicate || m_targets.isEmpty() || m_transportStallMs < 1) {
        finish(false);
        return;
    }
    // A resolver outside the tunnel would answer from outside it: never asked.
    for (const QHostAddress &resolver : resolvers) {
        if (isIpv4(resolver) && routed(resolver) && !m_resolvers.contains(resolver))
            m_resolvers.append(resolver);
    }
    if (m_resolvers.isEmpty()) {
        finish(false);
        return;
    }
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(options().watchdogIntervalMs);
    connect(m_watchdog, &QTimer::timeout, this, [this] { checkStalls(); });
    m_watchdog->start();
    startRound();
}

bool KySystemTunnelProbe::routed(const QHostAddress &address) const
{
    // The predicate is asked afresh each time, since routes can change while the probe runs. The
    // counter is only logged, in finish().
    ++m_routeChecks;
    return m_routePredicate && m_routePredicate(address);
}

bool KySystemTunnelProbe::isRelevant(const AttemptPtr &attempt) const
{
    // Decides whether an event may still change an attempt. With round 1 undecided, attempts of
    // rounds 1 and 2 pass; once round 1 is decided, only those of round 2 do. Late signals from a
    // settled round are dropped this way.
    if (!running() || attempt->superseded || attempt->finished)
        return false;
    return (attempt->round == m_round && !m_roundDecided) || attempt->round == m_round + 1;
}

bool KySystemTunnelProbe::isActiveInUndecidedRound(const AttemptPtr &attempt) const
{
    // Does not look at finished, because countAttempt() needs this test for attempts that have
    // just finished.
    return running() && !m_roundDecided && attempt->round == m_round && attempt->activated && !attempt->superseded;
}

void KySystemTunnelProbe::startRound()
{
    if (!running())
        return;
    ++m_round;
    m_roundDecided = false;
    m_hostNameSucceeded = false;
    m_addressSucceeded = false;
    m_remaining = int(m_targets.size());
    // Does nothing if the previous round has already prepared this one.
    prepareRound(m_round);

    // A copy, because createAttempt() appends to m_attempts inside the loop. Replacements are not
    // visited, so a target that fails again at once is not retried endlessly; that failure is
    // counted by kick().
    const QList<AttemptPtr> prepared = m_attempts;
    for (const AttemptPtr &attempt : prepared) {
        if (attempt->round != m_round || attempt->superseded || !attempt->finished)
            continue;
        // It failed while its round was still being prepared: a fresh try
        // takes its place, so a round is never judged on a stale failure.
        attempt->superseded = true;
        attempt->record[QStringLiteral("supersededBeforeActivation")] = true;
        abortTransport(attempt);
        createAttempt(attempt->round, attempt->endpointIndex);
    }
    QList<AttemptPtr> current;
    for (const AttemptPtr &attempt : std::as_const(m_attempts)) {
        if (attempt->round != m_round || attempt->superseded)
            continue;
        attempt->activated = true;
        attempt->record[QStringLiteral("activatedElapsedMs")] = now();
        // Restarts the stall clock, so the time spent waiting as a prepared connection is not held
        // against the attempt.
        attempt->lastProgressMs = now();
        current.append(attempt);
    }
    // After a good round the next may be the last one needed, so round 3 is not prepared early; if
    // round 2 then fails, startRound() creates round 3 itself.
    if (m_round < 3 && m_goodRounds == 0)
        prepareRound(m_round + 1);
    // Queued, so that no result is counted while the round is still being set up. Handshakes
    // completed during preparation will not signal again and need this push to send their request.
    for (const AttemptPtr &attempt : std::as_const(current))
        QTimer::singleShot(0, this, [this, attempt] { kick(attempt); });
}

void KySystemTunnelProbe::prepareRound(int round)
{
    for (const AttemptPtr &attempt : std::as_const(m_attempts)) {
        if (attempt->round == round)
            return;
    }
    for (int i = 0; i < m_targets.size(); ++i)
        createAttempt(round, i);
}

KySystemTunnelProbe::AttemptPtr KySystemTunnelProbe::createAttempt(int round, int index)
{
    auto attempt = std::make_shared<Attempt>();
    attempt->round = round;
    attempt->endpointIndex = index;
    attempt->url = m_targets.at(index);
    attempt->lastProgressMs = now();
    attempt->record = QJsonObject {
        { QStringLiteral("round"), round },
        { QStringLiteral("endpointIndex"), index },
        { QStringLiteral("preparedElapsedMs"), now() },
        { QStringLiteral("startedElapsedMs"), now() },
        { QStringLiteral("finished"), false },
        { QStringLiteral("bindSucceeded"), false },
        { QStringLiteral("tlsVerified"), false },
        { QStringLiteral("routeVerified"), false },
        { QStringLiteral("httpStatus"), 0 },
    };
    // Listed before it begins, because beginAttempt() can fail immediately and the failure must
    // still be found by startRound() and the record.
    m_attempts.append(attempt);
    beginAttempt(attempt);
    return attempt;
}

void KySystemTunnelProbe::beginAttempt(const AttemptPtr &attempt)
{
    const QUrl &url = attempt->url;
    const int port = url.port(kDefaultHttpsPort);
    // sendRequest() transmits only the path, so a URL with a query, a fragment or credentials is
    // refused rather than silently shortened.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment() || url.host().isEmpty() || port < 1 || port > 65535) {
        fail(attempt, QStringLiteral("invalid_endpoint"));
        return;
    }

    auto *socket = new QSslSocket(this);
    attempt->socket = socket;
    // Keeps an application-wide proxy from carrying the connection around the path under test.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setSslConfiguration(probeTlsConfiguration(options()));
    socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setReadBufferSize(kReadBufferSize);
    connect(socket, &QSslSocket::encrypted, this, [this, attempt] { onEncrypted(attempt); });
    connect(socket, &QSslSocket::readyRead, this, [this, attempt] { onReadyRead(attempt); });
    connect(socket, &QSslSocket::errorOccurred, this, [this, attempt](QAbstractSocket::SocketError error) {
        if (!isRelevant(attempt))
            return;
        attempt->record[QStringLiteral("socketError")] = int(error);
        // The peer ending the connection is its own finding, not a local fault.
        fail(attempt, error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("peer_closed")
                                                                       : QStringLiteral("socket_error"));
    });
    // Recorded, never ignored: a TLS error fails the attempt.
    connect(socket, &QSslSocket::sslErrors, this, [this, attempt](const QList<QSslError> &errors) {
        if (!isRelevant(attempt))
            return;
        QJsonArray codes;
        for (const QSslError &error : errors)
            codes.append(int(error.error()));
        attempt->record[QStringLiteral("sslErrors")] = codes;
        fail(attempt, QStringLiteral("tls_error"));
    });
    connect(socket, &QSslSocket::disconnected, this, [this, attempt] { fail(attempt, QStringLiteral("peer_closed")); });

    // Must come before connecting, so that the connection leaves from the tunnel's address; port 0
    // lets the system choose a free one.
    if (!socket->bind(m_sourceAddress, 0)) {
        fail(attempt, QStringLiteral("source_bind_failed"));
        return;
    }
    attempt->record[QStringLiteral("bindSucceeded")] = true;

    if (isAddressLiteral(url.host())) {
        connectAttempt(attempt, QHostAddress(url.host()));
        return;
    }
    // Routes may have changed since start(). One resolver that is no longer routed fails the whole
    // attempt before any query is sent.
    for (const QHostAddress &resolver : std::as_const(m_resolvers)) {
        if (!routed(resolver)) {
            fail(attempt, QStringLiteral("resolver_route_invalid"));
            return;
        }
    }
    attempt->record[QStringLiteral("dnsResolverRouteVerified")] = true;
    // Set before the first lookup starts, so that each answer counts down from the full number.
    attempt->pendingLookups = int(m_resolvers.size());
    attempt->record[QStringLiteral("dnsResolverAttempts")] = int(m_resolvers.size());
    for (int i = 0; i < m_resolvers.size(); ++i) {
        const QHostAddress resolver = m_resolvers.at(i);
        auto *lookup = new QDnsLookup(QDnsLookup::A, url.host(), resolver, this);
        attempt->lookups.append(lookup);
        connect(lookup, &QDnsLookup::finished, this, [this, attempt, i, resolver, lookup] {
            onLookupFinished(attempt, i, resolver, lookup);
        });
        lookup->lookup();
    }
}

void KySystemTunnelProbe::onLookupFinished(const AttemptPtr &attempt, int index, const QHostAddress &resolver,
                                           QDnsLookup *lookup)
{
    // The resolvers race: the first usable answer sets resolved, and later ones are ignored.
    if (!isRelevant(attempt) || attempt->resolved)
        return;
    attempt->lastProgressMs = now();
    if (!routed(resolver)) {
        fail(attempt, QStringLiteral("resolver_route_changed"));
        return;
    }
    attempt->record[QStringLiteral("dnsError")] = int(lookup->error());
    if (lookup->error() == QDnsLookup::NoError) {
        for (const QDnsHostAddressRecord &answer : lookup->hostAddressRecords()) {
            // An answer outside the tunnel or not IPv4 is skipped, and the next address in the
            // same reply is tried.
            if (!isIpv4(answer.value()) || !routed(answer.value()))
                continue;
            attempt->resolved = true;
            attempt->record[QStringLiteral("dnsResolved")] = true;
            attempt->record[QStringLiteral("dnsWinnerIndex")] = index;
            abortLookups(attempt);
            connectAttempt(attempt, answer.value());
            return;
        }
    }
    // With two resolvers, a first error takes the count from 2 to 1 and the attempt waits; if the
    // second returns only unrouted addresses, it reaches 0. The last answer alone picks the
    // category, here dns_no_routed_ipv4.
    if (--attempt->pendingLookups > 0)
        return;
    fail(attempt, lookup->error() != QDnsLookup::NoError ? QStringLiteral("dns_error")
                                                         : QStringLiteral("dns_no_routed_ipv4"));
}

void KySystemTunnelProbe::connectAttempt(const AttemptPtr &attempt, const QHostAddress &address)
{
    if (!isRelevant(attempt))
        return;
    if (!isIpv4(address) || !routed(address) || !attempt->socket) {
        fail(attempt, QStringLiteral("destination_route_invalid"));
        return;
    }
    // Connects to the very address whose route was checked, so no second lookup can choose
    // another. The URL's host is passed separately as the name the certificate must match.
    attempt->socket->connectToHostEncrypted(address.toString(), quint16(attempt->url.port(kDefaultHttpsPort)),
                                            attempt->url.host(), QIODevice::ReadWrite,
                                            QAbstractSocket::IPv4Protocol);
}

bool KySystemTunnelProbe::isPathVerified(const AttemptPtr &attempt) const
{
    const QSslSocket *socket = attempt->socket;
    // Compares the real ends of the connection with what was asked for. It is checked after the
    // handshake, before the request and on each read, since the route can change in between.
    return socket && socket->localAddress() == m_sourceAddress && isIpv4(socket->peerAddress())
        && routed(socket->peerAddress());
}

void KySystemTunnelProbe::onEncrypted(const AttemptPtr &attempt)
{
    if (!isRelevant(attempt))
        return;
    attempt->lastProgressMs = now();
    attempt->record[QStringLiteral("tlsVerified")] = true;
    attempt->record[QStringLiteral("encryptedElapsedMs")] = now();
    if (!isPathVerified(attempt)) {
        fail(attempt, QStringLiteral("encrypted_path_invalid"));
        return;
    }
    attempt->record[QStringLiteral("routeVerified")] = true;
    // A prepared connection stops here, encrypted but silent, until kick() sends its request.
    if (attempt->activated)
        sendRequest(attempt);
}

void KySystemTunnelProbe::kick(const AttemptPtr &attempt)
{
    // An attempt that failed between its creation and this call could not be counted then, so it
    // is counted now.
    if (attempt->finished)
        countAttempt(attempt);
    else
        sendRequest(attempt);
}

void KySystemTunnelProbe::sendRequest(const AttemptPtr &attempt)
{
    // An attempt still in its handshake sends once it is encrypted.
    if (!isActiveInUndecidedRound(attempt) || attempt->finished || attempt->requestSent || !attempt->socket
        || !attempt->socket->isEncrypted())
        return;
    if (!attempt->record.value(QStringLiteral("tlsVerified")).toBool() || !isPathVerified(attempt)) {
        fail(attempt, QStringLiteral("activated_path_invalid"));
        return;
    }
    attempt->record[QStringLiteral("routeVerifiedAtRequest")] = true;

    const QUrl &url = attempt->url;
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    QByteArray host = url.host().toLatin1();
    // The port is named only when it differs from 443, as in "host:8443".
    if (url.port(kDefaultHttpsPort) != kDefaultHttpsPort)
        host += ':' + QByteArray::number(url.port());
    const QByteArray request = "GET " + path + " HTTP/1.1\r\n" + "Host: " + host + "\r\n"
        + "User-Agent: KestrelYard/Windows-System-Tunnel\r\n" + "Connection: close\r\n" + "\r\n";

    attempt->requestSent = true;
    attempt->lastProgressMs = now();
    attempt->record[QStringLiteral("requestSentElapsedMs")] = now();
    // A short write and the error value -1 both fall below the size and fail the attempt.
    if (attempt->socket->write(request) < request.size())
        fail(attempt, QStringLiteral("request_write_failed"));
}

void KySystemTunnelProbe::onReadyRead(const AttemptPtr &attempt)
{
    if (!isRelevant(attempt))
        return;
    attempt->lastProgressMs = now();
    // Data before the request cannot be its answer. This also catches a prepared connection on
    // which the server speaks first; startRound() later replaces that attempt.
    if (!isActiveInUndecidedRound(attempt) || !attempt->requestSent) {
        fail(attempt, QStringLiteral("unsolicited_response"));
        return;
    }
    if (!attempt->record.value(QStringLiteral("tlsVerified")).toBool() || !isPathVerified(attempt)) {
        fail(attempt, QStringLiteral("response_path_invalid"));
        return;
    }
    attempt->record[QStringLiteral("routeVerifiedAtResponse")] = true;
    attempt->buffer += attempt->socket->readAll();

    // Headers can arrive in pieces, so the buffer grows across calls until the blank line is
    // found. The body is never evaluated.
    const qsizetype end = attempt->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (attempt->buffer.size() >= kReadBufferSize)
            fail(attempt, QStringLiteral("headers_too_large"));
        return;
    }
    if (end > kHeaderLimit) {
        fail(attempt, QStringLiteral("headers_too_large"));
        return;
    }
    // "HTTP/1.1 204 No Content" gives 204; a line of another form gives 0 and is rejected.
    // Redirects are not followed, so a 301 is rejected too.
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.[01] ([0-9]{3})(?: |$)"));
    const QString firstLine = QString::fromLatin1(attempt->buffer.left(attempt->buffer.indexOf("\r\n")));
    const QRegularExpressionMatch match = statusLine.match(firstLine);
    const int status = match.hasMatch() ? match.captured(1).toInt() : 0;
    attempt->record[QStringLiteral("httpStatus")] = status;
    const bool success = isNoContentCheck(attempt->url, options().checkHost) ? status == 204
                                                                              : (status >= 200 && status <= 299);
    finishAttempt(attempt, success, success ? QStringLiteral("http_success") : QStringLiteral("http_status_rejected"));
}

void KySystemTunnelProbe::fail(const AttemptPtr &attempt, const QString &category)
{
    finishAttempt(attempt, false, category);
}

void KySystemTunnelProbe::finishAttempt(const AttemptPtr &attempt, bool succeeded, const QString &category)
{
    // Makes the first result final: a socket error that follows a TLS error cannot change the
    // category.
    if (!isRelevant(attempt))
        return;
    attempt->finished = true;
    attempt->succeeded = succeeded;
    attempt->record[QStringLiteral("finished")] = true;
    attempt->record[QStringLiteral("finishedElapsedMs")] = now();
    attempt->record[QStringLiteral("succeeded")] = succeeded;
    attempt->record[QStringLiteral("resultCategory")] = category;
    // A prepared attempt that fails early only closes its connection here; its round has not begun
    // and has nothing to count yet.
    if (attempt->activated && attempt->round == m_round && !m_roundDecided)
        countAttempt(attempt);
    else
        abortTransport(attempt);
}

void KySystemTunnelProbe::countAttempt(const AttemptPtr &attempt)
{
    if (attempt->counted || !isActiveInUndecidedRound(attempt) || !attempt->finished)
        return;
    attempt->counted = true;
    if (attempt->succeeded) {
        if (isAddressLiteral(attempt->url.host()))
            m_addressSucceeded = true;
        else
            m_hostNameSucceeded = true;
    }
    --m_remaining;
    // A good round needs both a host name and an address literal to succeed. With three names and
    // two addresses, one success of each kind decides it at once, with m_remaining at 3; otherwise
    // it is decided when the count reaches 0.
    const bool good = m_hostNameSucceeded && m_addressSucceeded;
    if (!good && m_remaining > 0) {
        abortTransport(attempt);
        return;
    }
    m_roundDecided = true;
    // A bad round resets the count, so bad, good, good ends in true, but good, bad, good ends in
    // false after round 3.
    m_goodRounds = good ? m_goodRounds + 1 : 0;
    for (const AttemptPtr &other : std::as_const(m_attempts)) {
        // Connections already prepared for the next round are left open.
        if (other->round == m_round)
            abortTransport(other);
    }
    if (m_goodRounds >= 2)
        finish(true);
    else if (m_round >= 3)
        finish(false);
    else
        QTimer::singleShot(options().roundPauseMs, this, [this] { startRound(); });
}

void KySystemTunnelProbe::checkStalls()
{
    // Iterates over a copy, because fail() can decide the round and run the completion.
    const QList<AttemptPtr> attempts = m_attempts;
    for (const AttemptPtr &attempt : attempts) {
        // Checked only on watchdog ticks: with a limit of 5000 ms and ticks every 1000 ms, a stall
        // is noticed after roughly 5000 to 6000 ms.
        if (isActiveInUndecidedRound(attempt) && !attempt->finished
            && now() - attempt->lastProgressMs >= m_transportStallMs)
            fail(attempt, QStringLiteral("transport_stalled"));
    }
}

void KySystemTunnelProbe::abortLookups(const AttemptPtr &attempt)
{
    for (const QPointer<QDnsLookup> &lookup : std::as_const(attempt->lookups)) {
        if (!lookup)
            continue;
        // Disconnected first, because abort() makes the lookup finish and would otherwise call
        // back into onLookupFinished().
        lookup->disconnect(this);
        if (!lookup->isFinished())
            lookup->abort();
        lookup->deleteLater();
    }
    attempt->lookups.clear();
}

void KySystemTunnelProbe::abortTransport(const AttemptPtr &attempt)
{
    abortLookups(attempt);
    if (QSslSocket *socket = attempt->socket) {
        // Same order as for lookups: without it, closing the socket would report peer_closed.
        // Repeated calls are harmless, as the QPointer becomes null once the socket is deleted.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void KySystemTunnelProbe::finish(bool reachable)
{
    if (!running())
        return;
    m_finished = true;
    // Null when start() failed before creating the watchdog.
    if (m_watchdog)
        m_watchdog->stop();
    qDebug("The tunnel probe found the tunnel %s; route checks: %d", reachable ? "reachable" : "unreachable",
           m_routeChecks);
    // Written before the transports are closed, so attempts cut short by the decision appear as
    // unfinished.
    writeRecord(reachable, false);
    for (const AttemptPtr &attempt : std::as_const(m_attempts))
        abortTransport(attempt);
    // Taken out of the member and called last, when sockets and lookups are already shut down.
    Completion completion = std::exchange(m_completion, nullptr);
    if (completion)
        completion(reachable);
}

void KySystemTunnelProbe::cancel()
{
    if (!running())
        return;
    m_cancelled = true;
    m_completion = nullptr;
    if (m_watchdog)
        m_watchdog->stop();
    // Written even if start() was never called, unlike in the base class.
    writeRecord(false, true);
    for (const AttemptPtr &attempt : std::as_const(m_attempts))
        abortTransport(attempt);
}

void KySystemTunnelProbe::writeRecord(bool reachable, bool cancelled)
{
    QJsonArray attempts;
    // Superseded attempts are listed too, so a round can show more entries than there are targets.
    for (const AttemptPtr &attempt : std::as_const(m_attempts))
        attempts.append(attempt->record);
    // Several values below are constants that describe the procedure, not measurements; the 2
    // required rounds must stay in step with the test in countAttempt().
    writeProbeRecord(probeRecordFolder(options()), QStringLiteral("ky-system-tunnel"),
                     QJsonObject {
                         { QStringLiteral("schemaVersion"), 7 },
                         { QStringLiteral("checkedUTC"), probeCheckedUtc() },
                         { QStringLiteral("reachable"), reachable },
                         { QStringLiteral("cancelled"), cancelled },
                         { QStringLiteral("elapsedMs"), now() },
                         { QStringLiteral("systemTunnelBound"), true },
                         { QStringLiteral("dnsUsesOwnerConfiguredResolver"), true },
                         { QStringLiteral("requiredConsecutiveGoodRounds"), 2 },
                         { QStringLiteral("completedGoodRounds"), m_goodRounds },
                         { QStringLiteral("transportStallMs"), m_transportStallMs },
                         { QStringLiteral("nextRoundTransportPreparation"), true },
                         { QStringLiteral("httpRoundsRemainSequential"), true },
                         { QStringLiteral("tlsAvailable"), QSslSocket::supportsSsl() },
                         { QStringLiteral("attempts"), attempts },
                     });
}

} // namespace corvel
