#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include "platform/faults/result.h"

namespace corvel {

// Where the machine's programs take their resolvers from. The service makes
// a tunnel link's resolvers the ones for every name while the tunnel is up
// and gives the machine's own back afterwards.
class MachineResolvers
{
public:
    virtual ~MachineResolvers() = default;

    // The servers answer every name while the link is up; else the call that
    // failed and its errno, or the resolver's own words.
    virtual platform::Status apply(quint32 linkIndex, const QList<QHostAddress> &servers) = 0;
    // The link's servers go and the machine's own come back.
    virtual platform::Status revert(quint32 linkIndex) = 0;
    // Whether a cache was flushed: false when the machine keeps none to flush.
    virtual platform::Result<bool> flush() = 0;
    // At the service's start: what a run that died left behind goes back.
    virtual void recoverLeftovers() {}
    // For the log: what this is.
    virtual QString name() const = 0;

    // The machine's: systemd-resolved over D-Bus while it runs, otherwise
    // /etc/resolv.conf, with the user's file kept aside in the service's
    // state folder. Null where neither may be touched (a test build outside
    // a mount namespace of a test's own).
    static MachineResolvers *system();
};

} // namespace corvel
