/*
 * Turns each D-Bus call into one line of text and appends it to a list, so that a test can compare
 * the whole sequence, order included. The slots run on the thread the object lives in while a test
 * may read calls() from another, which is why both sides take the mutex.
 */
#include "fakeresolved.h"

#include <QHostAddress>
#include <QtEndian>

#include <sys/socket.h>

void FakeResolved::record(const QString &call)
{
    QMutexLocker locker(&m_mutex);
    m_calls.append(call);
}

void FakeResolved::SetLinkDNS(int index, const QList<corvel::ResolvedLinkAddress> &addresses)
{
    QStringList texts;
    for (const corvel::ResolvedLinkAddress &address : addresses) {
        // Stays null when family and length do not fit together, so 16 bytes sent as AF_INET are
        // recorded as "2:" with nothing after the colon.
        QHostAddress host;
        // The bytes arrive in network order; the IPv4 setter wants a number in host order, while
        // the IPv6 one takes the bytes as they are.
        if (address.family == AF_INET && address.address.size() == 4)
            host.setAddress(qFromBigEndian<quint32>(address.address.constData()));
        else if (address.family == AF_INET6 && address.address.size() == 16)
            host.setAddress(reinterpret_cast<const quint8 *>(address.address.constData()));
        texts.append(QStringLiteral("%1:%2").arg(address.family).arg(host.toString()));
    }
    record(QStringLiteral("SetLinkDNS %1 %2").arg(index).arg(texts.join(',')));
}

void FakeResolved::SetLinkDomains(int index, const QList<corvel::ResolvedLinkDomain> &domains)
{
    QStringList texts;
    // A routing-only domain gets a leading "~", so the name "." is recorded as "~.".
    for (const corvel::ResolvedLinkDomain &domain : domains)
        texts.append((domain.routingOnly ? QStringLiteral("~") : QString()) + domain.name);
    record(QStringLiteral("SetLinkDomains %1 %2").arg(index).arg(texts.join(',')));
}

void FakeResolved::SetLinkDefaultRoute(int index, bool enable)
{
    record(QStringLiteral("SetLinkDefaultRoute %1 %2").arg(index).arg(enable ? "true" : "false"));
}

void FakeResolved::RevertLink(int index)
{
    record(QStringLiteral("RevertLink %1").arg(index));
}

void FakeResolved::FlushCaches()
{
    record(QStringLiteral("FlushCaches"));
}
