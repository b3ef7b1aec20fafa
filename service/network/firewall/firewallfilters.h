#pragma once

#include <QList>
#include <QString>

#include "platform/firewall/filterengine.h"
#include "service/tunnelconfig/cidraddress.h"

namespace corvel::firewall_filters {

// The sublayer that holds every filter of the firewall, and a second one
// that it registers for DNS filters and leaves empty.
Sublayer baselineSublayer();
Sublayer dnsSublayer();

// One filter to add, with the description it is added under; the display
// name is the caller's title.
struct FilterDraft
{
    Filter filter;
    QString description;
};

// The filters of each kind, in the order they are added.
QList<FilterDraft> dhcpPermits(quint8 weight);
QList<FilterDraft> adapterPermits(quint32 interfaceIndex, quint8 weight);
QList<FilterDraft> rangePermits(const CidrAddress &range, quint8 weight);
QList<FilterDraft> hostPortPermits(const QHostAddress &address, quint16 port, quint8 weight);
QList<FilterDraft> portBlocks(quint16 port, quint8 weight);
QList<FilterDraft> rangeBlocks(const CidrAddress &range, quint8 weight);

} // namespace corvel::firewall_filters
