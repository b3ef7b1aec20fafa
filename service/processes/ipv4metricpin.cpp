/*
 * Switches one owned adapter to the preferred metric and can put back the setting it had.
 * applyPriority() confirms the owner, looks the interface up, saves that snapshot, writes the
 * metric and reads it back; when the result can't be confirmed, it goes through restoreSaved().
 * The held flag, the owner and the saved snapshot are set together in takeFor() and cleared
 * together in drop().
 */
#include "service/processes/ipv4metricpin.h"

namespace corvel {

namespace {

constexpr quint32 kPreferredMetric = 1;
const Ipv4MetricSetting kPreferred { false, kPreferredMetric };

} // namespace

QString ipv4PriorityStatusText(Ipv4PriorityStatus status)
{
    switch (status) {
    case Ipv4PriorityStatus::Applied: return QStringLiteral("applied");
    case Ipv4PriorityStatus::SafelyNotApplied: return QStringLiteral("safely-not-applied");
    // Leaves the switch, so a value outside the enum also reads as "uncertain".
    case Ipv4PriorityStatus::Uncertain: break;
    }
    return QStringLiteral("uncertain");
}

Ipv4MetricPin::Ipv4MetricPin(OwnerQuery queryOwner, OwnedAdapterInterfaces &interfaces)
    : m_queryOwner(std::move(queryOwner)), m_interfaces(interfaces)
{
}

bool Ipv4MetricPin::stillOwnedBy(const OwnedAdapterOwnerKey &owner, bool mustBeReady) const
{
    const OwnedAdapterOwnerKey fresh = m_queryOwner();
    return owner.sameOwnerAs(fresh) && (!mustBeReady || fresh.ready);
}

void Ipv4MetricPin::drop()
{
    m_held = false;
    m_owner = {};
    m_saved = {};
}

bool Ipv4MetricPin::takeFor(const OwnedAdapterOwnerKey &owner, const OwnedAdapterInterface &snapshot)
{
    // While lease A holds the pin, lease B is refused as long as A's link is still listed. Once
    // that link is gone there is nothing to restore for A, and B can take over.
    if (m_held && !m_owner.sameOwnerAs(owner)) {
        if (!m_interfaces.absent(QString::fromUtf8(m_owner.link)))
            return false;
        drop();
    }
    // A repeated call for the same owner must not save again: the second snapshot would already
    // show manual metric 1, and the earlier setting would be lost.
    if (!m_held) {
        m_held = true;
        m_owner = owner;
        m_saved = snapshot;
    }
    return true;
}

Ipv4PriorityStatus Ipv4MetricPin::applyPriority(const OwnedAdapterOwnerKey &owner)
{
    if (!owner.ready || !stillOwnedBy(owner, false))
        return Ipv4PriorityStatus::Uncertain;

    const QString link = QString::fromUtf8(owner.link);
    const OwnedAdapterLookup found = m_interfaces.lookup(link);
    if (found.failure == OwnedAdapterLookup::Failure::Mismatch)
        return Ipv4PriorityStatus::Uncertain;
    // This call has written nothing yet, so the outcome is known as long as the same owner still
    // answers as ready.
    if (found.failure == OwnedAdapterLookup::Failure::Transient)
        return stillOwnedBy(owner, true) ? Ipv4PriorityStatus::SafelyNotApplied : Ipv4PriorityStatus::Uncertain;

    const OwnedAdapterInterface &snapshot = found.snapshot;
    if (snapshot.index == 0 || snapshot.link != link)
        return Ipv4PriorityStatus::Uncertain;
    // The pin may date from an earlier call; if the link has since come back under another index,
    // the saved setting doesn't belong to it.
    if (!takeFor(owner, snapshot) || !m_saved.sameInterfaceAs(snapshot))
        return Ipv4PriorityStatus::Uncertain;
    if (kPreferred.matches(snapshot))
        return Ipv4PriorityStatus::Applied;
    // Ownership is asked again right before the write, because it may have changed during the
    // lookups.
    if (!stillOwnedBy(owner, false))
        return Ipv4PriorityStatus::Uncertain;

    const bool set = m_interfaces.setIpv4Metric(snapshot, kPreferred);
    const OwnedAdapterLookup after = m_interfaces.lookup(link);
    // The setter's success alone isn't enough: a new lookup must show the same interface with the
    // manual metric.
    if (set && after.succeeded() && snapshot.sameInterfaceAs(after.snapshot) && kPreferred.matches(after.snapshot))
        return Ipv4PriorityStatus::Applied;
    return undoAfterUnconfirmedSet(owner);
}

Ipv4PriorityStatus Ipv4MetricPin::undoAfterUnconfirmedSet(const OwnedAdapterOwnerKey &owner)
{
    const bool restored = restoreSaved();
    return restored && stillOwnedBy(owner, true) ? Ipv4PriorityStatus::SafelyNotApplied : Ipv4PriorityStatus::Uncertain;
}

bool Ipv4MetricPin::restoreSaved()
{
    if (!m_held)
        return true;
    if (m_interfaces.absent(QString::fromUtf8(m_owner.link))) {
        // With the link gone there is no setting left to put back, so the pin is released and this
        // counts as restored.
        drop();
        return true;
    }
    // Someone else owns the adapter now: nothing of it is ours to touch.
    if (!stillOwnedBy(m_owner, false))
        return false;
    const OwnedAdapterLookup current = m_interfaces.lookup(m_saved.link);
    if (!current.succeeded() || !m_saved.sameInterfaceAs(current.snapshot))
        return false;
    const Ipv4MetricSetting savedSetting = Ipv4MetricSetting::of(m_saved);
    // Already back at the saved setting, for example when the failed write changed nothing. The
    // pin stays held.
    if (savedSetting.matches(current.snapshot))
        return true;
    const bool set = m_interfaces.setIpv4Metric(m_saved, savedSetting);
    const OwnedAdapterLookup after = m_interfaces.lookup(m_saved.link);
    return set && after.succeeded() && m_saved.sameInterfaceAs(after.snapshot) && savedSetting.matches(after.snapshot);
}

} // namespace corvel
