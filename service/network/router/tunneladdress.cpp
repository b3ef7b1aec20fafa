/*
 * Puts an IPv4 address on the tunnel interface and adds the rule that routes traffic from that
 * address into the tunnel. Creation checks the text, finds the link, subscribes to address
 * changes, adds the address, waits until it is usable and sets the rule last. The change callback
 * and the waiting call meet in a small event object that both own. A flag records that a rule may
 * exist, so that removal does nothing when none was attempted.
 */
#include "service/network/router/tunneladdress.h"

#include <QHostAddress>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/logging/classloggers.h"
#include "common/utils/networkutilities.h"
#include "platform/network/routetable.h"

namespace corvel {

namespace {

// Set once by the notification thread; read by the waiting one.
class AssignmentEvent
{
public:
    // The flag changes under the lock, so a waiter cannot miss it between its check and its sleep.
    // The lock is released before the notification, so the woken thread need not wait for it.
    void set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_signal.notify_all();
    }
    // Returns true at once if the event was set before the wait began, and false when the time
    // runs out. The predicate also absorbs spurious wake-ups.
    bool wait(int milliseconds)
    {
        std::unique_lock lock(m_mutex);
        return m_signal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_set = false;
};

Logger &tunnelLog()
{
    return class_loggers::linuxRouter;
}

} // namespace

bool TunnelAddress::isTunnelHostAddress(const QString &text)
{
    // Printed back the same: no leading zeros, no short forms, nothing around it.
    if (!NetworkUtilities::isIpv4AddressText(text))
        return false;
    const QHostAddress address(text);
    const quint32 firstOctet = address.toIPv4Address() >> 24;
    // Not "this network", loopback, multicast, reserved or broadcast.
    return firstOctet != 0 && firstOctet != 127 && firstOctet < 224;
}

TunnelAddress::TunnelAddress(RouteTable &routes, int waitMs) : m_routes(routes), m_waitMs(waitMs)
{
}

// An address is ready once the system reports it as preferred and its valid lifetime is not 0; an
// address that is not found counts as not ready.
bool TunnelAddress::usable(quint32 interfaceIndex, const QHostAddress &address) const
{
    const std::optional<UnicastAddressState> state = m_routes.unicastAddress(interfaceIndex, address);
    return state && state->preferred && state->validLifetime != 0;
}

bool TunnelAddress::create(const QString &interfaceAlias, const QString &address)
{
    const QString addressText = address.section(QLatin1Char('/'), 0, 0);
    if (!isTunnelHostAddress(addressText)) {
        tunnelLog().error() << "createTun: invalid address" << addressText.left(64);
        return false;
    }
    const QHostAddress wanted(addressText);
    const platform::Result<NetworkInterfaceRow> row = m_routes.interfaceRowByName(interfaceAlias);
    if (!row) {
        tunnelLog().error() << "createTun: no link" << interfaceAlias.left(64) << row.failure();
        return false;
    }

    // Shared with the notification thread, which may outlive nothing of
    // this call: the subscription ends before the call returns.
    auto event = std::make_shared<AssignmentEvent>();
    const quint32 index = row->index;
    // Subscribed before the address is created: a change reported between creation and the wait
    // would otherwise be lost and cost the full timeout. The callback holds copies of what it
    // compares, and other interfaces or addresses do not set the event.
    const platform::Result<std::unique_ptr<AddressChangeSubscription>> subscription =
            m_routes.subscribeIpv4AddressChanges([event, index, addressText](const UnicastAddressChange &change) {
                if (change.interfaceIndex == index && change.address.protocol() == QAbstractSocket::IPv4Protocol
                    && change.address.toString() == addressText)
                    event->set();
            });
    if (!subscription) {
        tunnelLog().error() << "Failed to subscribe to interface change:" << subscription.failure();
        return false;
    }

    const platform::Status created = m_routes.createUnicastAddress(index, wanted);
    // An address left from an earlier call is accepted and goes through the same readiness check
    // as a new one.
    if (!created && !wasThereAlready(created)) {
        tunnelLog().debug() << "Failed to create IP address:" << created.failure();
        return false;
    }
    // The first check covers an address that is ready already and may bring no further change
    // report. If the wait runs out, the last check catches one that became ready without the event
    // being set.
    if (!usable(index, wanted) && !event->wait(m_waitMs) && !usable(index, wanted)) {
        tunnelLog().error() << QStringLiteral("Timeout of waiting for IP assignment for ") + interfaceAlias + QStringLiteral(" device");
        return false;
    }
    // Set before the call: a half-made rule is taken back by the next remove.
    m_sourceRouted = true;
    if (const platform::Status routed = m_routes.routeTunnelSource(wanted, index); !routed) {
        tunnelLog().error() << "createTun: the tunnel address's own route failed:" << routed.failure();
        return false;
    }
    return true;
}

// Succeeds without touching the system when no rule was attempted since the last successful
// removal.
bool TunnelAddress::remove()
{
    return !m_sourceRouted || removeLeftovers();
}

// Does not consult the flag, so it also works in a fresh process where the flag is still false. On
// failure the flag keeps its value, and after an attempted create the next remove therefore tries
// again.
bool TunnelAddress::removeLeftovers()
{
    if (const platform::Status unrouted = m_routes.unrouteTunnelSource(); !unrouted) {
        tunnelLog().error() << "The tunnel address's own route stays:" << unrouted.failure();
        return false;
    }
    m_sourceRouted = false;
    return true;
}

} // namespace corvel
