// Program 1 beside the service: adds to the launch the service checked what
// OpenVPN needs to run here (its hooks, the mark, the DNS store's folder) and
// replaces itself with Debian's openvpn, so that the service's stop reaches
// OpenVPN itself. Run by OpenVPN as its up and down hook, it sets or clears
// the link's entry in the per-interface DNS store.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstdio>
#include <vector>

#include <unistd.h>

#include "platform/network/interfacednsstore.h"
#include "tools/openvpn-wrapper/openvpnlaunch.h"

namespace {

// Debian's program, never a copy in our own folder (that would be us).
const char *const kOpenVpnPrograms[] = { "/usr/sbin/openvpn", "/sbin/openvpn" };

// OpenVPN logs what a hook writes on standard error.
int report(const corvel::platform::Status &done)
{
    if (done)
        return 0;
    std::fprintf(stderr, "openvpn wrapper: the link's DNS servers: %s\n", done.failure().text().c_str());
    return 1;
}

int runHook(const QString &phase)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString link = environment.value(QStringLiteral("dev"));
    if (link.isEmpty())
        return 1;
    const corvel::InterfaceDnsStore store = corvel::InterfaceDnsStore::system();
    if (phase == QLatin1String("down"))
        return report(store.clear(link));
    const std::optional<QHostAddress> server = corvel::OpenVpnLaunch::profileDnsServer(environment);
    // A tunnel without a DNS server of its own sets nothing; the client's
    // proof then refuses it.
    if (!server)
        return 0;
    return report(store.setServers(link, { *server }));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == corvel::OpenVpnLaunch::hookOption())
        return runHook(arguments.value(1));

    const corvel::OpenVpnLaunch launch(QFileInfo(app.applicationFilePath()).absoluteFilePath(),
                                       corvel::InterfaceDnsStore::system().directory());
    const QStringList completed = launch.completed(arguments);
    const char *program = nullptr;
    for (const char *candidate : kOpenVpnPrograms) {
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    if (!program) {
        std::fprintf(stderr, "openvpn wrapper: openvpn is not installed\n");
        return 1;
    }
    std::vector<QByteArray> storage;
    storage.push_back(QByteArray(program));
    for (const QString &argument : completed)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argvOut;
    for (QByteArray &argument : storage)
        argvOut.push_back(argument.data());
    argvOut.push_back(nullptr);
    ::execv(program, argvOut.data());
    std::perror("openvpn wrapper: exec");
    return 1;
}
