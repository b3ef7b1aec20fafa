/*
 * Speaks the daemon's line-based JSON protocol over a local socket and turns its replies into
 * controller signals. initialize() connects, with retries; the socket's connected signal sends a
 * status request, and the first status reply makes the state ready, after which the other replies
 * are accepted. Incoming bytes pass from readData() to parseCommand(), which picks a handler by
 * state and type. A confirmed shutdown adds a request id: deactivateAndConfirm() sends it and
 * waits in a nested event loop until parseDeactivated() matches the answer. Losing the pipe while
 * ready ends in the error state, which initialize() leaves.
 */
#include "client/connection/localsocketcontroller.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <utility>

#include "common/logging/classloggers.h"
#include "common/model/cwgobfuscationvalues.h"

namespace corvel {

namespace {

Logger &log()
{
    return class_loggers::localSocketController;
}

const QString kType = QStringLiteral("type");
const QString kRequestId = QStringLiteral("kyRequestId");

// The client's own resolver; a second server beside it would leak queries.
const QString kCorvelDns = QStringLiteral("172.29.172.254");

// Both address families whole, as a full tunnel routes them.
bool isWholeSpace(const QJsonArray &ranges)
{
    return ranges == QJsonArray { QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0") };
}

QJsonObject rangeObject(const QString &address, int prefixLength, bool isIpv6)
{
    return { { QStringLiteral("address"), address },
             { QStringLiteral("range"), prefixLength },
             { QStringLiteral("isIpv6"), isIpv6 } };
}

// "a.b.c.d" is one host; "a.b.c.d/n" keeps its length.
QJsonObject ipv4Range(const QString &entry)
{
    if (!entry.contains(u'/'))
        return rangeObject(entry, 32, false);
    return rangeObject(entry.section(u'/', 0, 0), entry.section(u'/', 1).toInt(), false);
}

// An explicit allowed_ips list wins over split tunnelling unless it is empty or the whole address
// space. So one entry of length 16 gives just that range, and splitTunnelSites is not read even
// with type 1.
QJsonArray allowedRanges(const QJsonObject &configuration, const QJsonObject &tunnel)
{
    const QJsonArray allowedIps = tunnel.value(QStringLiteral("allowed_ips")).toArray();
    QJsonArray ranges;
    if (!allowedIps.isEmpty() && !isWholeSpace(allowedIps)) {
        for (const QJsonValue &entry : allowedIps)
            ranges.append(ipv4Range(entry.toString()));
        return ranges;
    }
    const int splitTunnelType = configuration.value(QStringLiteral("splitTunnelType")).toInt();
    // Type 2 also routes everything here; its sites are left out through excludedAddresses in
    // activateRequest(). Type 1 routes the listed sites alone, and any other type gives no ranges.
    if (splitTunnelType == 0 || splitTunnelType == 2) {
        ranges.append(rangeObject(QStringLiteral("0.0.0.0"), 0, false));
        ranges.append(rangeObject(QStringLiteral("::"), 0, true));
    } else if (splitTunnelType == 1) {
        for (const QJsonValue &site : configuration.value(QStringLiteral("splitTunnelSites")).toArray())
            ranges.append(ipv4Range(site.toString()));
    }
    return ranges;
}

} // namespace

LocalSocketController::LocalSocketController(QObject *parent)
    : ControllerImpl(parent)
    , m_socket(new QLocalSocket(this))
{
    // Single shot: each failed attempt arms it anew in errorOccurred(), so attempts never overlap
    // through the timer.
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &LocalSocketController::connectToDaemon);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        log().debug() << "Daemon connected";
        // An open pipe is not yet a ready controller: the reply to this request moves the state
        // from connecting to ready.
        checkStatus();
    });
    connect(m_socket, &QLocalSocket::errorOccurred, this, &LocalSocketController::errorOccurred);
    connect(m_socket, &QLocalSocket::disconnected, this,
            [this] { errorOccurred(QLocalSocket::PeerClosedError); });
    connect(m_socket, &QLocalSocket::readyRead, this, &LocalSocketController::readData);
}

LocalSocketController::~LocalSocketController()
{
    m_reconnectTimer.stop();
    // Dropped without being called: a log request still waiting at destruction gets no answer.
    m_logsCallback = nullptr;
}

