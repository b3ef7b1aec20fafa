/*
 * Keeps, for the whole process and under one mutex, which instance runs the current resolver
 * operation and which instance owns each interface.
 */
#include "service/network/dns/dnsresolverclaims.h"

#include <QHash>
#include <QMutex>

namespace corvel::DnsResolverClaims {

namespace {

struct Claims
{
    QMutex mutex;
    // Starts at 1 because 0 stands for "no owner" in both fields below.
    quint64 nextInstance = 1;
    quint64 operationOwner = 0;
    QHash<QString, quint64> interfaceOwners;
};

Claims &claims()
{
    static Claims state;
    return state;
}

} // namespace

quint64 nextInstanceNumber()
{
    QMutexLocker lock(&claims().mutex);
    return claims().nextInstance++;
}

bool beginOperation(quint64 instance)
{
    QMutexLocker lock(&claims().mutex);
    // Not reentrant: the instance that holds the operation is refused too, until it has called
    // endOperation().
    if (claims().operationOwner != 0)
        return false;
    claims().operationOwner = instance;
    return true;
}

void endOperation(quint64 instance)
{
    QMutexLocker lock(&claims().mutex);
    // A call from an instance that does not hold the operation changes nothing.
    if (claims().operationOwner == instance)
        claims().operationOwner = 0;
}

bool claimInterface(const QString &linkName, quint64 instance)
{
    QMutexLocker lock(&claims().mutex);
    const quint64 owner = claims().interfaceOwners.value(linkName, 0);
    // The owner may claim again: with a link owned by 3, instance 3 gets true and instance 4
    // false.
    if (owner != 0 && owner != instance)
        return false;
    claims().interfaceOwners.insert(linkName, instance);
    return true;
}

quint64 interfaceOwner(const QString &linkName)
{
    QMutexLocker lock(&claims().mutex);
    // 0 when nobody owns the link; the answer may be outdated once the lock is released.
    return claims().interfaceOwners.value(linkName, 0);
}

void releaseInterface(const QString &linkName, quint64 instance)
{
    QMutexLocker lock(&claims().mutex);
    if (claims().interfaceOwners.value(linkName, 0) == instance)
        claims().interfaceOwners.remove(linkName);
}

} // namespace corvel::DnsResolverClaims
