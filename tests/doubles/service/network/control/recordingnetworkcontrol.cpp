/*
 * Answers network operations from a script while tracking the state they would leave behind.
 * Operations pass through record(), which logs the call and picks the scripted or default result;
 * only then, and for bool operations only on success, does the method update its ledger fields.
 * The exception is a flushDns refused because a DNS command is running. Since a scripted delay
 * runs a nested event loop, other calls can arrive before the first one has updated the ledger.
 * The held and strict flags together decide what state the kill switch falls back to.
 */
#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>

#include "service/base/peertraffichooks.h"
#include "service/network/killswitch/peertrafficrequest.h"

namespace corvel {

namespace {

QVariantList addressTexts(const QList<QHostAddress> &addresses)
{
    QVariantList texts;
    for (const QHostAddress &address : addresses)
        texts.append(address.toString());
    return texts;
}

// Gives the ledger a stable order, since a QSet iterates in no fixed one.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

RecordingNetworkControl::RecordingNetworkControl(QObject *parent)
    : NetworkControl(parent)
{
}

// The answer stays in force for every later call of that operation until replaced. The key must
// match the recorded name exactly, including case.
void RecordingNetworkControl::setAnswer(const QByteArray &operation, const Answer &answer)
{
    answers.insert(operation, answer);
}

void RecordingNetworkControl::setOwnedDnsCommandRunning(bool running)
{
    // Only a change from running to not running emits the signal. The flag is updated first, so a
    // slot that calls flushDns at once is not refused.
    const bool ended = dnsCommandRunning && !running;
    dnsCommandRunning = running;
    if (ended)
        emit ownedDnsCommandFinished();
}

QList<RecordingNetworkControl::Call> RecordingNetworkControl::calls(const QByteArray &operation) const
{
    QList<Call> matching;
    for (const Call &call : recorded) {
        if (call.name == operation)
            matching.append(call);
    }
    return matching;
}

// Forgets the log only; scripted answers and the ledger's state remain.
void RecordingNetworkControl::clearCalls()
{
    recorded.clear();
}

QJsonObject RecordingNetworkControl::ledger() const
{
    QJsonArray calls;
    for (const Call &call : recorded) {
        calls.append(QJsonObject { { QStringLiteral("name"), QString::fromLatin1(call.name) },
                                   { QStringLiteral("arguments"), QJsonArray::fromVariantList(call.arguments) } });
    }
    QJsonObject routes;
    for (auto it = savedRoutes.constBegin(); it != savedRoutes.constEnd(); ++it)
        routes.insert(it.key(), QJsonArray::fromStringList(sorted(it.value().values())));
    QJsonObject resolvers;
    // Resolver lists keep the order they were given in, unlike the routes, which are sorted.
    for (auto it = changedResolvers.constBegin(); it != changedResolvers.constEnd(); ++it)
        resolvers.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return {
        { QStringLiteral("calls"), calls },
        { QStringLiteral("savedRoutes"), routes },
        { QStringLiteral("changedResolvers"), resolvers },
        { QStringLiteral("ipv6Blocked"), ipv6Blocked },
        { QStringLiteral("killSwitch"), killSwitch },
        { QStringLiteral("killSwitchHeld"), held },
        { QStringLiteral("allowedRanges"), QJsonArray::fromStringList(allowedRanges) },
        { QStringLiteral("peerTrafficEnabled"), peerTrafficEnabled },
        { QStringLiteral("networkCheckRunning"), networkCheckRunning },
        { QStringLiteral("ownedDnsCommandRunning"), dnsCommandRunning },
    };
}

QVariant RecordingNetworkControl::record(const QByteArray &operation, const QVariantList &arguments,
                                         const QVariant &defaultResult)
{
    // Logged before the delay, so calls that arrive during the nested loop are listed after this
    // one.
    recorded.append(Call { operation, arguments });
    // A copy, so a setAnswer made during the delay affects later calls but not this one.
    const Answer answer = answers.value(operation);
    if (answer.delayMs > 0) {
        QEventLoop loop;
        QTimer::singleShot(answer.delayMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // An answer with only a delay has an invalid result and so still yields the default.
    return answer.result.isValid() ? answer.result : defaultResult;
}

bool RecordingNetworkControl::recordBool(const QByteArray &operation, const QVariantList &arguments)
{
    return record(operation, arguments, true).toBool();
}

int RecordingNetworkControl::routeAddList(const QString &gateway, const QStringList &ips)
{
    const int added = record("routeAddList", { gateway, ips }, int(ips.size())).toInt();
    // Treats a partial result as the first entries having been added: with three addresses and a
    // scripted 2, the first two are saved. The minimum keeps a larger script within the list, so a
    // scripted 5 returns 5 but saves three. Repeated addresses collapse in the set.
    if (added > 0)
        savedRoutes[gateway].unite(QSet<QString>(ips.begin(), ips.begin() + std::min<qsizetype>(added, ips.size())));
    return added;
}

int RecordingNetworkControl::routeDeleteList(const QString &gateway, const QStringList &ips)
{
    const int removed = record("routeDeleteList", { gateway, ips }, int(ips.size())).toInt();
    // Any positive count removes all the listed addresses, not just that many: a scripted 1 for
    // three addresses returns 1 and forgets all three. Checking for the gateway first keeps
    // operator[] from creating an entry for an unknown one.
    if (removed > 0 && savedRoutes.contains(gateway)) {
        for (const QString &ip : ips)
            savedRoutes[gateway].remove(ip);
        // Drops a gateway with no routes left, so the ledger does not show an empty list for it.
        if (savedRoutes[gateway].isEmpty())
            savedRoutes.remove(gateway);
    }
    return removed;
}

bool RecordingNetworkControl::clearSavedRoutes()
{
    const bool cleared = recordBool("clearSavedRoutes", {});
    if (cleared)
        savedRoutes.clear();
    return cleared;
}

bool RecordingNetworkControl::flushDns()
{
    // Refused at once while another owned DNS command runs, as the real one.
    if (dnsCommandRunning) {
        // Logged directly instead of through record(), so a refused flush ignores any scripted
        // answer and spends no delay.
        recorded.append(Call { "flushDns", {} });
        return false;
    }
    const bool flushed = recordBool("flushDns", {});
    return flushed;
}

void RecordingNetworkControl::resetIpStack()
{
    record("resetIpStack", {}, QVariant());
}

bool RecordingNetworkControl::createTun(const QString &interfaceName, const QString &addressWithPrefix)
{
    const bool created = recordBool("createTun", { interfaceName, addressWithPrefix });
    return created;
}

bool RecordingNetworkControl::deleteTun(const QString &interfaceName)
{
    return recordBool("deleteTun", { interfaceName });
}

bool RecordingNetworkControl::startRoutingIpv6()
{
    // This name and StopRoutingIpv6 start with a capital, unlike the methods; setAnswer and
    // calls() must use the same spelling.
    const bool lifted = recordBool("StartRoutingIpv6", {});
    if (lifted)
        ipv6Blocked = false;
    return lifted;
}

bool RecordingNetworkControl::stopRoutingIpv6()
{
    const bool blocked = recordBool("StopRoutingIpv6", {});
    if (blocked)
        ipv6Blocked = true;
    return blocked;
}

bool RecordingNetworkControl::updateResolvers(const QString &interfaceName, const QList<QHostAddress> &resolvers)
{
    const QVariantList texts = addressTexts(resolvers);
    const bool updated = recordBool("updateResolvers", { interfaceName, texts });
    if (updated) {
        QStringList servers;
        for (const QVariant &text : texts)
            servers.append(text.toString());
        // Replaces the interface's previous list, and an empty list is still kept as an entry.
        // restoreResolvers drops the entries of all interfaces at once.
        changedResolvers.insert(interfaceName, servers);
    }
    return updated;
}

bool RecordingNetworkControl::restoreResolvers()
{
    const bool restored = recordBool("restoreResolvers", {});
    if (restored)
        changedResolvers.clear();
    return restored;
}

// Leaves the ledger unchanged; only the call is logged.
bool RecordingNetworkControl::initKillSwitch()
{
    const bool done = recordBool("initKillSwitch", {});
    return done;
}

bool RecordingNetworkControl::disableKillSwitch()
{
    const bool done = recordBool("disableKillSwitch", {});
    if (done) {
        // Disabling does not clear held. After enableKillSwitch the state therefore goes from
        // enabled to blockAll, and reaches off only through releaseKillSwitch with strict false.
        killSwitch = held || strict ? QStringLiteral("blockAll") : QStringLiteral("off");
        peerTrafficEnabled = false;
        // Allowed ranges are dropped only when traffic stays blocked; when the switch goes to off
        // they remain in the ledger.
        if (held || strict)
            allowedRanges.clear();
    }
    return done;
}

bool RecordingNetworkControl::releaseKillSwitch()
{
    const bool done = recordBool("releaseKillSwitch", {});
    if (done) {
        held = false;
        // With held just cleared, strict alone decides whether traffic stays blocked. The allowed
        // ranges are not touched.
        killSwitch = strict ? QStringLiteral("blockAll") : QStringLiteral("off");
        peerTrafficEnabled = false;
    }
    return done;
}

bool RecordingNetworkControl::disableAllTraffic()
{
    const bool done = recordBool("disableAllTraffic", {});
    if (done) {
        killSwitch = QStringLiteral("blockAll");
        // Blocking everything voids earlier exceptions, while held and peerTrafficEnabled keep
        // their values.
        allowedRanges.clear();
    }
    return done;
}

bool RecordingNetworkControl::refreshKillSwitch(bool strict)
{
    const bool done = recordBool("refreshKillSwitch", { strict });
    if (done) {
        // The parameter hides the member, hence the explicit this.
        this->strict = strict;
        // Turning strict on overrides even an enabled switch with blockAll. Turning it off while
        // held changes nothing, so the state stays blockAll until another call changes it.
        if (strict)
            killSwitch = QStringLiteral("blockAll");
        else if (!held)
            killSwitch = QStringLiteral("off");
    }
    return done;
}

bool RecordingNetworkControl::addKillSwitchAllowedRange(const QStringList &ranges)
{
    const bool done = recordBool("addKillSwitchAllowedRange", { ranges });
    if (done) {
        for (const QString &range : ranges) {
            // Keeps first-added order without repeats: adding b and c to a and b gives a, b, c.
            // resetKillSwitchAllowedRange instead takes the new list as it is.
            if (!allowedRanges.contains(range))
                allowedRanges.append(range);
        }
    }
    return done;
}

bool RecordingNetworkControl::resetKillSwitchAllowedRange(const QStringList &ranges)
{
    const bool done = recordBool("resetKillSwitchAllowedRange", { ranges });
    if (done)
        allowedRanges = ranges;
    return done;
}

bool RecordingNetworkControl::enableKillSwitch(const QJsonObject &config, int vpnAdapterIndex)
{
    const bool done = recordBool("enableKillSwitch", { config, vpnAdapterIndex });
    if (done) {
        killSwitch = QStringLiteral("enabled");
        // From here isKillSwitchHeld() is true until releaseKillSwitch succeeds.
        held = true;
    }
    return done;
}

// The scripted answer stands for the firewall's per-peer filters; past them
// the tunnel daemon's per-peer hooks run, as the kill switch calls them.
bool RecordingNetworkControl::enablePeerTraffic(const QJsonObject &config)
{
    const std::optional<PeerTrafficRequest> request = PeerTrafficRequest::read(config);
    // A config that cannot be read counts as not wanting the kill switch.
    const bool wantsKillSwitch = request && request->wantsKillSwitch;
    // The recorded call comes first in the condition, so it is logged and delayed in each case. A
    // scripted false makes the operation fail only if the request wants the kill switch; otherwise
    // the result is true regardless.
    const bool filtersSet = recordBool("enablePeerTraffic", { config }) || !wantsKillSwitch;
    if (filtersSet) {
        peerTrafficEnabled = true;
        // Can set held but not clear it, so a later peer without the kill switch does not release
        // it.
        held = held || wantsKillSwitch;
        // Runs only with hooks registered and a readable request. Activation is prepared with the
        // uplink adapter before the split tunnel is applied with the tunnel adapter.
        if (PeerTrafficHooks *hooks = PeerTrafficHooks::registered(); hooks && request) {
            const InterfaceConfig peer = request->interfaceConfig();
            hooks->prepareActivation(peer, request->uplinkAdapterIndex);
            hooks->applySplitTunnel(peer, request->tunnelAdapterIndex);
        }
    }
    return filtersSet;
}

void RecordingNetworkControl::startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address)
{
    record("startNetworkCheck", { serverIpv4Gateway, deviceIpv4Address }, QVariant());
    // Set whatever the script answers, since the result is ignored, but only after any scripted
    // delay has passed.
    networkCheckRunning = true;
}

void RecordingNetworkControl::stopNetworkCheck()
{
    record("stopNetworkCheck", {}, QVariant());
    networkCheckRunning = false;
}

} // namespace corvel
