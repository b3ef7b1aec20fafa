/*
 * Finds a link by name in the route table, checks that it is one software interface and reports
 * its index and IPv4 metric. lookup() does the checking, and setIpv4Metric() repeats it before
 * writing, so a snapshot taken earlier is never enough to change an interface. Failed reads and
 * contradicting answers are kept apart, because callers treat them differently.
 */
#include "service/processes/ownedadapterinterfaces.h"

#include "common/ownedadapter/ownedadapterstate.h"

#include <algorithm>

namespace corvel {

bool OwnedAdapterInterface::sameInterfaceAs(const OwnedAdapterInterface &other) const
{
    // Index 0 and an empty link mean no interface was found, so two default snapshots are not the
    // same interface.
    return index != 0 && !link.isEmpty() && link == other.link && index == other.index;
}

bool Ipv4MetricSetting::matches(const OwnedAdapterInterface &snapshot) const
{
    // The metric counts only when it is manual: { false, 1 } matches a manual metric of 1, but not
    // an automatic one that happens to be 1. Two automatic settings match whatever their metrics.
    return snapshot.automaticMetric == automatic && (automatic || snapshot.metric == metric);
}

OwnedAdapterLookup OwnedAdapterInterfaces::lookup(const QString &link) const
{
    using Failure = OwnedAdapterLookup::Failure;
    if (!isOwnedAdapterLinkName(link))
        return { Failure::Mismatch, {} };

    const std::optional<QList<NetworkInterfaceRow>> links = m_table.interfaceTable();
    if (!links)
        return { Failure::Transient, {} };
    const auto listed = std::find_if(links->cbegin(), links->cend(),
                                     [&link](const NetworkInterfaceRow &row) { return row.name == link; });
    // Read again by index: the link must still be the one the list named.
    const std::optional<NetworkInterfaceRow> row =
            listed == links->cend() ? std::nullopt : m_table.interfaceRow(listed->index);
    // Covers both a name missing from the list and a row that could not be read; either may be
    // different on the next try.
    if (!row)
        return { Failure::Transient, {} };
    // The index may have passed to another link between the two reads, and a hardware interface is
    // refused even under the right name.
    if (row->name != link || row->hardware)
        return { Failure::Mismatch, {} };

    const std::optional<Ipv4InterfaceRow> ipv4 = m_table.ipv4InterfaceRow(row->index);
    if (!ipv4)
        return { Failure::Transient, {} };
    if (ipv4->index != row->index)
        return { Failure::Mismatch, {} };

    return { Failure::None, OwnedAdapterInterface { link, row->index, ipv4->automaticMetric, ipv4->metric } };
}

bool OwnedAdapterInterfaces::setIpv4Metric(const OwnedAdapterInterface &expected, const Ipv4MetricSetting &setting)
{
    const OwnedAdapterLookup current = lookup(expected.link);
    if (!current.succeeded() || !expected.sameInterfaceAs(current.snapshot))
        return false;
    // The IPv4 row is read once more just before the write, and its index must still be the
    // expected one.
    const std::optional<Ipv4InterfaceRow> ipv4 = m_table.ipv4InterfaceRow(expected.index);
    if (!ipv4 || ipv4->index != expected.index)
        return false;
    return m_table.setIpv4InterfaceMetric(expected.index, setting.automatic, setting.metric).ok();
}

bool OwnedAdapterInterfaces::absent(const QString &link) const
{
    // A name that can't be an owned adapter's proves nothing about one, so it does not count as
    // absent.
    if (!isOwnedAdapterLinkName(link))
        return false;
    const std::optional<QList<NetworkInterfaceRow>> rows = m_table.interfaceTable();
    if (!rows)
        return false;
    return std::none_of(rows->cbegin(), rows->cend(), [&link](const NetworkInterfaceRow &row) { return row.name == link; });
}

} // namespace corvel
