// A recording stand-in for each program the service may start. It writes its
// arguments to "<record dir>/<program name>.args" at once, who it runs as
// and with which capabilities to "<name>.status" (its /proc status), what
// its descriptor 3 is to "<name>.fd3" (empty when none; a TUN link handed
// down there is brought up, as tun2socks does), the descriptors above the
// standard streams it got to "<name>.fds", reads standard
// input to its end when its arguments hold "stdin" (as OpenVPN does) into
// "<name>.stdin", connects to the Unix socket named after "--management" as
// OpenVPN's management client does ("<name>.management": "connected" or why
// not). Then it exits, or waits (KY_STANDIN_MODE=wait) until killed, or
// outlives the first request to end (KY_STANDIN_MODE=stubborn), or writes
// numbered lines of a failed read to both output streams
// (KY_STANDIN_MODE=flood), KY_STANDIN_FLOOD_BYTES to each and then exits,
// or until killed when that is 0; "<name>.flooded" says how many lines
// each stream got once they are all written.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/process/testprocess.h"

namespace {

volatile std::sig_atomic_t endRequests = 0;

void onTerminate(int)
{
    if (++endRequests > 1)
        _exit(0);
}

void writeRecord(const QString &path, const QByteArray &contents)
{
    QFile file(path + QStringLiteral(".part"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
        file.close();
        QFile::remove(path);
        file.rename(path);
    }
}

// The link of a TUN descriptor up, for a stand-in of tun2socks.
void bringUpHandedDownLink(int fd)
{
    ifreq request {};
    if (::ioctl(fd, TUNGETIFF, &request) != 0)
        return;
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags |= IFF_UP;
        ::ioctl(control, SIOCSIFFLAGS, &request);
    }
    if (control >= 0)
        ::close(control);
}

// Lines of about 80 bytes, numbered from 1 on each stream, written a pipe's
// worth at a time, as a program in a loop of failed reads writes them.
void flood(qint64 bytesPerStream, const QString &record)
{
    qint64 line = 0;
    qint64 written = 0;
    QByteArray block;
    while (bytesPerStream == 0 || written < bytesPerStream) {
        block.clear();
        while (block.size() < 65536) {
            block += "read from TUN/TAP : File descriptor in bad state (fd=3,code=77) line "
                     + QByteArray::number(++line) + '\n';
        }
        for (const int fd : { STDOUT_FILENO, STDERR_FILENO }) {
            qsizetype sent = 0;
            while (sent < block.size()) {
                const ssize_t n = ::write(fd, block.constData() + sent, size_t(block.size() - sent));
                if (n <= 0)
                    _exit(3);
                sent += n;
            }
        }
        written += block.size();
    }
    writeRecord(record + QStringLiteral(".flooded"), QByteArray::number(line));
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything of its own opens one.
    QByteArray inherited;
    for (int fd = 3; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            inherited += (inherited.isEmpty() ? "" : " ") + QByteArray::number(fd);
    }
    const QByteArray mode = qgetenv("KY_STANDIN_MODE");
    if (mode == "stubborn")
        std::signal(SIGTERM, onTerminate);

    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString recordDir = qEnvironmentVariable("KY_STANDIN_RECORD_DIR");
    const QString record = QDir(recordDir).filePath(name);
    const QStringList arguments = app.arguments().mid(1);

    if (arguments.contains(QStringLiteral("stdin"))) {
        QFile input;
        input.open(stdin, QIODevice::ReadOnly);
        writeRecord(record + QStringLiteral(".stdin"), input.readAll());
    }
    const qsizetype management = arguments.indexOf(QStringLiteral("--management"));
    if (management >= 0 && management + 1 < arguments.size()) {
        QLocalSocket socket;
        socket.connectToServer(arguments.at(management + 1));
        const bool connected = socket.waitForConnected(5000);
        writeRecord(record + QStringLiteral(".management"), connected ? "connected" : socket.errorString().toUtf8());
    }
    QFile status(QStringLiteral("/proc/self/status"));
    writeRecord(record + QStringLiteral(".status"), status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray());
    writeRecord(record + QStringLiteral(".fd3"), QFile::symLinkTarget(QStringLiteral("/proc/self/fd/3")).toUtf8());
    writeRecord(record + QStringLiteral(".fds"), inherited);
    bringUpHandedDownLink(3);
    writeRecord(record + QStringLiteral(".args"), arguments.join(QLatin1Char('\n')).toUtf8());

    if (mode == "flood") {
        flood(qgetenv("KY_STANDIN_FLOOD_BYTES").toLongLong(), record);
        return 0;
    }
    if (mode == "wait" || mode == "stubborn") {
        for (;;)
            pause();
    }
    return 0;
}
