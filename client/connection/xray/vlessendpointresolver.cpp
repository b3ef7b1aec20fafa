/*
 * Replaces the host name of a configuration's VLESS server with a resolved IPv4 address. The
 * resolver's start keeps the configuration and callbacks, arms a timer and begins a lookup; the
 * answer is tried address by address through rewriteVlessEndpoint. Answer and timeout both end in
 * finish, which clears the state through cancel before it reports. A generation number that grows
 * with every start and cancel keeps late answers from touching a newer run.
 */
#include "client/connection/xray/vlessendpointresolver.h"

#include "common/vless/hostname.h"
#include "common/vless/vlesspeer.h"

#include <QJsonArray>

namespace corvel {

namespace {

// The server name a TLS or REALITY handshake presents, when the
// configuration leaves it open.
void fillMissingServerName(QJsonObject &stream, const QString &host)
{
    const QString security = stream.value(QStringLiteral("security")).toString();
    if (security != QLatin1String("tls") && security != QLatin1String("reality"))
        return;
    // "tls" leads to "tlsSettings" and "reality" to "realitySettings".
    const QString key = security + QStringLiteral("Settings");
    const QJsonValue settingsValue = stream.value(key);
    if (!settingsValue.isUndefined() && !settingsValue.isObject())
        return;
    QJsonObject settings = settingsValue.toObject();
    const QJsonValue serverName = settings.value(QStringLiteral("serverName"));
    // Only an absent or empty name is filled in. A name already chosen, or a value of another
    // type, stays as it is.
    if (!serverName.isUndefined() && !(serverName.isString() && serverName.toString().isEmpty()))
        return;
    // Once the address is a bare IP, the handshake could no longer take the host name from it, so
    // the name is kept here.
    settings.insert(QStringLiteral("serverName"), host);
    stream.insert(key, settings);
}

} // namespace

bool rewriteVlessEndpoint(const QJsonObject &config, const QString &host, const QHostAddress &address,
                          QJsonObject *rewritten)
{
    VlessPeer peer;
    // The configuration must still name the host that was looked up; otherwise the address would
    // be written into a different server.
    if (!findUniqueVlessPeer(config, &peer) || peer.address != host || normalizeHostName(peer.address).isEmpty())
        return false;
    const QString printed = address.toString();

    QJsonObject result = config;
    QJsonArray outbounds = result.value(QStringLiteral("outbounds")).toArray();
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        QJsonObject outbound = outbounds.at(i).toObject();
        if (outbound.value(QStringLiteral("protocol")) != QJsonValue(QStringLiteral("vless")))
            continue;
        // QJson containers hand out copies, so every changed level is put back into its parent,
        // from the server up to the result. Leaving out one step would lose the change.
        QJsonObject settings = outbound.value(QStringLiteral("settings")).toObject();
        QJsonArray vnext = settings.value(QStringLiteral("vnext")).toArray();
        QJsonObject server = vnext.at(0).toObject();
        server.insert(QStringLiteral("address"), printed);
        vnext.replace(0, server);
        settings.insert(QStringLiteral("vnext"), vnext);
        outbound.insert(QStringLiteral("settings"), settings);
        if (outbound.value(QStringLiteral("streamSettings")).isObject()) {
            QJsonObject stream = outbound.value(QStringLiteral("streamSettings")).toObject();
            fillMissingServerName(stream, host);
            outbound.insert(QStringLiteral("streamSettings"), stream);
        }
        outbounds.replace(i, outbound);
    }
    result.insert(QStringLiteral("outbounds"), outbounds);

    // Searches the finished result again, so an address that does not come back as the server's
    // IPv4 literal, such as an IPv6 one, gives false and leaves the output untouched.
    VlessPeer resolved;
    if (!findUniqueVlessIpv4Peer(result, &resolved) || resolved.address != printed)
        return false;
    if (rewritten)
        *rewritten = result;
    return true;
}

