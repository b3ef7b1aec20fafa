// The session launcher's test build: the same run, with the desktop shell's
// state in the folder KY_SESSION_LAUNCHER_TEST_SHELL_STATE names. Never shipped.

#include <QFile>

#include "platform/shell/statefiledesktopshell.h"
#include "platform/system/hostidentity.h"
#include "tools/installer/commandarguments.h"
#include "tools/installer/sessionlauncher.h"

int main(int argc, char *argv[])
{
    using namespace corvel;
    LinuxHostIdentity host;
    platform::StateFileDesktopShell shell(qEnvironmentVariable("KY_SESSION_LAUNCHER_TEST_SHELL_STATE"));
    QFile output;
    output.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    return installer::SessionLauncher(host, shell, output).run(installer::commandArguments(argc, argv));
}
