/*
 * Compares two source rows for the proxy's sort. compareRows() gets the ascending answer from the
 * virtual compareAscending() and flips its sign for descending order; it does not look at the
 * enabled switch, which the proxy checks before it asks. A setter that changes something emits
 * invalidated() last, and the proxy then sorts again.
 */
#include "client/ui/sortfilter/proxysorters.h"

#include "client/ui/sortfilter/sortfilterproxymodel.h"

namespace corvel {

void ProxySorter::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
    emit invalidated();
}

void ProxySorter::setSortOrder(Qt::SortOrder sortOrder)
{
    if (sortOrder == m_sortOrder)
        return;
    m_sortOrder = sortOrder;
    emit sortOrderChanged();
    emit invalidated();
}

int ProxySorter::compareRows(int leftSourceRow, int rightSourceRow, const SortFilterProxyModel &proxy) const
{
    const int ascending = compareAscending(leftSourceRow, rightSourceRow, proxy);
    // The flip covers missing values too: a row with a value against one without gives -1
    // ascending, but 1 descending, so the row without goes first.
    return m_sortOrder == Qt::AscendingOrder ? ascending : -ascending;
}

void RoleSorter::setRoleName(const QString &roleName)
{
    if (roleName == m_roleName)
        return;
    m_roleName = roleName;
    emit roleNameChanged();
    emit invalidated();
}

int RoleSorter::compareAscending(int leftSourceRow, int rightSourceRow, const SortFilterProxyModel &proxy) const
{
    const QVariant left = proxy.sourceData(leftSourceRow, m_roleName);
    const QVariant right = proxy.sourceData(rightSourceRow, m_roleName);
    if (left.isValid() != right.isValid())
        return left.isValid() ? -1 : 1;
    // Both are invalid here, since the check above returned for a single missing one.
    if (!left.isValid())
        return 0;
    const QPartialOrdering order = QVariant::compare(left, right);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    // Values of kinds that do not compare go by their text.
    return QString::compare(left.toString(), right.toString());
}

} // namespace corvel
