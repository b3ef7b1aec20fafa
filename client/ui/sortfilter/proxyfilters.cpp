/*
 * Decides which source rows pass, for the filters that a QML proxy or a filter group holds. A
 * setter that changes something emits its own notify signal and then invalidated(); a group passes
 * on the invalidated() of its members, so a change deep in nested groups climbs to the proxy,
 * which filters again. The proxy and the groups ask accepts(), which applies the enabled and
 * inverted switches around the virtual matches(). Role filters read the row's value back through
 * the proxy's sourceData().
 */
#include "client/ui/sortfilter/proxyfilters.h"

#include <QJSValue>

#include "client/ui/sortfilter/sortfilterproxymodel.h"

namespace corvel {

namespace {

// QML hands over script values and enumerations; compare plain values.
QVariant plainValue(const QVariant &value)
{
    // A QVariant that wraps a QJSValue would not equal the plain value inside it, so it is
    // unwrapped first.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    // An enumeration role then equals the number a script gives: a value of 2 becomes the integer
    // 2 and matches 2 or 2.0.
    if (value.metaType().flags().testFlag(QMetaType::IsEnumeration))
        return value.toLongLong();
    return value;
}

} // namespace

void ProxyFilter::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
    emit invalidated();
}

void ProxyFilter::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    emit invertedChanged();
    emit invalidated();
}

void RoleFilter::setRoleName(const QString &roleName)
{
    if (roleName == m_roleName)
        return;
    m_roleName = roleName;
    emit roleNameChanged();
    emit invalidated();
}

QVariant RoleFilter::roleValue(int sourceRow, const SortFilterProxyModel &proxy) const
{
    return proxy.sourceData(sourceRow, m_roleName);
}

void ValueFilter::setValue(const QVariant &value)
{
    const QVariant plain = plainValue(value);
    // QVariant finds 1 and 1.0 equal, so the types are compared too; otherwise a change of type
    // alone would not be stored.
    if (plain == m_value && plain.metaType() == m_value.metaType())
        return;
    m_value = plain;
    emit valueChanged();
    emit invalidated();
}

bool ValueFilter::matches(int sourceRow, const SortFilterProxyModel &proxy) const
{
    // While no value is set, m_value is invalid and equals just the role values that are invalid
    // as well.
    return plainValue(roleValue(sourceRow, proxy)) == m_value;
}

void RegExpFilter::setPattern(const QString &pattern)
{
    if (pattern == m_pattern)
        return;
    m_pattern = pattern;
    // The expression is rebuilt before the signals, because invalidated() can run matches() at
    // once.
    compile();
    emit patternChanged();
    emit invalidated();
}

void RegExpFilter::setCaseSensitivity(Qt::CaseSensitivity caseSensitivity)
{
    if (caseSensitivity == m_caseSensitivity)
        return;
    m_caseSensitivity = caseSensitivity;
    compile();
    emit caseSensitivityChanged();
    emit invalidated();
}

void RegExpFilter::compile()
{
    m_expression.setPattern(m_pattern);
    m_expression.setPatternOptions(m_caseSensitivity == Qt::CaseInsensitive
                                       ? QRegularExpression::CaseInsensitiveOption
                                       : QRegularExpression::NoPatternOption);
    if (!m_expression.isValid())
        qWarning("RegExpFilter: the pattern \"%s\" is not a valid regular expression (%s); no row is filtered out",
                 qUtf8Printable(m_pattern), qUtf8Printable(m_expression.errorString()));
}

bool RegExpFilter::matches(int sourceRow, const SortFilterProxyModel &proxy) const
{
    if (!m_expression.isValid())
        return true;
    // A missing role value reads as empty text, so such a row matches when the pattern matches an
    // empty string.
    return m_expression.match(roleValue(sourceRow, proxy).toString()).hasMatch();
}

FilterGroup::FilterGroup(QObject *parent) : ProxyFilter(parent)
{
    // The list calls adopted before changed, so a new member is already connected when the group
    // reports the change.
    m_filters.adopted = [this](ProxyFilter *filter) {
        connect(filter, &ProxyFilter::invalidated, this, &ProxyFilter::invalidated);
    };
    m_filters.changed = [this] { emit invalidated(); };
}

bool AllOfFilter::matches(int sourceRow, const SortFilterProxyModel &proxy) const
{
    // A disabled member accepts every row and so never blocks one here; an empty group passes
    // every row.
    return std::all_of(members().cbegin(), members().cend(),
                       [&](const ProxyFilter *filter) { return filter->accepts(sourceRow, proxy); });
}

bool AnyOfFilter::matches(int sourceRow, const SortFilterProxyModel &proxy) const
{
    bool anyEnabled = false;
    for (const ProxyFilter *filter : members()) {
        // Asking a disabled member would get true and let every row pass, so it is skipped.
        if (!filter->isEnabled())
            continue;
        anyEnabled = true;
        if (filter->accepts(sourceRow, proxy))
            return true;
    }
    return !anyEnabled;
}

} // namespace corvel
