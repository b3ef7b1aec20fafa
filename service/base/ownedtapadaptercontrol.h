#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvel {

// The owned TAP adapter as the dispatcher reaches it: each call runs the
// owned-TAP tool and gives its answer unchanged.
class OwnedTapAdapterControl
{
public:
    virtual ~OwnedTapAdapterControl() = default;

    virtual bool ensureOwnedTapAdapter() = 0;
    // The GUID of the ready owned adapter as the tool's answer names it, or
    // an empty list: the backend's form.
    virtual QStringList ownedTapAdapterList() = 0;
    // The link of the ready owned adapter, empty when none is ready: how the
    // service itself knows the adapter.
    virtual QString readyOwnedTapAdapterLink() = 0;
    virtual bool releaseOwnedTapAdapterByGuid(const QString &expectedGuid) = 0;
    virtual QVariantMap queryOwnedTapAdapter() = 0;
    virtual QVariantMap prepareOwnedTapAdapter() = 0;
    virtual bool releaseOwnedTapAdapterByLease(const QString &leaseId) = 0;
    // The adapter given back by the lease its owner holds, whoever that is,
    // within that many milliseconds in all: the service's stop, once no
    // client can use it any more. True when no owner is left.
    virtual bool releaseHeldOwnedTapAdapter(int withinMs) = 0;
};

} // namespace corvel
