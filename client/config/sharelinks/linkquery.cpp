/*
 * Looks up items of a link's query; the fallback applies only when the key is absent, so an item
 * with an empty value gives an empty text.
 */
#include "client/config/sharelinks/linkquery.h"

namespace corvel {

LinkQuery::LinkQuery(const QUrl &url) : m_query(url.query(QUrl::PrettyDecoded)) {}

bool LinkQuery::has(const QString &key) const
{
    return m_query.hasQueryItem(key);
}

QString LinkQuery::pretty(const QString &key, const QString &fallback) const
{
    return has(key) ? m_query.queryItemValue(key, QUrl::PrettyDecoded) : fallback;
}

QString LinkQuery::decoded(const QString &key, const QString &fallback) const
{
    return has(key) ? QUrl::fromPercentEncoding(pretty(key).toUtf8()) : fallback;
}

} // namespace corvel
