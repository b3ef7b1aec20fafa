#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>

namespace corvel {

// The routing facade the dispatcher calls: each function forwards to the
// process's RouterWin.
class Router : public QObject
{
    Q_OBJECT

public:
    static bool flushDns();
    static void resetIpStack();
    static bool updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers);
    static bool restoreResolvers();
};

} // namespace corvel
