#pragma once

#include <QHash>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QSortFilterProxyModel>

#include "client/ui/sortfilter/proxyfilters.h"
#include "client/ui/sortfilter/proxyobjectlist.h"
#include "client/ui/sortfilter/proxysorters.h"

namespace corvel {

// The window's sorting and filtering proxy over a list model: the rows its
// filters (all of them) let pass, in the order of its sorters, or in source
// order without any. Filters and sorters name roles as the source model does.
class SortFilterProxyModel : public QSortFilterProxyModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QQmlListProperty<corvel::ProxyFilter> filters READ filters)
    Q_PROPERTY(QQmlListProperty<corvel::ProxySorter> sorters READ sorters)
public:
    explicit SortFilterProxyModel(QObject *parent = nullptr);
    ~SortFilterProxyModel() override;

    int count() const { return rowCount(); }
    QQmlListProperty<ProxyFilter> filters() { return m_filters.property(this); }
    QQmlListProperty<ProxySorter> sorters() { return m_sorters.property(this); }

    // The source row of a row of this proxy, and back; -1 when there is none.
    Q_INVOKABLE int mapToSource(int proxyRow) const;
    Q_INVOKABLE int mapFromSource(int sourceRow) const;

    // The value of the named role in a source row; invalid for a role the
    // source model does not name.
    QVariant sourceData(int sourceRow, const QString &roleName) const;

    void classBegin() override;
    void componentComplete() override;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void refilter();
    void resort();
    void announceCount();
    // Role names are read again on the next use after the source's roles may
    // have changed (a new source, a reset, the first rows of a QML list).
    void forgetRoles() { m_rolesKnown = false; }
    int roleForName(const QString &roleName) const;

    ProxyObjectList<ProxyFilter> m_filters;
    ProxyObjectList<ProxySorter> m_sorters;
    mutable QHash<QString, int> m_roles;
    mutable bool m_rolesKnown = false;
    // Declared in QML: filtering waits until every property is set.
    bool m_completed = true;
    int m_lastCount = 0;
};

} // namespace corvel
