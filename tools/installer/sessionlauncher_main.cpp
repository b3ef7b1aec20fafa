// session-launcher: starts the client in the interactive user's session,
// with that user's normal rights, at the end of an installation.

#include <QFile>

#include "platform/shell/statefiledesktopshell.h"
#include "platform/system/hostidentity.h"
#include "tools/installer/commandarguments.h"
#include "tools/installer/sessionlauncher.h"

int main(int argc, char *argv[])
{
    using namespace corvel;
    LinuxHostIdentity host;
    platform::StateFileDesktopShell shell(platform::StateFileDesktopShell::installedStateFolder());
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return installer::session_launcher::wrongArguments;
    return installer::SessionLauncher(host, shell, output).run(installer::commandArguments(argc, argv));
}
