#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

#include "client/ui/clientmain.h"
#include "firstframe.h"

// The client of the test build that prints the time from its start to the
// first frame of its main window, then quits as a user's quit would.
int main(int argc, char **argv)
{
    firstframe::startClock();
    qAddPreRoutine([] {
        firstframe::watch(QStringLiteral("mainWindow"), [] { QCoreApplication::quit(); });
    });
    return corvel::runClient(argc, argv, corvel::ClientBuild { true });
}
