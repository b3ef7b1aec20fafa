/*
 * Ties termination requests to an action, the application's quit by default; this object is the
 * receiver, so the tie ends with it.
 */
#include "service/host/quitonsignals.h"

#include <QCoreApplication>

#include "platform/system/terminationrequests.h"

namespace corvel {

QuitOnSignals::QuitOnSignals(QObject *parent) : QuitOnSignals([] { QCoreApplication::quit(); }, parent) {}

QuitOnSignals::QuitOnSignals(std::function<void()> action, QObject *parent)
    : QObject(parent), m_requests(new TerminationRequests(this))
{
    connect(m_requests, &TerminationRequests::requested, this, std::move(action));
}

} // namespace corvel
