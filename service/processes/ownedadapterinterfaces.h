#pragma once

#include <QString>

#include "platform/network/routetable.h"

namespace corvel {

// The owned adapter's IPv4 interface at one moment.
struct OwnedAdapterInterface
{
    QString link; // the name it was looked up by
    quint32 index = 0;
    bool automaticMetric = false;
    quint32 metric = 0;

    bool sameInterfaceAs(const OwnedAdapterInterface &other) const;
};

// Exactly one of the two: the system's choice, or a manual metric.
struct Ipv4MetricSetting
{
    bool automatic = true;
    quint32 metric = 0;

    static Ipv4MetricSetting of(const OwnedAdapterInterface &snapshot) { return { snapshot.automaticMetric, snapshot.metric }; }
    bool matches(const OwnedAdapterInterface &snapshot) const;
};

struct OwnedAdapterLookup
{
    enum class Failure { None, Transient, Mismatch };

    Failure failure = Failure::None;
    OwnedAdapterInterface snapshot;

    bool succeeded() const { return failure == Failure::None; }
};

// Looks the owned adapter's link up by its name and writes its IPv4 metric,
// making sure each time that it is still the same software link.
class OwnedAdapterInterfaces
{
public:
    explicit OwnedAdapterInterfaces(RouteTable &table) : m_table(table) {}

    OwnedAdapterLookup lookup(const QString &link) const;
    bool setIpv4Metric(const OwnedAdapterInterface &expected, const Ipv4MetricSetting &setting);
    // True only when the interface table could be read and holds no link of
    // this name; any doubt answers present.
    bool absent(const QString &link) const;

private:
    RouteTable &m_table;
};

} // namespace corvel
