#pragma once

#include <QDateTime>
#include <QString>

namespace corvel {

// One announcement of the gateway.
struct NewsItem
{
    QString id;
    QString title;
    QString content;
    QDateTime timestamp; // invalid when the gateway's text does not parse
};

} // namespace corvel
