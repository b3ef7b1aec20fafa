#include "service/host/serviceapplication.h"

#include <QThread>

namespace corvel {

ServiceApplication::ServiceApplication(int &argc, char **argv) : QCoreApplication(argc, argv) {}

bool ServiceApplication::notify(QObject *receiver, QEvent *event)
{
    // Events of the other threads (each connection's, each pipe's) pass
    // without it: only the main thread's work is the dispatcher's.
    if (QThread::currentThread() != thread())
        return QCoreApplication::notify(receiver, event);
    const DispatcherTurn::Hold hold(turn);
    return QCoreApplication::notify(receiver, event);
}

DispatcherTurn *ServiceApplication::dispatcherTurn()
{
    auto *application = dynamic_cast<ServiceApplication *>(QCoreApplication::instance());
    return application ? &application->turn : nullptr;
}

} // namespace corvel
