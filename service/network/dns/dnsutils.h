#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

namespace corvel {

// Sets the resolvers of one tunnel interface and later puts them back.
class DnsUtils : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // `interfaceAlias` is the interface's friendly name; resolvers in order
    // of preference.
    virtual bool updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers) = 0;
    virtual bool restoreResolvers() = 0;
};

} // namespace corvel
