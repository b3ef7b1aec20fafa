#pragma once

#include <QCoreApplication>

#include "service/ipc/dispatcherturn.h"

namespace corvel {

// The service's application object: its main thread, the dispatcher's,
// holds the dispatcher's turn while it handles each event, so that a client
// connection's thread that takes the turn runs a short call as if there.
class ServiceApplication : public QCoreApplication
{
public:
    ServiceApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The running service application's turn; null in any other program.
    static DispatcherTurn *dispatcherTurn();

private:
    DispatcherTurn turn;
};

} // namespace corvel
