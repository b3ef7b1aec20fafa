#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// The places of an installed product on this machine. The programs lie
// together in the program folder (the install prefix); the service keeps its
// sockets in the run-time folder, which only root may write, its machine-wide
// data and its logs in folders of their own.
class InstallationLayout
{
public:
    // The install prefix the build was made for ("/opt/KestrelYard").
    static QString programFolder();
    // The service's sockets ("/run/kestrelyard"). A test build uses the
    // folder a test names ("KY_RUNTIME_DIR"), else, unless it runs from the
    // program folder, "kestrelyard" in the temporary folder, so that tests
    // side by side do not meet.
    static QString runtimeFolder();
    // Machine-wide data of the service ("/var/lib/kestrelyard"), whoever
    // started it and whatever its HOME. A test build keeps it beside its
    // run-time folder ("kestrelyard-data" in the temporary folder), unless
    // it runs from the program folder.
    static QString machineDataFolder();
    // Where earlier builds of the service kept that data: root's per-user
    // data folder, which is "/.local/share/KestrelYard-service" under the
    // unit (no HOME) and root's home's under -e. A test build's earlier
    // place is the one its HOME gives; it never reaches into root's.
    static QStringList earlierServiceDataFolders();
    // The service's log and its diagnostic records ("/var/log/kestrelyard").
    // A test build logs only where a test says: in "<folder>/Kestrel Yard/log"
    // of a data folder (XDG_DATA_DIRS) named "ProgramData"; without one,
    // only when it runs from the program folder, else nowhere (empty).
    static QString logFolder();

    // The socket of the main interface and of privileged process number n.
    static QString serviceSocketPath();
    static QString processSocketPath(int processNumber);

    // The service program that the client accepts as its peer: the one
    // installed beside the client. A test build lets a test that serves
    // the client from a program of its own name it ("KY_SERVICE_IMAGE").
    static QString servicePath();

    static QString serviceSocketName() { return QStringLiteral("KestrelYardIpcInterface"); }
    static QString serviceFileName() { return QStringLiteral("KestrelYard-service"); }
};

} // namespace corvel
