#pragma once

#include <QObject>
#include <QTimer>

#include "platform/faults/result.h"

class QSocketNotifier;
struct sd_bus;

namespace corvel::platform {

// Whether the system bus's daemon answers at all, asked without waiting.
// Qt's own connection to a bus waits for the daemon's first answer with no
// time-out, on a thread of its own that the caller and the process's exit
// both wait for: a daemon that takes the connection and answers nothing
// (stopped, or held) would hold them for ever. The bus is handed to Qt only
// once its daemon has answered here: sd-bus logs in and says hello, driven
// from this thread's event loop, and the connection is dropped after.
class SystemBusAnswer : public QObject
{
    Q_OBJECT

public:
    explicit SystemBusAnswer(QObject *parent = nullptr);
    ~SystemBusAnswer() override;

    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the
    // machine's) without waiting; answered() tells when the daemon has
    // answered the login and the hello, or that it cannot. sd-bus's own
    // time-out for them (far longer than any start) is a no.
    void ask();
    // Done once the daemon answered, else why not.
    const Status &outcome() const { return m_outcome; }

signals:
    void answered();

private:
    // Lets sd-bus do what it can now, then waits for what it asks for next.
    void drive();
    Status watchConnection();
    void finish(Status outcome);
    void dropConnection();
    void releaseNotifiers();

    sd_bus *m_bus = nullptr;
    int m_fd = -1;
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
    QTimer m_deadline;
    Status m_outcome;
    bool m_finished = false;
};

} // namespace corvel::platform
