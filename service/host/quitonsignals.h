#pragma once

#include <QObject>

namespace corvel {

class TerminationRequests;

// SIGTERM and SIGINT ask the application to quit, from its event loop, so
// whatever holds the quit back (the service's stop) sees the request.
class QuitOnSignals : public QObject
{
public:
    explicit QuitOnSignals(QObject *parent = nullptr);

private:
    TerminationRequests *m_requests = nullptr;
};

} // namespace corvel
