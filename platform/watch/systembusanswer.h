#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QString>

#include "platform/faults/result.h"

namespace corvel::platform {

// Whether the system bus's daemon answers at all, asked without waiting.
// Qt's own connection to a bus waits for the daemon's first answer with no
// time-out, on a thread of its own that the caller and the process's exit
// both wait for: a daemon that takes the connection and answers nothing
// (stopped, or held) would hold them for ever. The bus is handed to Qt only
// once its daemon has answered here.
class SystemBusAnswer : public QObject
{
    Q_OBJECT

public:
    explicit SystemBusAnswer(QObject *parent = nullptr);

    // Sends the daemon the start of a login, as Qt's connection does;
    // answered() tells when the daemon says anything, or that it cannot.
    void ask();
    // Done once the daemon answered, else why not.
    const Status &outcome() const { return m_outcome; }

    // The socket of the first unix address in a D-Bus address list, as
    // "@name" for an abstract one; empty when there is none.
    static QString socketOf(const QString &addresses);

signals:
    void answered();

private:
    void finish(Status outcome);

    QLocalSocket m_socket;
    Status m_outcome;
    bool m_finished = false;
};

} // namespace corvel::platform
