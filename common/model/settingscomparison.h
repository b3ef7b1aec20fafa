#pragma once

// Comparison rules of the proxy settings: an empty text stands for its
// default, and secret lists are compared as sets of non-empty entries.

#include <QString>
#include <QStringList>

namespace corvel::settingscomparison {

inline bool equalOrDefault(const QString &a, const QString &b, const char *defaultValue)
{
    const QString fallback = QLatin1String(defaultValue);
    return (a.isEmpty() ? fallback : a) == (b.isEmpty() ? fallback : b);
}

inline bool equalIgnoringOrder(QStringList a, QStringList b)
{
    a.removeAll(QString());
    b.removeAll(QString());
    a.sort();
    b.sort();
    return a == b;
}

} // namespace corvel::settingscomparison
