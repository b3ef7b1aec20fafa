#pragma once

#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace corvel {

// The query of a share link, read the two ways link writers encode values:
// pretty (as Qt decodes it for display) and decoded (percent-decoded once
// more, for values that writers escape twice, such as paths). The first
// occurrence of a repeated item counts.
class LinkQuery
{
public:
    explicit LinkQuery(const QUrl &url);

    bool has(const QString &key) const;
    QString pretty(const QString &key, const QString &fallback = QString()) const;
    QString decoded(const QString &key, const QString &fallback = QString()) const;

private:
    QUrlQuery m_query;
};

} // namespace corvel
