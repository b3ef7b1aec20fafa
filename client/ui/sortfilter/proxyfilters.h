#pragma once

#include <QObject>
#include <QQmlListProperty>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include "client/ui/sortfilter/proxyobjectlist.h"

namespace corvel {

class SortFilterProxyModel;

// One rule of the window's filtering proxy: a source row passes or not. A
// disabled filter lets every row pass; an inverted one turns its answer round.
class ProxyFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool inverted READ isInverted WRITE setInverted NOTIFY invertedChanged)
public:
    using QObject::QObject;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isInverted() const { return m_inverted; }
    void setInverted(bool inverted);

    bool accepts(int sourceRow, const SortFilterProxyModel &proxy) const
    {
        return !m_enabled || matches(sourceRow, proxy) != m_inverted;
    }

signals:
    void enabledChanged();
    void invertedChanged();
    // Which rows pass may have changed.
    void invalidated();

protected:
    virtual bool matches(int sourceRow, const SortFilterProxyModel &proxy) const = 0;

private:
    bool m_enabled = true;
    bool m_inverted = false;
};

// A filter on the value of one role, named as the source model names it.
class RoleFilter : public ProxyFilter
{
    Q_OBJECT
    Q_PROPERTY(QString roleName READ roleName WRITE setRoleName NOTIFY roleNameChanged)
public:
    using ProxyFilter::ProxyFilter;

    QString roleName() const { return m_roleName; }
    void setRoleName(const QString &roleName);

signals:
    void roleNameChanged();

protected:
    QVariant roleValue(int sourceRow, const SortFilterProxyModel &proxy) const;

private:
    QString m_roleName;
};

// Rows whose role holds the value (numbers by value, whatever their type).
class ValueFilter : public RoleFilter
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
public:
    using RoleFilter::RoleFilter;

    QVariant value() const { return m_value; }
    void setValue(const QVariant &value);

signals:
    void valueChanged();

protected:
    bool matches(int sourceRow, const SortFilterProxyModel &proxy) const override;

private:
    QVariant m_value;
};

// Rows whose role's text the pattern matches somewhere. A pattern that is not
// a valid regular expression filters nothing out (with a warning).
class RegExpFilter : public RoleFilter
{
    Q_OBJECT
    Q_PROPERTY(QString pattern READ pattern WRITE setPattern NOTIFY patternChanged)
    Q_PROPERTY(Qt::CaseSensitivity caseSensitivity READ caseSensitivity WRITE setCaseSensitivity
                   NOTIFY caseSensitivityChanged)
public:
    using RoleFilter::RoleFilter;

    QString pattern() const { return m_pattern; }
    void setPattern(const QString &pattern);
    Qt::CaseSensitivity caseSensitivity() const { return m_caseSensitivity; }
    void setCaseSensitivity(Qt::CaseSensitivity caseSensitivity);

signals:
    void patternChanged();
    void caseSensitivityChanged();

protected:
    bool matches(int sourceRow, const SortFilterProxyModel &proxy) const override;

private:
    void compile();

    QString m_pattern;
    Qt::CaseSensitivity m_caseSensitivity = Qt::CaseSensitive;
    QRegularExpression m_expression;
};

// A group of filters declared inside it; its enabled members decide.
class FilterGroup : public ProxyFilter
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<corvel::ProxyFilter> filters READ filters)
    Q_CLASSINFO("DefaultProperty", "filters")
public:
    explicit FilterGroup(QObject *parent = nullptr);

    QQmlListProperty<ProxyFilter> filters() { return m_filters.property(this); }

protected:
    const QList<ProxyFilter *> &members() const { return m_filters.items(); }

private:
    ProxyObjectList<ProxyFilter> m_filters;
};

// Rows that every member lets pass.
class AllOfFilter : public FilterGroup
{
    Q_OBJECT
public:
    using FilterGroup::FilterGroup;

protected:
    bool matches(int sourceRow, const SortFilterProxyModel &proxy) const override;
};

// Rows that at least one enabled member lets pass; a group without enabled
// members lets every row pass.
class AnyOfFilter : public FilterGroup
{
    Q_OBJECT
public:
    using FilterGroup::FilterGroup;

protected:
    bool matches(int sourceRow, const SortFilterProxyModel &proxy) const override;
};

} // namespace corvel
