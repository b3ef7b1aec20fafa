#include "service/processes/ownedadapterinterfaces.h"

#include <QUuid>

#include <algorithm>

namespace corvel {

bool OwnedAdapterInterface::sameInterfaceAs(const OwnedAdapterInterface &other) const
{
    return index != 0 && guid.compare(other.guid, Qt::CaseInsensitive) == 0 && index == other.index;
}

bool Ipv4MetricSetting::matches(const OwnedAdapterInterface &snapshot) const
{
    return snapshot.automaticMetric == automatic && (automatic || snapshot.metric == metric);
}

OwnedAdapterLookup OwnedAdapterInterfaces::lookup(const QString &guidText) const
{
    using Failure = OwnedAdapterLookup::Failure;
    const QUuid guid = QUuid::fromString(guidText);
    if (guid.isNull())
        return { Failure::Mismatch, {} };

    const std::optional<QList<NetworkInterfaceRow>> links = m_table.interfaceTable();
    if (!links)
        return { Failure::Transient, {} };
    const auto listed = std::find_if(links->cbegin(), links->cend(),
                                     [&guid](const NetworkInterfaceRow &link) { return link.guid == guid; });
    // Read again by index: the link must still be the one the list named.
    const std::optional<NetworkInterfaceRow> row =
            listed == links->cend() ? std::nullopt : m_table.interfaceRow(listed->index);
    if (!row)
        return { Failure::Transient, {} };
    if (row->guid != guid || row->name != listed->name || row->hardware)
        return { Failure::Mismatch, {} };

    const std::optional<Ipv4InterfaceRow> ipv4 = m_table.ipv4InterfaceRow(row->index);
    if (!ipv4)
        return { Failure::Transient, {} };
    if (ipv4->index != row->index)
        return { Failure::Mismatch, {} };

    return { Failure::None, OwnedAdapterInterface { guidText, row->index, ipv4->automaticMetric, ipv4->metric } };
}

bool OwnedAdapterInterfaces::setIpv4Metric(const OwnedAdapterInterface &expected, const Ipv4MetricSetting &setting)
{
    const OwnedAdapterLookup current = lookup(expected.guid);
    if (!current.succeeded() || !expected.sameInterfaceAs(current.snapshot))
        return false;
    const std::optional<Ipv4InterfaceRow> ipv4 = m_table.ipv4InterfaceRow(expected.index);
    if (!ipv4 || ipv4->index != expected.index)
        return false;
    return m_table.setIpv4InterfaceMetric(expected.index, setting.automatic, setting.metric).ok();
}

bool OwnedAdapterInterfaces::absent(const QString &guidText) const
{
    const QUuid guid = QUuid::fromString(guidText);
    if (guid.isNull())
        return false;
    const std::optional<QList<NetworkInterfaceRow>> rows = m_table.interfaceTable();
    if (!rows)
        return false;
    return std::none_of(rows->cbegin(), rows->cend(), [&guid](const NetworkInterfaceRow &row) { return row.guid == guid; });
}

} // namespace corvel
