// session-launcher: starts the client in the interactive user's session,
// with that user's normal rights, at the end of an installation.

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include "platform/shell/logindesktopshell.h"
#include "platform/system/hostidentity.h"
#include "tools/installer/commandarguments.h"
#include "tools/installer/sessionlauncher.h"

int main(int argc, char *argv[])
{
    using namespace corvel;
    const QList<QByteArray> arguments = installer::commandArguments(argc, argv);
    // Standard error carries the launcher's own line alone: Qt's diagnostics
    // (its D-Bus module's among them) are not part of it, a fatal one excepted.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "session-launcher: %s\n", qPrintable(message));
    });
    // For the bus connections; Qt reads no option of the installer's command line.
    int applicationArgc = 1;
    char programName[] = "session-launcher";
    char *applicationArgv[] = { programName, nullptr };
    QCoreApplication application(applicationArgc, applicationArgv);

    LinuxHostIdentity host;
    platform::LogindDesktopShell shell;
    QFile output;
    QFile errors;
    if (!output.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !errors.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return installer::session_launcher::wrongArguments;
    return installer::SessionLauncher(host, shell, output, errors).run(arguments);
}
