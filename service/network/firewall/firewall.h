#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>

#include "service/network/firewall/firewallfilters.h"
#include "service/network/firewall/firewallplatform.h"
#include "service/tunnelconfig/interfaceconfig.h"

namespace corvel {

// Installs and removes the filters behind the kill switch through the filter
// engine (nftables here). Every filter goes through one dynamic engine session, so all of them vanish with the process,
// and into a sublayer of the firewall's own; the id of each one is recorded
// so that exactly those can be removed again.
class Firewall : public QObject
{
    Q_OBJECT
public:
    // The one firewall of the process; the first caller's parent is taken,
    // later ones are ignored. Null when the engine cannot be opened or a
    // sublayer cannot be registered.
    static Firewall *create(QObject *proposedParent);
    // The platform that the next create builds on; the machine's by default.
    static void usePlatform(const FirewallPlatform &platform);
    // What a failed step falls back to: the kill switch's disable, which
    // removes the filters (or blocks everything in strict mode). Until one
    // is set, the firewall removes its own filters.
    static void setFallback(std::function<void()> fallback);

    ~Firewall() override;

    bool enableKillSwitch(int adapterIndex);
    // Block-everything in place of every filter installed so far: the old
    // filters leave in the transaction that adds the blocks, so no moment is
    // left open and no earlier exception survives.
    bool blockEverythingInstead();
    bool enablePeerTraffic(const InterfaceConfig &config);
    // The bypass filters of the ranges replace those of the previous call.
    bool allowTrafficRanges(const QStringList &ranges);
    bool disableKillSwitch();
    // At start, once the kill switch holds what it must: rules that a killed
    // run left on the machine go.
    bool dropLeftovers();
    // At the process's end: the session closes and its filters go.
    static void closeInstance();
    // At the process's end instead: every filter stays on the machine,
    // blocking as it does, whoever deletes the firewall, until the next
    // start takes the table over.
    static void leaveInstanceInPlace();

    // Filters added without a peer name, in order.
    const QList<quint64> &activeFilterIds() const { return m_activeFilterIds; }
    // Filters added under a peer name ("killswitch" for block-everything).
    const QMap<QString, QList<quint64>> &peerFilterIds() const { return m_peerFilterIds; }
    // The bypass filters of the last allowTrafficRanges.
    const QList<quint64> &bypassFilterIds() const { return m_bypassFilterIds; }

private:
    Firewall(const FirewallPlatform &platform, SessionHandle session, QObject *parent);

    static bool initSublayer(FilterEngine &engine, SessionHandle session, const Sublayer &sublayer);

    bool allowDhcpTraffic(quint8 weight, const QString &title);
    bool allowTrafficOfAdapter(int index, quint8 weight, const QString &title);
    bool allowTrafficTo(const CidrAddress &range, quint8 weight, const QString &title, const QString &peer);
    bool allowTrafficToPort(const QString &address, quint16 port, quint8 weight, const QString &title,
                            const QString &peer);
    bool blockTrafficOnPort(quint16 port, quint8 weight, const QString &title);
    bool blockTrafficTo(const CidrAddress &range, quint8 weight, const QString &title, const QString &peer);
    bool addFilters(const QList<firewall_filters::FilterDraft> &drafts, const QString &title, const QString &peer);
    bool addFilter(Filter filter, const QString &title, const QString &description, const QString &peer);

    // The ids of the filters installed, as the three records hold them.
    struct Records
    {
        QList<quint64> active;
        QMap<QString, QList<quint64>> peers;
        QList<quint64> bypass;
    };
    enum class OnFailure { Report, FallBack };

    bool installBlockEverything(bool replacingTheRest);
    bool addBlockEverything();
    bool addBaseline();
    void logRuleCount();
    void deleteFilters(const Records &records);
    void deleteStagedFilter(quint64 id);
    Records records() const;
    Records takeRecords();
    void restoreRecords(const Records &records);
    bool addPeerFilters(const InterfaceConfig &config);
    bool allowDnsServer(const QString &server, const InterfaceConfig &config);
    bool replaceBypassFilters(const QStringList &ranges, QList<quint64> &added);
    // One change of the table: begin, the builder, one commit; what failed
    // is taken back, and a failed begin or builder falls back when asked.
    bool changeInOneTransaction(const std::function<bool()> &builder, OnFailure onFailure);
    bool beginTransaction();
    bool commitTransaction();
    bool fallBack();

    FirewallPlatform m_platform;
    FilterEngine &m_engine;
    SessionHandle m_engineSession;
    bool m_transactionOpen = false;
    QList<quint64> m_activeFilterIds;
    QMap<QString, QList<quint64>> m_peerFilterIds;
    QList<quint64> m_bypassFilterIds;
    // Where filters without a peer name are recorded.
    QList<quint64> *m_unnamedRecord = &m_activeFilterIds;
};

} // namespace corvel
