/*
 * Sorts filters into the order they are evaluated by giving each a tuple that compares smallest
 * for the filter asked first. askedBefore compares two such keys directly, while inEvaluationOrder
 * puts the sublayer's weight and key in front and sorts the whole list.
 */
#include "platform/firewall/filterorder.h"

#include <algorithm>
#include <bit>
#include <tuple>
#include <utility>
#include <vector>

namespace corvel {

namespace {

quint32 fieldBit(ConditionField field)
{
    return 1u << quint32(field);
}

auto orderKey(const InstalledFilter &installed)
{
    const Filter &filter = installed.filter;
    // A bit mask counts distinct fields, so two conditions on RemotePort count as one field. A
    // block of weight 8 on IpProtocol and a RemotePort range gets (-8, -2, 1, 0, id).
    quint32 fields = 0;
    int ranges = 0;
    for (const FilterCondition &condition : filter.conditions) {
        fields |= fieldBit(condition.field);
        ranges += condition.isRange() ? 1 : 0;
    }
    // Ascending order of this tuple is the order of evaluation.
    return std::make_tuple(-int(filter.weight), -std::popcount(fields), ranges,
                           filter.action == FilterAction::Block ? 0 : 1, installed.id);
}

} // namespace

bool askedBefore(const InstalledFilter &a, const InstalledFilter &b)
{
    return orderKey(a) < orderKey(b);
}

QList<InstalledFilter> inEvaluationOrder(const QList<InstalledFilter> &filters,
                                         const QHash<QUuid, quint16> &sublayerWeights)
{
    // Each key once: a sort asks for it many times.
    using Key = std::tuple<int, QUuid, decltype(orderKey(std::declval<const InstalledFilter &>()))>;
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(size_t(filters.size()));
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const InstalledFilter &installed = filters.at(i);
        // A sublayer missing from the hash counts as weight 0. The sublayer key comes second so
        // that sublayers of equal weight do not interleave.
        keyed.push_back({ Key { -int(sublayerWeights.value(installed.filter.sublayer)), installed.filter.sublayer,
                                orderKey(installed) },
                          i });
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<InstalledFilter> ordered;
    ordered.reserve(filters.size());
    for (const auto &[key, index] : keyed)
        ordered.append(filters.at(index));
    return ordered;
}

} // namespace corvel
