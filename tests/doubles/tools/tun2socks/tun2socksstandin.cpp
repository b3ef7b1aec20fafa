// Stands in for tun2socks, program 3 of the service, until the real one is
// shipped: it checks its command line, creates and brings up the TUN link it
// is told to attach to, proves the account against the proxy with a real
// SOCKS5 user-and-password handshake, says that its stack is up and then
// waits to be ended. It carries no packets.
//
// A control file named by KY_TUN2SOCKS_CONTROL picks one behaviour on its
// first line, for tests of the client's supervision:
//   busy N         the first N launches report the device busy and exit 1
//   panic          a runtime panic before the stack is up, exit 2
//   panic-stack    the same with a frame of the network stack, exit 2
//   exit N         ends at once with code N
//   split          the readiness line half on standard output, half on standard error
//   never-ready    waits without ever reporting the stack
//   noise N        N random bytes on each stream, then waits
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/hooks/testhooks.h"
#include "tools/tun2socks/tun2socksarguments.h"

namespace {

constexpr int kWaitMs = 5000;

void writeTo(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QByteArray logLine(const QByteArray &text)
{
    return "time=\"2026-01-01T00:00:00Z\" level=info msg=\"" + text + "\"\n";
}

// The next launch number for the busy switch, kept beside the control file.
int nextLaunch(const QString &controlPath)
{
    QFile counter(controlPath + QStringLiteral(".launches"));
    int launches = 0;
    if (counter.open(QIODevice::ReadOnly))
        launches = counter.readAll().trimmed().toInt();
    counter.close();
    if (counter.open(QIODevice::WriteOnly | QIODevice::Truncate))
        counter.write(QByteArray::number(launches + 1));
    return launches + 1;
}

QByteArray panicText(bool networkStackFrame)
{
    QByteArray text = "panic: runtime error: invalid memory address or nil pointer dereference\n"
                      "[signal SIGSEGV: segmentation violation code=0x1 addr=0x0 pc=0x4a1b2c]\n\n"
                      "goroutine 17 [running]:\n";
    if (networkStackFrame)
        text += "gvisor.dev/gvisor/pkg/tcpip/stack.(*nic).DeliverNetworkPacket(0xc000123400, 0x800)\n"
                "\tgvisor.dev/gvisor/pkg/tcpip/stack/nic.go:741 +0x2f\n";
    text += "main.main()\n\t/build/main.go:42 +0x1d\n";
    return text;
}

// Creates the TUN link in this network namespace and brings it up; the
// descriptor stays open for the life of the process, which gives the link
// its carrier.
int openTunLink(const QString &name, QByteArray *error)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = QByteArray("open /dev/net/tun: ") + std::strerror(errno);
        return -1;
    }
    ifreq request {};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    const QByteArray bytes = name.toUtf8();
    std::memcpy(request.ifr_name, bytes.constData(), static_cast<size_t>(qMin<qsizetype>(bytes.size(), IFNAMSIZ - 1)));
    if (::ioctl(fd, TUNSETIFF, &request) < 0) {
        *error = QByteArray("create TUN device: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        *error = QByteArray("bring the link up: ") + std::strerror(errno);
    if (control >= 0)
        ::close(control);
    if (!up) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readExactly(QTcpSocket &socket, char *buffer, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kWaitMs))
            return false;
        const qint64 n = socket.read(buffer + got, size - got);
        if (n < 0)
            return false;
        got += n;
    }
    return true;
}

