#pragma once

#include <functional>

#include "service/processes/ownedadapterinterfaces.h"
#include "service/processes/ownedadapterownerkey.h"

namespace corvel {

enum class Ipv4PriorityStatus { Applied = 0, SafelyNotApplied = 1, Uncertain = 2 };

QString ipv4PriorityStatusText(Ipv4PriorityStatus status);

// Gives the owned adapter's IPv4 interface the manual metric 1 so the tunnel
// is preferred, and keeps the setting it had before, to put back when a
// removal fails. One owner at a time; the first setting seen for an owner is
// the one kept. Only a confirmed removal or the adapter's disappearance lets
// go of it.
class Ipv4MetricPin
{
public:
    // Asks the tool afresh who owns the adapter.
    using OwnerQuery = std::function<OwnedAdapterOwnerKey()>;

    Ipv4MetricPin(OwnerQuery queryOwner, OwnedAdapterInterfaces &interfaces);

    Ipv4PriorityStatus applyPriority(const OwnedAdapterOwnerKey &owner);
    // True when nothing is left to undo.
    bool restoreSaved();
    void drop();

    bool held() const { return m_held; }
    const OwnedAdapterOwnerKey &owner() const { return m_owner; }
    const OwnedAdapterInterface &saved() const { return m_saved; }

private:
    bool stillOwnedBy(const OwnedAdapterOwnerKey &owner, bool mustBeReady) const;
    // Takes the pin for this owner unless another holds it and its adapter
    // is still there.
    bool takeFor(const OwnedAdapterOwnerKey &owner, const OwnedAdapterInterface &snapshot);
    Ipv4PriorityStatus undoAfterUnconfirmedSet(const OwnedAdapterOwnerKey &owner);

    OwnerQuery m_queryOwner;
    OwnedAdapterInterfaces &m_interfaces;
    bool m_held = false;
    OwnedAdapterOwnerKey m_owner;
    OwnedAdapterInterface m_saved;
};

} // namespace corvel