// Starts with a full set of retries. It is also the way out of StateError, in which
// errorOccurred() ignores reports and the retry timer is stopped.
void LocalSocketController::initialize()
{
    log().debug() << "Initializing";
    m_connectAttempts = 0;
    connectToDaemon();
}

void LocalSocketController::connectToDaemon()
{
    // Set before connecting, because the socket can report a failure before connectToServer()
    // returns, and errorOccurred() retries only in this state.
    m_state = StateConnecting;
    log().debug() << "Connecting to:" << m_pipeName;
    m_socket->connectToServer(m_pipeName, QIODevice::ReadWrite);
}

void LocalSocketController::errorOccurred(QLocalSocket::LocalSocketError error)
{
    // A lost pipe reports itself twice, as an error and as a disconnection:
    // the owner hears of it once.
    if (m_state == StateError)
        return;
    log().error() << "Error occurred:" << QString::number(int(error));
    if (m_state == StateConnecting) {
        // The count is compared before it grows, so failures 1 to 10 each arm the timer and the
        // 11th gives up. With the default pause of 500 ms that makes 5 seconds of pauses in total.
        if (m_connectAttempts++ < kMaxRetries) {
            m_reconnectTimer.start(m_retryPauseMs);
            return;
        }
        emit initialized(false, false, QDateTime());
    }
    qCritical() << "ControllerError";
    m_state = StateError;
    // Support is known per connection and is learnt again from the next first status.
    // m_shutdownConfirmed is left alone: a shutdown already confirmed stays so until activate().
    m_confirmedShutdownSupported = false;
    m_pendingRequestId.clear();
    m_reconnectTimer.stop();
    // Comes last, so a directly connected slot that calls initialize() does not have its new state
    // overwritten by the resets above.
    emit disconnected();
}

// A read may end in the middle of a reply or hold several. Whole lines are taken off the front and
// the rest waits for more bytes: after one complete line and a lone "{", the "{" stays in
// m_buffer. The search restarts after each removal because the positions have shifted.
void LocalSocketController::readData()
{
    log().debug() << "Reading";
    m_buffer.append(m_socket->readAll());
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        const QByteArray line = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty())
            parseCommand(line);
    }
}

void LocalSocketController::parseCommand(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) {
        log().error() << "Invalid JSON - object expected";
        return;
    }
    const QJsonObject reply = document.object();
    const QJsonValue type = reply.value(kType);
    if (!type.isString()) {
        log().error() << "Invalid JSON - no type";
        return;
    }
    log().debug() << "Parse command:" << type.toString();
    // While connecting, only a status reply is accepted; other types fall through to the error
    // below. In the initial and error states every reply is logged and dropped.
    if (m_state == StateConnecting && type.toString() == QLatin1String("status")) {
        parseStatusWhileConnecting(reply);
        return;
    }
    if (m_state == StateReady) {
        parseReadyReply(type.toString(), reply, line);
        return;
    }
    log().error() << "Unexpected command";
}

void LocalSocketController::parseStatusWhileConnecting(const QJsonObject &reply)
{
    // Ready before initialized() is emitted, so a slot may call deactivate() or getBackendLogs()
    // at once; both send their request only in this state.
    m_state = StateReady;
    // A missing or non-numeric field reads as 0, which leaves confirmed shutdown off and makes
    // deactivateAndConfirm() return false without sending.
    m_confirmedShutdownSupported = reply.value(QStringLiteral("kyConfirmedShutdownSchema")).toInt() == 1;
    const QJsonValue connected = reply.value(QStringLiteral("connected"));
    if (!connected.isBool()) {
        log().error() << "Invalid JSON for status - connected expected";
        return;
    }
    if (!connected.toBool()) {
        emit initialized(true, false, QDateTime());
        return;
    }
    const QJsonValue date = reply.value(QStringLiteral("date"));
    if (!date.isString()) {
        log().error() << "Invalid JSON for status - date expected";
        return;
    }
    const QDateTime connectionDate = QDateTime::fromString(date.toString(), Qt::TextDate);
    if (!connectionDate.isValid()) {
        log().error() << "Invalid JSON for status - date is invalid";
        return;
    }
    emit initialized(true, true, connectionDate);
}

