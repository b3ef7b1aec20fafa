#include "service/host/quitonsignals.h"

#include <QCoreApplication>

#include "platform/system/terminationrequests.h"

namespace corvel {

QuitOnSignals::QuitOnSignals(QObject *parent) : QObject(parent), m_requests(new TerminationRequests(this))
{
    connect(m_requests, &TerminationRequests::requested, this, [] { QCoreApplication::quit(); });
}

} // namespace corvel