int KyVlessEndpointResolver::systemHostLookup(const QString &host, QObject *context,
                                              std::function<void(const QHostInfo &)> done)
{
    return QHostInfo::lookupHost(host, context, std::move(done));
}

KyVlessEndpointResolver::KyVlessEndpointResolver(QObject *parent)
    : KyVlessEndpointResolver(parent, systemHostLookup, QHostInfo::abortHostLookup, kDefaultTimeoutMs)
{
}

KyVlessEndpointResolver::KyVlessEndpointResolver(QObject *parent, HostLookup lookup, AbortLookup abort,
                                                 int timeoutMs)
    : QObject(parent),
      m_lookup(std::move(lookup)),
      m_abort(std::move(abort)),
      m_timeoutMs(timeoutMs),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
}

KyVlessEndpointResolver::~KyVlessEndpointResolver()
{
    // Stops a pending lookup and drops the callbacks, so destruction reports nothing.
    cancel();
}

bool KyVlessEndpointResolver::start(const QJsonObject &config, Resolved onResolved, Failed onFailed)
{
    if (m_active)
        return false;
    VlessPeer peer;
    if (!findUniqueVlessPeer(config, &peer) || normalizeHostName(peer.address).isEmpty())
        return false;

    m_active = true;
    // The callback carries this number, which lets onLookupFinished tell its own run from an
    // earlier one.
    const quint64 generation = ++m_generation;
    m_config = config;
    m_host = peer.address;
    m_onResolved = std::move(onResolved);
    m_onFailed = std::move(onFailed);
    // Timer and deadline cover the same span. The deadline catches an answer that is handled after
    // time has run out but before the timer event.
    m_deadline = QDeadlineTimer(m_timeoutMs, Qt::CoarseTimer);
    m_timer->start(m_timeoutMs);

    m_lookupId = m_lookup(m_host, this,
                          [this, generation](const QHostInfo &answer) { onLookupFinished(answer, generation); });
    if (m_lookupId < 0) {
        // Clears the callbacks before returning, so a lookup that never started reports to neither
        // of them.
        cancel();
        return false;
    }
    return true;
}

void KyVlessEndpointResolver::cancel()
{
    ++m_generation;
    m_active = false;
    m_timer->stop();
    m_onResolved = nullptr;
    m_onFailed = nullptr;
    m_config = QJsonObject{};
    m_host.clear();
    // The id is negative when no lookup is pending, including after an answer has arrived, so a
    // finished lookup is not aborted.
    if (m_lookupId >= 0) {
        if (m_abort)
            m_abort(m_lookupId);
        m_lookupId = -1;
    }
}

void KyVlessEndpointResolver::onLookupFinished(const QHostInfo &answer, quint64 generation)
{
    if (!m_active || generation != m_generation)
        return;
    m_lookupId = -1;
    if (m_deadline.hasExpired() || answer.error() != QHostInfo::NoError) {
        finish(false, {});
        return;
    }
    // The first address that can be written wins. With an IPv6 answer followed by an IPv4 one, the
    // first is skipped and the second is used.
    for (const QHostAddress &address : answer.addresses()) {
        QJsonObject rewritten;
        if (rewriteVlessEndpoint(m_config, m_host, address, &rewritten)) {
            finish(true, rewritten);
            return;
        }
    }
    finish(false, {});
}

void KyVlessEndpointResolver::onTimeout()
{
    if (m_active)
        finish(false, {});
}

void KyVlessEndpointResolver::finish(bool success, const QJsonObject &rewritten)
{
    // The callbacks are moved out because cancel clears the members. They run last, when the
    // resolver is idle again, so a callback may call start.
    Resolved resolved = std::move(m_onResolved);
    Failed failed = std::move(m_onFailed);
    cancel();
    if (success && resolved)
        resolved(rewritten);
    else if (!success && failed)
        failed();
}

} // namespace corvel