void LocalSocketController::parseReadyReply(const QString &type, const QJsonObject &reply, const QByteArray &line)
{
    if (type == QLatin1String("status")) {
        parseStatus(reply);
    } else if (type == QLatin1String("ky_deactivated")) {
        parseDeactivated(reply);
    } else if (type == QLatin1String("disconnected")) {
        // This is the end of the tunnel, not of the pipe: the state stays ready and another
        // activate() can follow on the same socket.
        m_connectAttempts = 0;
        m_reconnectTimer.stop();
        emit disconnected();
    } else if (type == QLatin1String("connected")) {
        const QJsonValue pubkey = reply.value(QStringLiteral("pubkey"));
        if (!pubkey.isString()) {
            log().error() << "Unexpected pubkey value";
            return;
        }
        log().debug() << "Handshake completed with:" << pubkey.toString();
        // Only sends the request. Its reply is read later, so the zero counters emitted next come
        // first and the real ones replace them.
        checkStatus();
        // The reply is read only for its key, so the device address is the one activate() kept,
        // and the gateway is empty.
        emit statusUpdated(QString(), m_deviceIpv4, 0, 0);
        emit connected(pubkey.toString(), QDateTime());
    } else if (type == QLatin1String("backendFailure")) {
        parseBackendFailure(reply);
    } else if (type == QLatin1String("logs")) {
        // A reply nobody waits for is ignored. The text uses '|' between lines, so "a|b" reaches
        // the callback as two lines.
        if (m_logsCallback)
            completeLogsCallback(reply.value(QStringLiteral("logs")).toString().replace(u'|', u'\n'));
    } else {
        log().warning() << "Invalid command received:" << line;
    }
}

void LocalSocketController::parseStatus(const QJsonObject &reply)
{
    const QJsonValue gateway = reply.value(QStringLiteral("serverIpv4Gateway"));
    const QJsonValue device = reply.value(QStringLiteral("deviceIpv4Address"));
    const QJsonValue tx = reply.value(QStringLiteral("txBytes"));
    const QJsonValue rx = reply.value(QStringLiteral("rxBytes"));
    // Names the first field that fails; statusUpdated() goes out only when all four have the right
    // type, never with part of them.
    const char *fault = !gateway.isString() ? "Unexpected serverIpv4Gateway value"
            : !device.isString()            ? "Unexpected deviceIpv4Address value"
            : !tx.isDouble()                ? "Unexpected txBytes value"
            : !rx.isDouble()                ? "Unexpected rxBytes value"
                                            : nullptr;
    if (fault) {
        log().error() << fault;
        return;
    }
    emit statusUpdated(gateway.toString(), device.toString(), uint64_t(tx.toInteger()), uint64_t(rx.toInteger()));
}

void LocalSocketController::parseDeactivated(const QJsonObject &reply)
{
    const QJsonValue id = reply.value(kRequestId);
    const QJsonValue complete = reply.value(QStringLiteral("complete"));
    // Only the answer to the outstanding id counts, and only once. An answer without an id, or one
    // to a request that activate() has since voided, changes nothing.
    if (!id.isString() || !complete.isBool() || m_pendingRequestId.isEmpty() || id.toString() != m_pendingRequestId
        || m_shutdownConfirmed)
        return;
    const QString requestId = id.toString();
    if (complete.toBool()) {
        // Set before the signal because deactivateAndConfirm() checks this flag as well as the
        // signal's value.
        m_shutdownConfirmed = true;
        emit shutdownReply(requestId, true);
        // The waiting loop has only been told to quit, so directly connected slots run before
        // deactivateAndConfirm() returns.
        emit deactivationConfirmed();
        return;
    }
    // The next call asks again under a new id.
    m_pendingRequestId.clear();
    emit shutdownReply(requestId, false);
}

// Only logs; neither the state nor the owner is touched.
void LocalSocketController::parseBackendFailure(const QJsonObject &reply)
{
    if (!reply.contains(QStringLiteral("errorCode"))) {
        log().error() << "generic backend failure error";
        return;
    }
    // Keeps the low byte, so 258 is handled as 2 and logged as a split tunnel failure. A value
    // that is not a number becomes 0, a generic failure.
    const quint8 code = quint8(reply.value(QStringLiteral("errorCode")).toInt() & 0xFF);
    if (code <= 1)
        log().error() << "generic backend failure error (fatal or error none)";
    else if (code <= 4)
        log().error() << "split tunnel backend failure error";
    else
        log().error() << "invalid backend failure error code";
}

