#pragma once

#include <QString>

namespace corvel {

// An ISO 8601 instant from the window shown in the system's time zone: the
// language's short date-time form followed by the zone's offset at that
// instant, such as " UTC+08:00", all in the language's digits (" UTC+۰۸:۰۰"
// in Persian). Anything but a complete instant with seconds and a zone
// gives the empty text.
class LocalTimeText
{
public:
    static QString format(const QString &instant, const QString &language);
};

} // namespace corvel
