// The recording service as a program of its own, for tests that need the
// service in another process: a caller killed mid-call, round-trip timing.
//
//   ky_recording_ipc_service [--echo] [--delay <slot>=<ms>]... [--never <slot>]...
//
// Prints "listening" once both interfaces can be reached, and with --echo one
// line "call <signature>" per call received. Dies with its parent.

#include <QCoreApplication>
#include <QStringList>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>

#include "recordingipcservice.h"
#include "service/ipc/eventdispatcherchoice.h"

using namespace corvel::ipctest;

int main(int argc, char *argv[])
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // As the service waits for its connections.
    corvel::chooseQtEventDispatcher();
    QCoreApplication app(argc, argv);

    RecordingIpcService service;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--echo")) {
            service.setCallObserver([](const RecordedIpcCall &call) {
                std::printf("call %s\n", call.signature.constData());
                std::fflush(stdout);
            });
        } else if (arg == QLatin1String("--delay") && i + 1 < args.size()) {
            const QStringList slotAndMs = args.at(++i).split(QLatin1Char('='));
            service.setAnswer(slotAndMs.value(0).toLatin1(), IpcAnswer::delayed(slotAndMs.value(1).toInt()));
        } else if (arg == QLatin1String("--never") && i + 1 < args.size()) {
            service.setAnswer(args.at(++i).toLatin1(), IpcAnswer::none());
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", qPrintable(arg));
            return 2;
        }
    }
    if (!service.listen()) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}
