#include "service/network/firewall/firewall.h"

#include <QScopeGuard>

#include <optional>

#include <cerrno>

#include "common/logging/classloggers.h"

namespace corvel {

namespace {

using namespace firewall_filters;

constexpr quint8 kBaselineWeight = 7;
constexpr quint8 kPeerBlockWeight = 0;
constexpr quint8 kExceptionWeight = 13;
// Above the DNS block: a local resolver (a resolver daemon's stub, dnsmasq)
// answers on loopback and forwards under the same rules, so the block must
// not cut the machine off from it. Loopback traffic never leaves the machine.
constexpr quint8 kLoopbackWeight = kBaselineWeight + 1;
constexpr quint16 kDnsPort = 53;
const QString kKillSwitchPeer = QStringLiteral("killswitch");

const char kBeginFailed[] = "Filter engine beginTransaction failed:";
const char kCommitFailed[] = "Filter engine commitTransaction failed:";

// The engine's failure as one log line: the call and its errno or the kernel's words.
QString engineFailureText(const platform::Failure &failure)
{
    return QString::fromStdString(failure.text());
}

Logger &log()
{
    return class_loggers::firewall;
}

// An abort that fails leaves nothing to undo: the transaction's changes
// never took effect.
void logAbortFailure(const platform::Status &aborted)
{
    if (!aborted)
        log().debug() << "Filter engine abortTransaction failed:" << engineFailureText(aborted.failure());
}

Firewall *g_instance = nullptr;

std::optional<FirewallPlatform> &configuredPlatform()
{
    static std::optional<FirewallPlatform> platform;
    return platform;
}

std::function<void()> &configuredFallback()
{
    static std::function<void()> fallback;
    return fallback;
}

} // namespace

Firewall *Firewall::create(QObject *proposedParent)
{
    if (g_instance)
        return g_instance;

    const FirewallPlatform platform = configuredPlatform().value_or(FirewallPlatform::system());
    FilterEngine &engine = *platform.engine;

    log().debug() << "Opening the filter engine.";
    const platform::Result<SessionHandle> session = engine.openSession(true);
    if (!session.ok()) {
        log().error() << "Filter engine openSession (dynamic) failed:" << engineFailureText(session.failure());
        return nullptr;
    }
    log().debug() << "Filter engine opened successfully.";

    log().debug() << "Opening the filter engine";
    const platform::Result<SessionHandle> setupSession = engine.openSession(false);
    if (!setupSession.ok()) {
        log().error() << "Filter engine openSession (set-up) failed:" << engineFailureText(setupSession.failure());
        engine.closeSession(session.value());
        return nullptr;
    }
    // Registered through a session that is not dynamic, so they outlive the
    // process and the next start finds them.
    const bool registered = initSublayer(engine, setupSession.value(), baselineSublayer())
            && initSublayer(engine, setupSession.value(), dnsSublayer());
    engine.closeSession(setupSession.value());
    if (!registered) {
        engine.closeSession(session.value());
        return nullptr;
    }

    g_instance = new Firewall(platform, session.value(), proposedParent);
    return g_instance;
}

void Firewall::usePlatform(const FirewallPlatform &platform)
{
    configuredPlatform() = platform;
}

void Firewall::setFallback(std::function<void()> fallback)
{
    configuredFallback() = std::move(fallback);
}

Firewall::Firewall(const FirewallPlatform &platform, SessionHandle session, QObject *parent)
    : QObject(parent), m_platform(platform), m_engine(*m_platform.engine), m_engineSession(session)
{
}

// Closing the dynamic session takes every filter of this object with it.
Firewall::~Firewall()
{
    m_engine.closeSession(m_engineSession);
    if (g_instance == this)
        g_instance = nullptr;
}

bool Firewall::dropLeftovers()
{
    const platform::Status status = m_engine.dropLeftovers();
    if (!status) {
        log().error() << "Failed to remove the rules of an earlier run" << engineFailureText(status.failure());
        return false;
    }
    return true;
}

void Firewall::closeInstance()
{
    delete g_instance;
}

void Firewall::leaveInstanceInPlace()
{
    if (g_instance)
        g_instance->m_engine.keepFiltersAfterExit();
}

bool Firewall::initSublayer(FilterEngine &engine, SessionHandle session, const Sublayer &sublayer)
{
    const platform::Status lookup = engine.findSublayer(session, sublayer.key);
    if (lookup) {
        log().debug() << QStringLiteral("The Sublayer Already Exists:") + sublayer.name;
        return true;
    }
    if (!lookup.failure().is(ENOENT)) {
        log().error() << "Filter engine findSublayer failed:" << engineFailureText(lookup.failure());
        return false;
    }
    platform::Status status = engine.beginTransaction(session);
    if (!status) {
        log().error() << kBeginFailed << engineFailureText(status.failure());
        return false;
    }
    status = engine.addSublayer(session, sublayer);
    if (!status) {
        logAbortFailure(engine.abortTransaction(session));
        log().error() << "Filter engine addSublayer failed:" << engineFailureText(status.failure());
        return false;
    }
    status = engine.commitTransaction(session);
    if (!status) {
        log().error() << kCommitFailed << engineFailureText(status.failure());
        return false;
    }
    log().debug() << QStringLiteral("Initialised Sublayer:") + sublayer.name;
    return true;
}

// The whole kill switch, adapter or blocks and the baseline, goes in as one
// transaction: the kernel takes it in one table load, and a step that fails
// leaves the table as it was.
bool Firewall::enableKillSwitch(int adapterIndex)
{
    log().info() << QStringLiteral("Enabling Killswitch Using Adapter:") + QString::number(adapterIndex);
    if (adapterIndex < 0)
        return installBlockEverything(false);
    const bool enabled = changeInOneTransaction(
            [&] {
                return allowTrafficOfAdapter(adapterIndex, kBaselineWeight, QStringLiteral("Allow usage of VPN Adapter"))
                        && addBaseline();
            },
            OnFailure::FallBack);
    if (enabled)
        logRuleCount();
    return enabled;
}

bool Firewall::blockEverythingInstead()
{
    log().info() << QStringLiteral("Enabling Killswitch Using Adapter:") + QString::number(-1);
    return installBlockEverything(true);
}

// No fallback: falling back from a block that failed would lift what blocks
// now. When the baseline fails once the blocks are in, the blocks go in
// alone, so the block holds even without the exceptions beside it.
bool Firewall::installBlockEverything(bool replacingTheRest)
{
    bool blocksAdded = false;
    const auto build = [&](bool withBaseline) {
        if (replacingTheRest)
            deleteFilters(takeRecords());
        if (!addBlockEverything())
            return false;
        blocksAdded = true;
        return !withBaseline || addBaseline();
    };
    if (changeInOneTransaction([&] { return build(true); }, OnFailure::Report)) {
        logRuleCount();
        return true;
    }
    if (blocksAdded)
        changeInOneTransaction([&] { return build(false); }, OnFailure::Report);
    return false;
}

bool Firewall::addBlockEverything()
{
    return blockTrafficTo(CidrAddress(QStringLiteral("0.0.0.0/0")), kBaselineWeight, QStringLiteral("Block Internet"),
                          kKillSwitchPeer)
            && blockTrafficTo(CidrAddress(QStringLiteral("::/0")), kBaselineWeight, QStringLiteral("Block Internet"),
                              kKillSwitchPeer);
}

// What every kill switch lets through or blocks besides its adapter rule,
// inside the caller's transaction.
bool Firewall::addBaseline()
{
    if (!allowDhcpTraffic(kBaselineWeight, QStringLiteral("Allow DHCP Traffic")))
        return false;
    // The service's own sockets (OpenVPN, the proxy core, tun2socks) pass
    // only where the connection's rules let any socket pass: its server, the
    // allowed ranges and its DNS servers. A permit of their mark alone would
    // let any user who starts a core or tun2socks through the service out.
    if (!blockTrafficOnPort(kDnsPort, kBaselineWeight, QStringLiteral("Block all DNS")))
        return false;
    const QList<NetworkInterfaceRow> loopbacks =
            m_platform.loopbackInterfaces ? m_platform.loopbackInterfaces() : QList<NetworkInterfaceRow>();
    return std::all_of(loopbacks.cbegin(), loopbacks.cend(), [&](const NetworkInterfaceRow &row) {
        return allowTrafficOfAdapter(int(row.index), kLoopbackWeight,
                                     QStringLiteral("Allow Loopback traffic on device %1").arg(row.name));
    });
}

void Firewall::logRuleCount()
{
    log().debug() << QStringLiteral("Killswitch on! Rules:") + QString::number(m_activeFilterIds.size());
}

bool Firewall::enablePeerTraffic(const InterfaceConfig &config)
{
    if (!beginTransaction())
        return fallBack();
    log().info() << QStringLiteral("Enabling traffic for peer") + config.serverPublicKey;
    if (!addPeerFilters(config) || !commitTransaction())
        return fallBack();
    return true;
}

bool Firewall::addPeerFilters(const InterfaceConfig &config)
{
    const QString &peer = config.serverPublicKey;
    for (const CidrAddress &range : config.allowedIPAddressRanges) {
        if (!blockTrafficTo(range, kPeerBlockWeight, QStringLiteral("Block Internet"), peer)) {
            log().info() << QStringLiteral("Setting Range of") + range.toString() + QStringLiteral("failed");
            return false;
        }
    }
    for (const QString &server : { config.primaryDnsServer, config.secondaryDnsServer }) {
        if (!server.isEmpty() && !allowDnsServer(server, config))
            return false;
    }
    for (const QString &server : config.allowedDnsServers) {
        log().debug() << QStringLiteral("Allow DNS: ") + server;
        if (!allowTrafficToPort(server, kDnsPort, kExceptionWeight, QStringLiteral("Allow DNS-Server"), peer))
            return false;
    }
    for (const QString &excluded : config.excludedAddresses) {
        log().debug() << QStringLiteral("excludedAddresses range: ") + excluded;
        if (!allowTrafficTo(CidrAddress(excluded), kExceptionWeight, QStringLiteral("Allow Ecxlude route"), peer))
            return false;
    }
    return true;
}

// A DNS server that is the tunnel's gateway also answers on the gateway's
// IPv6 address.
bool Firewall::allowDnsServer(const QString &server, const InterfaceConfig &config)
{
    const QString &peer = config.serverPublicKey;
    if (!allowTrafficToPort(server, kDnsPort, kExceptionWeight, QStringLiteral("Allow DNS-Server"), peer))
        return false;
    return server != config.serverIpv4Gateway
            || allowTrafficToPort(config.serverIpv6Gateway, kDnsPort, kExceptionWeight,
                                  QStringLiteral("Allow extra IPv6 DNS-Server"), peer);
}

bool Firewall::allowTrafficRanges(const QStringList &ranges)
{
    if (!beginTransaction())
        return fallBack();
    QList<quint64> added;
    if (!replaceBypassFilters(ranges, added) || !commitTransaction())
        return fallBack();
    m_bypassFilterIds = added;
    return true;
}

// Within the open transaction: a range taken off the list must stop
// bypassing the kill switch, so the previous set goes before the new one comes.
bool Firewall::replaceBypassFilters(const QStringList &ranges, QList<quint64> &added)
{
    for (const quint64 id : std::as_const(m_bypassFilterIds)) {
        const platform::Status status = m_engine.deleteFilter(m_engineSession, id);
        if (!status && !status.failure().is(ENOENT)) {
            log().error() << "Filter engine deleteFilter failed:" << engineFailureText(status.failure());
            return false;
        }
    }
    m_unnamedRecord = &added;
    const auto restoreRecord = qScopeGuard([this] { m_unnamedRecord = &m_activeFilterIds; });
    for (const QString &range : ranges) {
        log().debug() << QStringLiteral("Allow killswitch exclude: ") + range;
        if (!allowTrafficTo(CidrAddress(range), kExceptionWeight, QStringLiteral("Allow killswitch bypass traffic"), {}))
            return false;
    }
    return true;
}

bool Firewall::disableKillSwitch()
{
    if (!beginTransaction())
        return false;
    deleteFilters(records());
    if (!commitTransaction()) {
        logAbortFailure(m_engine.abortTransaction(m_engineSession));
        return false;
    }
    takeRecords();
    log().debug() << "Firewall Disabled!";
    return true;
}

void Firewall::deleteFilters(const Records &records)
{
    for (const QList<quint64> &ids : records.peers) {
        for (const quint64 id : ids)
            deleteStagedFilter(id);
    }
    for (const QList<quint64> *ids : { &records.active, &records.bypass }) {
        for (const quint64 id : *ids)
            deleteStagedFilter(id);
    }
}

// Single deletes may fail for filters that are gone already; what counts is the commit.
void Firewall::deleteStagedFilter(quint64 id)
{
    if (const platform::Status deleted = m_engine.deleteFilter(m_engineSession, id); !deleted)
        log().debug() << "Filter engine deleteFilter failed:" << engineFailureText(deleted.failure());
}

Firewall::Records Firewall::records() const
{
    return { m_activeFilterIds, m_peerFilterIds, m_bypassFilterIds };
}

Firewall::Records Firewall::takeRecords()
{
    return { std::exchange(m_activeFilterIds, {}), std::exchange(m_peerFilterIds, {}),
             std::exchange(m_bypassFilterIds, {}) };
}

void Firewall::restoreRecords(const Records &records)
{
    m_activeFilterIds = records.active;
    m_peerFilterIds = records.peers;
    m_bypassFilterIds = records.bypass;
}

// A builder that fails, or a commit the engine refuses, leaves the records
// as the engine's table stays: as they were before.
bool Firewall::changeInOneTransaction(const std::function<bool()> &builder, OnFailure onFailure)
{
    const Records before = records();
    const auto failed = [&] {
        if (m_transactionOpen) {
            logAbortFailure(m_engine.abortTransaction(m_engineSession));
            m_transactionOpen = false;
        }
        restoreRecords(before);
        return onFailure == OnFailure::FallBack ? fallBack() : false;
    };
    if (!beginTransaction() || !builder())
        return failed();
    if (!commitTransaction()) {
        restoreRecords(before);
        return false;
    }
    return true;
}

// A commit that fails leaves no transaction open.
bool Firewall::commitTransaction()
{
    m_transactionOpen = false;
    const platform::Status status = m_engine.commitTransaction(m_engineSession);
    if (!status) {
        log().error() << kCommitFailed << engineFailureText(status.failure());
        return false;
    }
    return true;
}

bool Firewall::beginTransaction()
{
    const platform::Status status = m_engine.beginTransaction(m_engineSession);
    if (!status) {
        log().error() << kBeginFailed << engineFailureText(status.failure());
        return false;
    }
    m_transactionOpen = true;
    return true;
}

bool Firewall::fallBack()
{
    if (m_transactionOpen) {
        logAbortFailure(m_engine.abortTransaction(m_engineSession));
        m_transactionOpen = false;
    }
    if (configuredFallback())
        configuredFallback()();
    else
        disableKillSwitch();
    return false;
}

bool Firewall::allowDhcpTraffic(quint8 weight, const QString &title)
{
    return addFilters(dhcpPermits(weight), title, {});
}

bool Firewall::allowTrafficOfAdapter(int index, quint8 weight, const QString &title)
{
    return addFilters(adapterPermits(quint32(index), weight), title, {});
}

bool Firewall::allowTrafficTo(const CidrAddress &range, quint8 weight, const QString &title,
                              const QString &peer)
{
    return addFilters(rangePermits(range, weight), title, peer);
}

bool Firewall::allowTrafficToPort(const QString &address, quint16 port, quint8 weight, const QString &title,
                                  const QString &peer)
{
    return addFilters(hostPortPermits(QHostAddress(address), port, weight), title, peer);
}

bool Firewall::blockTrafficOnPort(quint16 port, quint8 weight, const QString &title)
{
    return addFilters(portBlocks(port, weight), title, {});
}

bool Firewall::blockTrafficTo(const CidrAddress &range, quint8 weight, const QString &title,
                              const QString &peer)
{
    return addFilters(rangeBlocks(range, weight), title, peer);
}

bool Firewall::addFilters(const QList<FilterDraft> &drafts, const QString &title, const QString &peer)
{
    return std::all_of(drafts.cbegin(), drafts.cend(), [&](const FilterDraft &draft) {
        return addFilter(draft.filter, title, draft.description, peer);
    });
}

bool Firewall::addFilter(Filter filter, const QString &title, const QString &description, const QString &peer)
{
    filter.displayName = title;
    filter.description = description;
    const platform::Result<quint64> added = m_engine.addFilter(m_engineSession, filter);
    if (!added.ok()) {
        log().error() << QStringLiteral("Failed to enable filter: ") + title + u' ' + description;
        return false;
    }
    log().info() << QStringLiteral("Filter added: ") + title + u':' + description;
    if (peer.isEmpty())
        m_unnamedRecord->append(added.value());
    else
        m_peerFilterIds[peer].append(added.value());
    return true;
}

} // namespace corvel
