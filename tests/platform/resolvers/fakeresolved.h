#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QMutex>

#include "platform/resolvers/resolvedresolvers.h"

// systemd-resolved's manager as far as the service calls it, on a private
// bus: it records each call as one line ("SetLinkDNS 7 2:10.8.0.1").
class FakeResolved : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.resolve1.Manager")

public:
    QStringList calls() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }

public slots:
    void SetLinkDNS(int index, const QList<corvel::ResolvedLinkAddress> &addresses);
    void SetLinkDomains(int index, const QList<corvel::ResolvedLinkDomain> &domains);
    void SetLinkDefaultRoute(int index, bool enable);
    void RevertLink(int index);
    void FlushCaches();

private:
    void record(const QString &call);

    mutable QMutex m_mutex;
    QStringList m_calls;
};
