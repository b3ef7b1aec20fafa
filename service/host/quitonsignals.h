#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvel {

// SIGTERM and SIGINT ask the application to quit, from its event loop, so
// whatever holds the quit back (the service's stop) sees the request.
class QuitOnSignals : public QObject
{
public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

private:
    void readSignal();
    QSocketNotifier *notifier = nullptr;
};

} // namespace corvel
