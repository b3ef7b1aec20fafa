#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include "platform/faults/result.h"

#include <memory>

class QSocketNotifier;

namespace corvel::platform {

class NetlinkListener;

// The kernel's reports of the machine's network, read from a netlink
// listener of its link, address and route groups: a link that comes up or goes down, an address that comes or goes
// and a default route that changes. The service's own tunnels (TUN and TAP
// links) are not the machine's network and are passed over. A burst of
// reports (a link that comes back brings its addresses and routes) is one
// change.
class NetlinkChanges : public QObject
{
    Q_OBJECT

public:
    explicit NetlinkChanges(QObject *parent = nullptr);
    ~NetlinkChanges() override;

    // Done once the socket listens.
    Status start();
    // How long a burst may last; 0 for every report on its own.
    void setBurstMs(int ms) { m_burst.setInterval(ms); }

    // Whether one rtnetlink message is a change of the machine's network.
    // linkIsTunnel answers for a link index; known holds the up-and-running
    // state of each link reported before, which a link message updates.
    static bool isChange(const QByteArray &message, const std::function<bool(int)> &linkIsTunnel,
                         QHash<int, bool> &known);

signals:
    void changed();

private:
    void readMessages();
    void seedLinks();

    std::unique_ptr<NetlinkListener> m_listener;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_burst;
    QHash<int, bool> m_links;
};

} // namespace corvel::platform
