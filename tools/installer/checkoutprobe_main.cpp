// checkout-probe: tells the installer whether the embedded browser runtime
// can host the checkout window.

#include <QApplication>
#include <QFile>

#include "tools/installer/checkoutprobe.h"
#include "tools/installer/commandarguments.h"
#include "tools/installer/messagepump.h"

#ifdef KY_CHECKOUT_PROBE_WEBENGINE
#include "platform/webengine/qtwebengineruntime.h"
#else
#include "platform/browser/absentbrowserruntime.h"
#endif

int main(int argc, char *argv[])
{
    using namespace corvel;
    const QList<QByteArray> arguments = installer::commandArguments(argc, argv);
    if (!installer::CheckoutProbe::acceptsArguments(arguments))
        return installer::checkout_probe::wrongArguments;

    // The probe's window is never shown, so it needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt reads no option of the installer's command line.
    int applicationArgc = 1;
    char programName[] = "checkout-probe";
    char *applicationArgv[] = { programName, nullptr };
    QApplication application(applicationArgc, applicationArgv);

#ifdef KY_CHECKOUT_PROBE_WEBENGINE
    platform::QtWebEngineRuntime runtime;
#else
    // Built without Qt WebEngine: this machine has no browser runtime.
    platform::AbsentBrowserRuntime runtime;
#endif
    installer::EventLoopPump pump;
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return installer::checkout_probe::initializationFailed;
    return installer::CheckoutProbe(runtime, pump, output).run(arguments);
}
