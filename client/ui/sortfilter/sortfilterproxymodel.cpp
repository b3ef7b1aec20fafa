/*
 * Filters and sorts the rows of a list model by the rules declared in QML. Changes in the rule
 * lists and the rules' invalidated() signals end in refilter() or resort(), which do nothing until
 * the component is complete. QSortFilterProxyModel then calls filterAcceptsRow() and lessThan(),
 * whose rules read values through sourceData() and the cached role names. announceCount() follows
 * changes of the rows and signals when their number differs from the last one.
 */
#include "client/ui/sortfilter/sortfilterproxymodel.h"

#include <algorithm>

namespace corvel {

SortFilterProxyModel::SortFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    m_filters.adopted = [this](ProxyFilter *filter) {
        connect(filter, &ProxyFilter::invalidated, this, &SortFilterProxyModel::refilter);
    };
    m_filters.changed = [this] { refilter(); };
    m_sorters.adopted = [this](ProxySorter *sorter) {
        connect(sorter, &ProxySorter::invalidated, this, &SortFilterProxyModel::resort);
    };
    m_sorters.changed = [this] { resort(); };

    connect(this, &QAbstractProxyModel::sourceModelChanged, this, [this] {
        // This comes before announceCount(), because counting the rows can run the filters, which
        // must not use the old source's role numbers.
        forgetRoles();
        if (QAbstractItemModel *source = sourceModel()) {
            // The signals sent ahead of a change are used so that the cache is already dropped
            // when the changed rows are filtered.
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &SortFilterProxyModel::forgetRoles);
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, &SortFilterProxyModel::forgetRoles);
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &SortFilterProxyModel::forgetRoles);
        }
        announceCount();
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &SortFilterProxyModel::announceCount);
    connect(this, &QAbstractItemModel::modelReset, this, &SortFilterProxyModel::announceCount);
    connect(this, &QAbstractItemModel::layoutChanged, this, &SortFilterProxyModel::announceCount);
}

SortFilterProxyModel::~SortFilterProxyModel() = default;

void SortFilterProxyModel::classBegin()
{
    // The flag starts out true, so a proxy made in C++, where no QML engine calls this, reacts to
    // its rules at once.
    m_completed = false;
}

void SortFilterProxyModel::componentComplete()
{
    // Set first, as both calls below return early without it.
    m_completed = true;
    refilter();
    resort();
}

int SortFilterProxyModel::mapToSource(int proxyRow) const
{
    // A row out of range gives an invalid index, which maps to another invalid one, whose row is
    // -1.
    return QSortFilterProxyModel::mapToSource(index(proxyRow, 0)).row();
}

int SortFilterProxyModel::mapFromSource(int sourceRow) const
{
    if (!sourceModel())
        return -1;
    return QSortFilterProxyModel::mapFromSource(sourceModel()->index(sourceRow, 0)).row();
}

int SortFilterProxyModel::roleForName(const QString &roleName) const
{
    // Turns the source's number-to-name table round once and keeps it until forgetRoles(), since
    // each comparison of a sort may look up a role. A name that is not found gives -1.
    if (!m_rolesKnown) {
        m_roles.clear();
        if (const QAbstractItemModel *source = sourceModel()) {
            const QHash<int, QByteArray> names = source->roleNames();
            for (auto it = names.cbegin(); it != names.cend(); ++it)
                m_roles.insert(QString::fromUtf8(it.value()), it.key());
        }
        m_rolesKnown = true;
    }
    return m_roles.value(roleName, -1);
}

QVariant SortFilterProxyModel::sourceData(int sourceRow, const QString &roleName) const
{
    const int role = roleForName(roleName);
    if (role < 0 || !sourceModel())
        return {};
    return sourceModel()->data(sourceModel()->index(sourceRow, 0), role);
}

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const QList<ProxyFilter *> &filters = m_filters.items();
    return std::all_of(filters.cbegin(), filters.cend(),
                       [&](const ProxyFilter *filter) { return filter->accepts(sourceRow, *this); });
}

bool SortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    for (const ProxySorter *sorter : m_sorters.items()) {
        if (!sorter->isEnabled())
            continue;
        // The first rule that gives something other than zero decides: with results 0 and then 3
        // the right row goes first, and later rules are not asked.
        if (const int order = sorter->compareRows(left.row(), right.row(), *this))
            return order < 0;
    }
    // Rows no rule tells apart keep their source order.
    return left.row() < right.row();
}

void SortFilterProxyModel::refilter()
{
    if (!m_completed)
        return;
    invalidateFilter();
    announceCount();
}

void SortFilterProxyModel::resort()
{
    if (!m_completed)
        return;
    const QList<ProxySorter *> &sorters = m_sorters.items();
    // Without an enabled rule the source order returns. The first enabled rule starts a sort by
    // column 0, ascending because the rules apply their own direction. If that sort is already on,
    // asking for it again would change nothing, so invalidate() forces a new one.
    const bool sorting = std::any_of(sorters.cbegin(), sorters.cend(),
                                     [](const ProxySorter *sorter) { return sorter->isEnabled(); });
    // Column -1 is the source order.
    if (!sorting)
        sort(-1);
    else if (sortColumn() != 0)
        sort(0, Qt::AscendingOrder);
    else
        invalidate();
}

void SortFilterProxyModel::announceCount()
{
    const int now = rowCount();
    if (now == m_lastCount)
        return;
    // Stored before the signal, so that a handler that causes another count compares with the new
    // number.
    m_lastCount = now;
    emit countChanged();
}

} // namespace corvel
