#include "service/processes/ownedadapterinterfaces.h"

#include <QUuid>

namespace corvel {

bool OwnedAdapterInterface::sameInterfaceAs(const OwnedAdapterInterface &other) const
{
    return luid != 0 && index != 0 && guid.compare(other.guid, Qt::CaseInsensitive) == 0 && luid == other.luid
            && index == other.index;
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

    const std::optional<InterfaceLuid> luid = m_table.luidFromGuid(guid);
    const std::optional<NetworkInterfaceRow> row = luid ? m_table.interfaceRowByLuid(*luid) : std::nullopt;
    if (!row)
        return { Failure::Transient, {} };
    if (row->guid != guid || row->luid != *luid || row->hardware)
        return { Failure::Mismatch, {} };

    const std::optional<Ipv4InterfaceRow> ipv4 = m_table.ipv4InterfaceRowByLuid(*luid);
    if (!ipv4)
        return { Failure::Transient, {} };
    if (ipv4->index != row->index || ipv4->luid != *luid)
        return { Failure::Mismatch, {} };

    return { Failure::None, OwnedAdapterInterface { guidText, *luid, row->index, ipv4->automaticMetric, ipv4->metric } };
}

bool OwnedAdapterInterfaces::setIpv4Metric(const OwnedAdapterInterface &expected, const Ipv4MetricSetting &setting)
{
    const OwnedAdapterLookup current = lookup(expected.guid);
    if (!current.succeeded() || !expected.sameInterfaceAs(current.snapshot))
        return false;
    const std::optional<Ipv4InterfaceRow> ipv4 = m_table.ipv4InterfaceRowByLuid(expected.luid);
    if (!ipv4 || ipv4->index != expected.index)
        return false;
    return m_table.setIpv4InterfaceMetric(expected.luid, setting.automatic, setting.metric);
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