// Returns true only once the daemon has confirmed the shutdown for a request id. A timeout keeps
// the id: if a 1000 ms wait runs out and the confirmation is read at 1200 ms, parseDeactivated()
// still accepts it and the next call returns true at once. An answer of false clears the id, so
// the next call sends a new request.
bool LocalSocketController::deactivateAndConfirm(int timeoutMs)
{
    if (m_shutdownConfirmed)
        return true;
    // The in-progress flag turns away a second call made from a slot while the loop below runs.
    // The timeout must lie between 1 and kMaxConfirmTimeoutMs.
    if (m_state != StateReady || !m_confirmedShutdownSupported || m_confirmationInProgress
        || m_socket->state() != QLocalSocket::ConnectedState || timeoutMs < 1 || timeoutMs > kMaxConfirmTimeoutMs)
        return false;

    m_confirmationInProgress = true;
    const bool firstRequest = m_pendingRequestId.isEmpty();
    if (firstRequest)
        m_pendingRequestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A copy, because parseDeactivated() clears the member before it emits a negative answer, and
    // the slot below still has to compare against it.
    const QString requestId = m_pendingRequestId;

    // Other events are handled while this waits, so slots may call back into this object,
    // activate() included.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool complete = false;
    // Connected before the request is written, so no answer can be missed. Timeout and a lost pipe
    // also end the loop, with complete still false.
    const QList<QMetaObject::Connection> waits {
        connect(this, &LocalSocketController::shutdownReply, &loop,
                [&](const QString &id, bool done) {
                    if (id != requestId)
                        return;
                    complete = done;
                    loop.quit();
                }),
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit),
        connect(m_socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit),
    };
    // A repeated call waits for the answer to the request already sent.
    if (firstRequest)
        write({ { kType, QStringLiteral("deactivate") }, { kRequestId, requestId } });
    timer.start(timeoutMs);
    loop.exec();

    // The slot refers to locals of this call, so the waits are cut before they go out of scope.
    for (const QMetaObject::Connection &wait : waits)
        disconnect(wait);
    m_confirmationInProgress = false;
    // Both are needed: an activate() made during the wait resets the flag, and the earlier
    // confirmation then no longer counts.
    return complete && m_shutdownConfirmed;
}

void LocalSocketController::activate(const QJsonObject &configuration)
{
    // A new tunnel voids the old confirmation: a late answer to the previous id finds no pending
    // one, and the next deactivateAndConfirm() has to ask again.
    m_pendingRequestId.clear();
    m_shutdownConfirmed = false;
    const QJsonObject request = activateRequest(configuration);
    m_deviceIpv4 = request.value(QStringLiteral("deviceIpv4Address")).toString();
    write(request);
}

