#pragma once

#include <QObject>

#include <functional>

namespace corvel {

class TerminationRequests;

// SIGTERM and SIGINT ask the application to stop, from its event loop, so
// whatever holds the quit back (the service's stop) sees the request. The
// action is the application's quit unless one is given.
class QuitOnSignals : public QObject
{
public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    explicit QuitOnSignals(std::function<void()> action, QObject *parent = nullptr);

private:
    TerminationRequests *m_requests = nullptr;
};

} // namespace corvel