// Greets the proxy offering only user-and-password and authenticates.
QByteArray socksHandshake(const corvel::Tun2SocksArguments &arguments)
{
    const QByteArray user = arguments.user.toUtf8();
    const QByteArray password = arguments.password.toUtf8();
    if (user.isEmpty() || user.size() > 255 || password.isEmpty() || password.size() > 255)
        return "account does not fit a SOCKS5 request";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(arguments.host), arguments.port);
    if (!socket.waitForConnected(kWaitMs))
        return "dial proxy: " + socket.errorString().toUtf8();
    socket.write(QByteArray::fromHex("050102"));
    char choice[2];
    if (!socket.waitForBytesWritten(kWaitMs) || !readExactly(socket, choice, 2))
        return "proxy did not answer the greeting";
    if (choice[0] != 5 || choice[1] != 2)
        return "proxy refused user-and-password authentication";
    QByteArray request("\x01", 1);
    request += char(user.size()) + user + char(password.size()) + password;
    socket.write(request);
    char status[2];
    if (!socket.waitForBytesWritten(kWaitMs) || !readExactly(socket, status, 2))
        return "proxy did not answer the authentication";
    if (status[0] != 1 || status[1] != 0)
        return "proxy rejected the account";
    socket.disconnectFromHost();
    return {};
}

volatile std::sig_atomic_t endRequested = 0;

void requestEnd(int)
{
    endRequested = 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<corvel::Tun2SocksArguments> arguments =
        corvel::Tun2SocksArguments::parse(app.arguments().mid(1));
    // It makes its own link: a link handed down (fd://) is not for it.
    if (!arguments || arguments->descriptor >= 0) {
        writeTo(stderr, "usage: tun2socks -device tun://NAME -proxy socks5://USER:PASSWORD@HOST:PORT\n");
        return 2;
    }

    const QString controlPath = corvel::testHookSetting("KY_TUN2SOCKS_CONTROL");
    QByteArray control;
    if (QFile file(controlPath); !controlPath.isEmpty() && file.open(QIODevice::ReadOnly))
        control = file.readLine().trimmed();
    const QList<QByteArray> words = control.split(' ');
    const QByteArray scenario = words.value(0);
    const int count = words.value(1).toInt();

    writeTo(stdout, logLine("[STACK] starting"));
    if (scenario == "busy" && nextLaunch(controlPath) <= count) {
        writeTo(stderr, logLine("[STACK] create tun: open " + arguments->device.toUtf8() + ": Device or Resource Busy"));
        return 1;
    }
    if (scenario == "panic" || scenario == "panic-stack") {
        writeTo(stderr, panicText(scenario == "panic-stack"));
        return 2;
    }
    if (scenario == "exit")
        return count;

    QByteArray error;
    const int tun = openTunLink(arguments->device, &error);
    if (tun < 0) {
        writeTo(stderr, logLine("[STACK] " + error));
        return 1;
    }
    // From here on an end request lets every line below be written first,
    // so a test that saw the account accepted reads all of it at the exit.
    std::signal(SIGTERM, requestEnd);
    std::signal(SIGINT, requestEnd);
    error = socksHandshake(*arguments);
    if (!error.isEmpty()) {
        writeTo(stderr, logLine("[PROXY] " + error));
        return 1;
    }
    writeTo(stdout, logLine("[PROXY] account accepted by " + arguments->host.toUtf8() + ':'
                            + QByteArray::number(arguments->port)));
    const QByteArray ready = "[STACK] tun://" + arguments->device.toUtf8() + " <-> socks5://"
        + arguments->host.toUtf8() + ':' + QByteArray::number(arguments->port);
    if (scenario == "split") {
        writeTo(stdout, ready.left(10));
        writeTo(stderr, ready.mid(10) + '\n');
    } else if (scenario == "noise") {
        for (FILE *stream : { stdout, stderr }) {
            QByteArray bytes(qMax(count, 0), Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            writeTo(stream, bytes);
        }
    } else if (scenario != "never-ready") {
        writeTo(stdout, logLine(ready));
    }
    // The end signals are held between the check and the wait, so one that
    // arrives in between is not slept through.
    sigset_t endSignals;
    sigset_t previous;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &endSignals, &previous);
    while (!endRequested)
        sigsuspend(&previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::close(tun);
    return 0;
}
