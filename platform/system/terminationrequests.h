#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvel {

// SIGTERM and SIGINT, delivered as a signal on the event loop of the thread
// that made this object, where it is safe to act on them. One object at a
// time; the default actions return when it is destroyed.
class TerminationRequests : public QObject
{
    Q_OBJECT
public:
    explicit TerminationRequests(QObject *parent = nullptr);
    ~TerminationRequests() override;

signals:
    void requested();

private:
    void drain();
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace corvel
