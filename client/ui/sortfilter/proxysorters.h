#pragma once

#include <QObject>
#include <QString>

namespace corvel {

class SortFilterProxyModel;

// One ordering rule of the window's sorting proxy; later rules only decide
// between rows the earlier ones find equal.
class ProxySorter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
public:
    using QObject::QObject;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(Qt::SortOrder sortOrder);

    // Negative when the left source row goes first, positive when the right
    // one does, zero when this rule cannot tell.
    int compareRows(int leftSourceRow, int rightSourceRow, const SortFilterProxyModel &proxy) const;

signals:
    void enabledChanged();
    void sortOrderChanged();
    // The order may have changed.
    void invalidated();

protected:
    // In ascending order.
    virtual int compareAscending(int leftSourceRow, int rightSourceRow, const SortFilterProxyModel &proxy) const = 0;

private:
    bool m_enabled = true;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// Orders rows by the value of one role: numbers by value, text by code point,
// rows without a value after the others (in ascending order).
class RoleSorter : public ProxySorter
{
    Q_OBJECT
    Q_PROPERTY(QString roleName READ roleName WRITE setRoleName NOTIFY roleNameChanged)
public:
    using ProxySorter::ProxySorter;

    QString roleName() const { return m_roleName; }
    void setRoleName(const QString &roleName);

signals:
    void roleNameChanged();

protected:
    int compareAscending(int leftSourceRow, int rightSourceRow, const SortFilterProxyModel &proxy) const override;

private:
    QString m_roleName;
};

} // namespace corvel
