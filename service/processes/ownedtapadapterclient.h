#pragma once

#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include "service/base/ownedtapadaptercontrol.h"
#include "service/processes/ipv4metricpin.h"
#include "service/processes/ownedadapterinterfaces.h"
#include "service/processes/ownedtaptoolrunner.h"

namespace corvel {

// Keeps ensure and prepare exclusive and releases from overlapping them, for
// the whole service process: a change asked for while another runs is
// refused at once, so no caller waits for another's.
QMutex &ownedTapMutex();

// The service's side of the owned adapter: every question goes to the tool,
// every answer is validated before anything is done with it, and the
// adapter's raised IPv4 priority is given back when a removal fails.
class OwnedTapAdapterClient : public OwnedTapAdapterControl
{
public:
    OwnedTapAdapterClient(const OwnedTapToolRunner &runner, RouteTable &table);

    bool ensureOwnedTapAdapter() override;
    QStringList ownedTapAdapterList() override;
    QString readyOwnedTapAdapterLink() override;
    // The tool's "query" answer, not validated; empty on failure.
    QVariantMap queryOwnedTapAdapter() override;
    // The "ensure" answer with "ipv4PriorityStatus" and "prepareSucceeded";
    // unless it succeeded, a fresh "query" answer in its place.
    QVariantMap prepareOwnedTapAdapter() override;
    bool releaseOwnedTapAdapterByGuid(const QString &expectedGuid) override;
    bool releaseOwnedTapAdapterByLease(const QString &leaseId) override;
    bool releaseHeldOwnedTapAdapter(int withinMs) override;

    const Ipv4MetricPin &pin() const { return m_pin; }

private:
    // Whether the pinned owner is the one a release names.
    using NamesPinnedOwner = std::function<bool(const OwnedAdapterOwnerKey &pinned)>;

    bool releaseUnlessBusy(const std::function<bool()> &release);
    bool releaseOwnedTapAdapter(const QString &command, const QString &argument, const NamesPinnedOwner &namesPinned,
                                QDeadlineTimer limit = QDeadlineTimer(QDeadlineTimer::Forever));
    bool pinMatches(const NamesPinnedOwner &namesPinned) const;
    static NamesPinnedOwner byLease(const QString &leaseId);
    OwnedAdapterOwnerKey queryOwnedAdapterOwner() const;

    OwnedTapToolRunner m_runner;
    OwnedAdapterInterfaces m_interfaces;
    Ipv4MetricPin m_pin;
};

} // namespace corvel