// Builds the request without touching the object, so it can be used without a socket. The tunnel's
// settings sit under a key named after the protocol: "x" reads "x_config_data". Values absent from
// the configuration are undefined, and QJsonObject adds no key for those. The port passes through
// a QVariant so that 5000 and "5000" both work, where QJsonValue::toInt() would read the string as
// 0.
QJsonObject LocalSocketController::activateRequest(const QJsonObject &configuration)
{
    const QString protocol = configuration.value(QStringLiteral("protocol")).toString();
    const QJsonObject tunnel = configuration.value(protocol + QStringLiteral("_config_data")).toObject();
    const QString hostName = tunnel.value(QStringLiteral("hostName")).toString();

    QJsonObject request {
        { kType, QStringLiteral("activate") },
        { QStringLiteral("privateKey"), tunnel.value(QStringLiteral("client_priv_key")) },
        { QStringLiteral("deviceIpv4Address"), tunnel.value(QStringLiteral("client_ip")) },
        { QStringLiteral("deviceIpv6Address"), QStringLiteral("fd58:baa6:dead::1") },
        { QStringLiteral("serverPublicKey"), tunnel.value(QStringLiteral("server_pub_key")) },
        { QStringLiteral("serverPskKey"), tunnel.value(QStringLiteral("psk_key")) },
        { QStringLiteral("serverIpv4AddrIn"), hostName },
        { QStringLiteral("deviceMTU"), tunnel.value(QStringLiteral("mtu")) },
        { QStringLiteral("serverPort"), tunnel.value(QStringLiteral("port")).toVariant().toInt() },
        { QStringLiteral("serverIpv4Gateway"), hostName },
        { QStringLiteral("primaryDnsServer"), configuration.value(QStringLiteral("dns1")) },
        { QStringLiteral("allowedIPAddressRanges"), allowedRanges(configuration, tunnel) },
        { QStringLiteral("vpnDisabledApps"), configuration.value(QStringLiteral("splitTunnelApps")).toArray() },
        { QStringLiteral("allowedDnsServers"), configuration.value(QStringLiteral("allowedDnsServers")).toArray() },
        { QStringLiteral("killSwitchOption"), configuration.value(QStringLiteral("killSwitchOption")) },
    };
    // Sent as a string whichever way it is stored: 25 and "25" both become "25".
    if (tunnel.contains(QStringLiteral("persistent_keep_alive")))
        request.insert(QStringLiteral("persistentKeepalive"),
                       tunnel.value(QStringLiteral("persistent_keep_alive")).toVariant().toString());
    if (!configuration.value(QStringLiteral("dns1")).toString().contains(kCorvelDns))
        request.insert(QStringLiteral("secondaryDnsServer"), configuration.value(QStringLiteral("dns2")));

    // The server's own address is kept out of the tunnel, since the tunnel's outer packets must
    // reach it directly. Type 2 adds its sites, so two sites make three entries.
    QJsonArray excluded { hostName };
    if (configuration.value(QStringLiteral("splitTunnelType")).toInt() == 2) {
        for (const QJsonValue &site : configuration.value(QStringLiteral("splitTunnelSites")).toArray())
            excluded.append(site);
    }
    request.insert(QStringLiteral("excludedAddresses"), excluded);

    for (const QString &key : cwgExtraInterfaceKeys()) {
        const QJsonValue value = tunnel.value(key);
        // Only non-empty strings are passed on; an empty or non-string value is left out of the
        // request.
        if (value.isString() && !value.toString().isEmpty())
            request.insert(key, value);
    }
    return request;
}

// Sends no id, so parseDeactivated() has nothing to match; the owner learns of the end from the
// daemon's "disconnected" reply. When not ready, nothing is sent and the signal is emitted here
// instead.
void LocalSocketController::deactivate()
{
    log().debug() << "Deactivating";
    if (m_state == StateReady) {
        write({ { kType, QStringLiteral("deactivate") } });
        return;
    }
    log().debug() << "No disconnect, controller is not ready";
    emit disconnected();
}

void LocalSocketController::checkStatus()
{
    log().debug() << "Check status";
    // Allowed while connecting too, because the first status reply is what completes the
    // connection.
    if (m_state == StateConnecting || m_state == StateReady)
        write({ { kType, QStringLiteral("status") } });
}

void LocalSocketController::getBackendLogs(std::function<void(const QString &)> &&callback)
{
    log().debug() << "Backend logs";
    // One callback is held at a time. If A asks and then B asks before the reply, A gets an empty
    // text now and B gets the first reply.
    completeLogsCallback(QString());
    if (m_state != StateReady) {
        if (callback)
            callback(QString());
        return;
    }
    m_logsCallback = std::move(callback);
    write({ { kType, QStringLiteral("logs") } });
}

void LocalSocketController::cleanupBackendLogs()
{
    log().debug() << "Cleanup logs";
    // A request still waiting for logs is answered with an empty text before the clean-up is sent.
    completeLogsCallback(QString());
    if (m_state == StateReady)
        write({ { kType, QStringLiteral("cleanlogs") } });
}

void LocalSocketController::completeLogsCallback(const QString &logs)
{
    if (!m_logsCallback)
        return;
    // Taken out first: the callback may ask for logs again.
    const std::function<void(const QString &)> callback = std::exchange(m_logsCallback, nullptr);
    callback(logs);
}

void LocalSocketController::write(const QJsonObject &request)
{
    // Compact output holds no raw newline, so the one added here ends exactly one request;
    // indented output would split it into several lines.
    m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
}

} // namespace corvel
