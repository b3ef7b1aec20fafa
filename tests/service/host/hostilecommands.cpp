// Commands of the hostile client, each answering {"cmd", "ok", ...}:
//   hostile-oversize MIB         a raw connection announces a 2 GiB message
//                                and sends up to MIB MiB of it; "closed" says
//                                whether the service closed the connection
//   hostile-hold N               holds N raw connections to the main
//                                interface; "open" counts those the service
//                                kept (hostile-release drops them)
//   hostile-pipes N              asks for N process pipes and never connects;
//                                "numbers" counts the numbers handed out
//   hostile-wait                 starts tun2socks (a child that does not end)
//                                and asks the service to wait for its end
//                                without limit; "result" and "ms"
//   hostile-tun2socks DEV [PROXY] starts tun2socks on the link DEV (through
//                                PROXY, else a loopback one) and keeps it;
//                                "started" or "refused" (failed to start)
//   hostile-waits N              the same wait asked N times in a row, each
//                                as soon as the last was answered; "answers",
//                                "longestMs" and "trueAnswers"
//   hostile-daemon-hold N        N connections to the tunnel daemon's pipe,
//                                each asking its status; "open" counts those
//                                the service kept, "answered" those it
//                                answered (hostile-release drops them)
//   hostile-daemon-flood MIB     one connection to the daemon's pipe sends
//                                MIB MiB of status requests and reads
//                                nothing; "closed" and "sentMiB"
//   hostile-createTun DEV ADDR   "result" and "ms"
//   hostile-deleteTun DEV        "result" and "ms"
//   hostile-updateResolvers DEV ADDR
//                                "result" and "ms"
//   hostile-restoreResolvers     "result" and "ms"
//   hostile-xrays N BASE64TEXT   xrayStart asked N times in a row, each as
//                                soon as the last was answered; "answers",
//                                "trueAnswers" and "longestMs"
//   hostile-prepares N           the same with prepareOwnedOpenVpnAdapter;
//                                "trueAnswers" counts prepared adapters
//   hostile-lists N SIZE GATEWAY N rounds, each as soon as the last was
//                                answered: a kill-switch record of SIZE sites
//                                left out, SIZE routes through the gateway,
//                                then both taken back; "answers", "trueAnswers"
//                                (records and route lists taken), "longestMs"
//   hostile-peer BASE64JSON      enablePeerTraffic; "result"
//   hostile-killswitch BASE64JSON enableKillSwitch with adapter 1; "result"
//   hostile-ranges RANGE...      addKillSwitchAllowedRange; "result"
//   hostile-resetranges RANGE... resetKillSwitchAllowedRange; "result"
//   hostile-routes-add GATEWAY ADDRESS...
//                                routeAddList; "result" (some taken),
//                                "count" and "ms"
//   hostile-routes-delete GATEWAY ADDRESS...
//                                routeDeleteList; "result" and "ms"
//   hostile-xray BASE64TEXT      xrayStart; "result"
//   hostile-xrayStop             "result" and "ms"
//   hostile-ikev2 PATH PASSWORD SERVER
//                                an IKEv2 connection to SERVER with the
//                                certificate file at PATH, read here and
//                                sent as its bytes; "connection" (0: refused)
//   hostile-ikev2-naming PATH PASSWORD SERVER
//                                the same request with the certificate's
//                                place named instead of its bytes
//   hostile-ikev2-disconnect N   "result" of disconnectIkev2 and "state" of
//                                ikev2State for connection N
//   hostile-packet BASE64        a raw connection to the main interface
//                                takes the service's greeting, then sends
//                                these bytes as they are; "closed" says
//                                whether the service closed it within 5 s,
//                                "answered" whether anything but the
//                                greeting came back
//   hostile-process              a process pipe, connected and held with its
//                                process object, no program set
//   hostile-openvpn PROFILE FOLDER LINK
//                                OpenVPN started with the profile at PROFILE
//                                on the link LINK, its management socket
//                                listening in FOLDER/kestrelyard; "started"
//                                or "refused"
//   hostile-userids FIRST COUNT N
//                                (as root) COUNT children of this program,
//                                each under its own user id from FIRST on,
//                                each holding N connections to the main
//                                interface with a message of the bound's
//                                length sent but its last byte; "open"
//                                counts the connections the service kept
//                                (hostile-release ends them)
//   hostile-dial PORT USER PASS HOST DPORT
//                                through the core's SOCKS inbound, a CONNECT
//                                that hangs; returns once the request is sent
#include "hostilecommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRemoteObjectNode>
#include <QRemoteObjectPendingReply>
#include <QTcpSocket>
#include <QtEndian>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

#include "common/ipc/daemonpipe.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/messageframing.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "tests/support/eventwait.h"
#include "useridchildren.h"

namespace {

constexpr int kReplyMs = 60000;
constexpr int kOpenVpn = 1;
constexpr int kTun2Socks = 3;

struct Timed
{
    bool ok = false;
    bool result = false;
    qint64 ms = 0;
};

Timed timedBool(QRemoteObjectPendingReply<bool> reply)
{
    QElapsedTimer timer;
    timer.start();
    Timed timed;
    timed.ok = reply.waitForFinished(kReplyMs) && !reply.error();
    timed.result = timed.ok && reply.returnValue();
    timed.ms = timer.elapsed();
    return timed;
}

QJsonObject answer(const QString &command, const Timed &timed)
{
    return { { "cmd", command }, { "ok", timed.ok }, { "result", timed.result }, { "ms", double(timed.ms) } };
}

QJsonObject countAnswer(const QString &command, QRemoteObjectPendingReply<int> reply)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = reply.waitForFinished(kReplyMs) && !reply.error();
    const int count = ok ? reply.returnValue() : 0;
    return { { "cmd", command }, { "ok", ok }, { "result", count > 0 }, { "count", count }, { "ms", double(timer.elapsed()) } };
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        corvel::test::waitForEvents(20);
}

// Whether the service speaks first on a socket: on the remote-object ones
// its door refuses a client that spoke before the greeting.
enum class Greeting { None, Awaited };

// Connects to the socket and, after the greeting where there is one, writes
// the head once and then the chunk, once per MiB, until mebibytes went or
// the service closed the connection; "closed" and "sentMiB". The socket's
// answers are never read.
QJsonObject sendUntilClosed(const QString &command, const QString &socketPath, Greeting greeting,
                            const QByteArray &head, const QByteArray &chunk, int mebibytes)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000) || (greeting == Greeting::Awaited && !socket.waitForReadyRead(5000)))
        return { { "cmd", command }, { "ok", false } };
    socket.write(head);
    int sent = 0;
    for (; sent < mebibytes && socket.state() == QLocalSocket::ConnectedState; ++sent) {
        socket.write(chunk);
        if (!socket.waitForBytesWritten(5000))
            break;
    }
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < 5000)
        socket.waitForDisconnected(100);
    return { { "cmd", command }, { "ok", true }, { "closed", socket.state() != QLocalSocket::ConnectedState },
             { "sentMiB", sent } };
}

// Whether the host's packets hold one that answers something: the greeting
// (its handshake and the lists of objects, which come as the host publishes
// them, maybe after the bytes were sent) answers nothing.
bool answersAfterGreeting(const QByteArray &received)
{
    constexpr quint16 kHandshake = 1;
    constexpr quint16 kObjectList = 9;
    for (qsizetype at = 0; at + 6 <= received.size();) {
        const quint32 size = qFromLittleEndian<quint32>(received.constData() + at);
        const quint16 kind = qFromLittleEndian<quint16>(received.constData() + at + 4);
        if (kind != kHandshake && kind != kObjectList)
            return true;
        at += 4 + qsizetype(size);
    }
    return false;
}

QJsonObject rawPacket(const QByteArray &bytes)
{
    const QString command = QStringLiteral("hostile-packet");
    QLocalSocket socket;
    socket.connectToServer(corvel::IpcClient::servicePipeName());
    if (!socket.waitForConnected(5000) || !socket.waitForReadyRead(5000))
        return { { "cmd", command }, { "ok", false } };
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < 5000)
        socket.waitForReadyRead(100);
    return { { "cmd", command }, { "ok", true }, { "closed", socket.state() != QLocalSocket::ConnectedState },
             { "answered", answersAfterGreeting(socket.readAll()) } };
}

QJsonObject oversize(int mebibytes)
{
    // The length field of one message: 2 GiB to come.
    return sendUntilClosed(QStringLiteral("hostile-oversize"), corvel::IpcClient::servicePipeName(), Greeting::Awaited,
                           QByteArray("\xff\xff\xff\x7f", 4), QByteArray(1024 * 1024, 'x'), mebibytes);
}

// A SOCKS5 CONNECT through the inbound with its account; the reply is not waited for.
QJsonObject dial(const QStringList &words, std::vector<std::unique_ptr<QTcpSocket>> &dials)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(words.value(1).toUInt()));
    bool ok = socket->waitForConnected(5000);
    const QByteArray user = words.value(2).toUtf8();
    const QByteArray pass = words.value(3).toUtf8();
    if (ok) {
        socket->write(QByteArray("\x05\x01\x02", 3));
        ok = socket->waitForBytesWritten(5000) && socket->waitForReadyRead(5000) && socket->read(2) == QByteArray("\x05\x02", 2);
    }
    if (ok) {
        socket->write(QByteArray(1, '\x01') + char(user.size()) + user + char(pass.size()) + pass);
        ok = socket->waitForBytesWritten(5000) && socket->waitForReadyRead(5000) && socket->read(2) == QByteArray("\x01\x00", 2);
    }
    if (ok) {
        const QByteArray host = words.value(4).toLatin1();
        const quint16 port = quint16(words.value(5).toUInt());
        socket->write(QByteArray("\x05\x01\x00\x03", 4) + char(host.size()) + host + char(port >> 8) + char(port & 0xff));
        ok = socket->waitForBytesWritten(5000);
    }
    dials.push_back(std::move(socket));
    return { { "cmd", "hostile-dial" }, { "ok", ok } };
}

// A privileged process whose tun2socks child never ends, with the node it
// is reached through; empty when the service gave none.
struct NeverEndingChild
{
    std::unique_ptr<QRemoteObjectNode> node;
    std::unique_ptr<IpcProcessInterfaceReplica> process;
    bool started = false;
    // Its start was refused.
    bool refused = false;
};

// A process pipe, connected, with its process object; none when the service
// gave no pipe or its object did not come.
NeverEndingChild connectedProcess(IpcInterfaceReplica *service)
{
    NeverEndingChild child;
    auto number = service->createPrivilegedProcess();
    if (!number.waitForFinished(kReplyMs) || number.returnValue() < 1)
        return child;
    child.node = std::make_unique<QRemoteObjectNode>();
    if (child.node->connectToNode(QUrl(corvel::IpcClient::processUrl(number.returnValue()))))
        child.process.reset(child.node->acquire<IpcProcessInterfaceReplica>());
    if (!child.process || !child.process->waitForSource(10000))
        child.process.reset();
    return child;
}

// The program started with those arguments on a new process pipe; the
// answer, started or refused, waited for.
NeverEndingChild startChild(IpcInterfaceReplica *service, int program, const QStringList &arguments)
{
    NeverEndingChild child = connectedProcess(service);
    if (!child.process)
        return child;
    bool started = false;
    bool refused = false;
    QObject::connect(child.process.get(), &IpcProcessInterfaceReplica::started, [&started] { started = true; });
    QObject::connect(child.process.get(), &IpcProcessInterfaceReplica::errorOccurred,
                     [&refused](QProcess::ProcessError error) { refused = refused || error == QProcess::FailedToStart; });
    child.process->setProgram(program);
    child.process->setArguments(arguments);
    child.process->start();
    QElapsedTimer waited;
    waited.start();
    while (!started && !refused && waited.elapsed() < 10000)
        corvel::test::waitForEvents(20);
    QObject::disconnect(child.process.get(), nullptr, nullptr, nullptr);
    child.started = started;
    child.refused = refused;
    return child;
}

NeverEndingChild startNeverEndingChild(IpcInterfaceReplica *service, const QString &device = QStringLiteral("kyhostile0"),
                                       const QString &proxy = QStringLiteral("socks5://u:p@127.0.0.1:9"))
{
    return startChild(service, kTun2Socks, { "-device", "tun://" + device, "-proxy", proxy });
}

// Connections to the tunnel daemon's pipe, each asking its status once.
QJsonObject holdDaemonConnections(int count, std::vector<std::unique_ptr<QLocalSocket>> &held)
{
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(corvel::daemonPipeName());
        if (socket->waitForConnected(2000))
            socket->write("{\"type\":\"status\"}\n");
        held.push_back(std::move(socket));
    }
    // Counted once the service has dealt with every one: the counts stay
    // the same for a second.
    int open = -1;
    int answered = 0;
    for (int previous = -2; open != previous;) {
        previous = open;
        settle(1000);
        open = 0;
        answered = 0;
        for (const auto &socket : held) {
            socket->waitForBytesWritten(0);
            answered += socket->canReadLine() ? 1 : 0;
            open += socket->state() == QLocalSocket::ConnectedState ? 1 : 0;
        }
    }
    return { { "cmd", "hostile-daemon-hold" }, { "ok", true }, { "open", open }, { "answered", answered } };
}

// Requests whose answers are never read pile up on the service's side.
QJsonObject floodDaemon(int mebibytes)
{
    QByteArray requests;
    while (requests.size() < 1024 * 1024)
        requests += "{\"type\":\"status\"}\n";
    requests.truncate(requests.lastIndexOf('\n') + 1);
    return sendUntilClosed(QStringLiteral("hostile-daemon-flood"), corvel::daemonPipeName(), Greeting::None, {}, requests,
                           mebibytes);
}

// The call made anew as soon as the last one was answered, count times; a
// call to a service that went away is never answered: the loop ends with
// the connection.
QJsonObject loopCalls(const QString &command, IpcInterfaceReplica *service, int count,
                      const std::function<QRemoteObjectPendingCall()> &call,
                      const std::function<bool(const QVariant &)> &succeeded)
{
    int answers = 0;
    int trueAnswers = 0;
    qint64 longest = 0;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        QRemoteObjectPendingCall reply = call();
        while (!reply.isFinished() && service->state() == QRemoteObjectReplica::Valid && timer.elapsed() < kReplyMs)
            corvel::test::waitForEvents(20);
        if (!reply.isFinished() || reply.error())
            break;
        ++answers;
        trueAnswers += succeeded(reply.returnValue()) ? 1 : 0;
        longest = qMax(longest, timer.elapsed());
    }
    return { { "cmd", command }, { "ok", true }, { "answers", answers }, { "trueAnswers", trueAnswers },
             { "longestMs", double(longest) } };
}

} // namespace

struct HostileCommands::Held
{
    std::vector<std::unique_ptr<QLocalSocket>> connections;
    std::vector<std::unique_ptr<QLocalSocket>> daemonConnections;
    std::vector<std::unique_ptr<QTcpSocket>> dials;
    std::vector<std::unique_ptr<QRemoteObjectNode>> nodes;
    std::vector<std::unique_ptr<IpcProcessInterfaceReplica>> processes;
    std::vector<std::unique_ptr<QLocalServer>> managementSockets;
    UserIdChildren userIdChildren;
};

HostileCommands::~HostileCommands()
{
    if (held) {
        held->processes.clear();
        held->nodes.clear();
    }
    delete held;
}

QJsonObject HostileCommands::run(IpcInterfaceReplica *service, const QStringList &words)
{
    if (!held)
        held = new Held;
    const QString command = words.value(0);
    if (command == QLatin1String("hostile-oversize"))
        return oversize(words.value(1).toInt());
    if (command == QLatin1String("hostile-packet"))
        return rawPacket(QByteArray::fromBase64(words.value(1).toLatin1()));
    if (command == QLatin1String("hostile-hold")) {
        const int count = words.value(1).toInt();
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(corvel::IpcClient::servicePipeName());
            socket->waitForConnected(2000);
            held->connections.push_back(std::move(socket));
        }
        // Counted once the service has dealt with every one: the count
        // stays the same for a second.
        int open = -1;
        for (int previous = -2; open != previous && !held->connections.empty();) {
            previous = open;
            settle(1000);
            open = 0;
            for (const auto &socket : held->connections) {
                socket->readAll();
                open += socket->state() == QLocalSocket::ConnectedState ? 1 : 0;
            }
        }
        return { { "cmd", command }, { "ok", true }, { "open", open } };
    }
    if (command == QLatin1String("hostile-userids")) {
        return held->userIdChildren.hold(QFile::encodeName(corvel::IpcClient::servicePipeName()), words.value(1).toUInt(),
                                         words.value(2).toInt(), words.value(3).toInt(), corvel::kMaxMainMessageBytes);
    }
    if (command == QLatin1String("hostile-release")) {
        held->userIdChildren.release();
        held->connections.clear();
        held->daemonConnections.clear();
        held->dials.clear();
        return { { "cmd", command }, { "ok", true } };
    }
    if (command == QLatin1String("hostile-dial"))
        return dial(words, held->dials);
    if (command == QLatin1String("hostile-daemon-hold"))
        return holdDaemonConnections(words.value(1).toInt(), held->daemonConnections);
    if (command == QLatin1String("hostile-daemon-flood"))
        return floodDaemon(words.value(1).toInt());
    if (!service)
        return { { "cmd", command }, { "ok", false } };

    if (command == QLatin1String("hostile-pipes")) {
        const int count = words.value(1).toInt();
        int numbers = 0;
        for (int i = 0; i < count; ++i) {
            auto reply = service->createPrivilegedProcess();
            if (reply.waitForFinished(kReplyMs) && !reply.error() && reply.returnValue() >= 1)
                ++numbers;
        }
        return { { "cmd", command }, { "ok", true }, { "numbers", numbers } };
    }
    if (command == QLatin1String("hostile-ikev2") || command == QLatin1String("hostile-ikev2-naming")) {
        const QSharedPointer<IpcIkev2InterfaceReplica> ikev2 = corvel::IpcClient::Ikev2Interface();
        QFile file(words.value(1));
        if (!ikev2 || !file.open(QIODevice::ReadOnly))
            return { { "cmd", command }, { "ok", false } };
        // Naming the file: its path where the certificate's bytes belong.
        const QByteArray certificate =
                command == QLatin1String("hostile-ikev2-naming") ? QFile::encodeName(words.value(1)) : file.readAll();
        auto reply = ikev2->connectIkev2(words.value(3), certificate, words.value(2));
        if (!reply.waitForFinished(kReplyMs) || reply.error())
            return { { "cmd", command }, { "ok", false } };
        return { { "cmd", command }, { "ok", true }, { "connection", QString::number(reply.returnValue()) } };
    }
    if (command == QLatin1String("hostile-process")) {
        NeverEndingChild pipe = connectedProcess(service);
        const bool connected = bool(pipe.process);
        held->nodes.push_back(std::move(pipe.node));
        held->processes.push_back(std::move(pipe.process));
        return { { "cmd", command }, { "ok", connected } };
    }
    if (command == QLatin1String("hostile-ikev2-disconnect")) {
        const QSharedPointer<IpcIkev2InterfaceReplica> ikev2 = corvel::IpcClient::Ikev2Interface();
        if (!ikev2)
            return { { "cmd", command }, { "ok", false } };
        const quint64 connection = words.value(1).toULongLong();
        auto state = ikev2->ikev2State(connection);
        auto result = ikev2->disconnectIkev2(connection);
        if (!state.waitForFinished(kReplyMs) || state.error() || !result.waitForFinished(kReplyMs) || result.error())
            return { { "cmd", command }, { "ok", false } };
        return { { "cmd", command }, { "ok", true }, { "state", int(state.returnValue()) },
                 { "result", result.returnValue() } };
    }
    if (command == QLatin1String("hostile-wait")) {
        NeverEndingChild child = startNeverEndingChild(service);
        if (!child.process)
            return { { "cmd", command }, { "ok", false } };
        const Timed timed = timedBool(child.process->waitForFinished(-1));
        child.process->kill();
        QJsonObject result = answer(command, timed);
        result.insert("started", child.started);
        held->nodes.push_back(std::move(child.node));
        held->processes.push_back(std::move(child.process));
        return result;
    }
    if (command == QLatin1String("hostile-tun2socks")) {
        NeverEndingChild child = words.size() > 2 ? startNeverEndingChild(service, words.value(1), words.value(2))
                                                  : startNeverEndingChild(service, words.value(1));
        if (!child.process)
            return { { "cmd", command }, { "ok", false } };
        held->nodes.push_back(std::move(child.node));
        held->processes.push_back(std::move(child.process));
        return { { "cmd", command }, { "ok", child.started || child.refused }, { "started", child.started },
                 { "refused", child.refused } };
    }
    if (command == QLatin1String("hostile-openvpn")) {
        // The caller's own profile and management socket, on the link named.
        auto management = std::make_unique<QLocalServer>();
        const QString socket =
                words.value(2) + QStringLiteral("/kestrelyard/openvpn-%1").arg(QCoreApplication::applicationPid());
        QLocalServer::removeServer(socket);
        if (!management->listen(socket))
            return { { "cmd", command }, { "ok", false } };
        NeverEndingChild child = startChild(service, kOpenVpn,
                                            { "--config", words.value(1), "--management", socket, "unix",
                                              "--management-client", "--dev", words.value(3), "--dev-type", "tun",
                                              "--disable-dco", "--verb", "3" });
        if (!child.process)
            return { { "cmd", command }, { "ok", false } };
        held->managementSockets.push_back(std::move(management));
        held->nodes.push_back(std::move(child.node));
        held->processes.push_back(std::move(child.process));
        return { { "cmd", command }, { "ok", child.started || child.refused }, { "started", child.started },
                 { "refused", child.refused } };
    }
    if (command == QLatin1String("hostile-waits")) {
        NeverEndingChild child = startNeverEndingChild(service);
        if (!child.process || !child.started)
            return { { "cmd", command }, { "ok", false } };
        const int count = words.value(1).toInt();
        int answers = 0;
        int trueAnswers = 0;
        qint64 longest = 0;
        for (int i = 0; i < count; ++i) {
            QElapsedTimer timer;
            timer.start();
            auto reply = child.process->waitForFinished(-1);
            // A call to a service that went away is never answered: the loop
            // ends with the connection.
            while (!reply.isFinished() && child.process->state() == QRemoteObjectReplica::Valid
                   && timer.elapsed() < kReplyMs)
                corvel::test::waitForEvents(20);
            if (!reply.isFinished() || reply.error())
                break;
            ++answers;
            trueAnswers += reply.returnValue() ? 1 : 0;
            longest = qMax(longest, timer.elapsed());
        }
        held->nodes.push_back(std::move(child.node));
        held->processes.push_back(std::move(child.process));
        return { { "cmd", command }, { "ok", true }, { "answers", answers }, { "trueAnswers", trueAnswers },
                 { "longestMs", double(longest) } };
    }
    if (command == QLatin1String("hostile-createTun"))
        return answer(command, timedBool(service->createTun(words.value(1), words.value(2))));
    if (command == QLatin1String("hostile-deleteTun"))
        return answer(command, timedBool(service->deleteTun(words.value(1))));
    if (command == QLatin1String("hostile-updateResolvers"))
        return answer(command, timedBool(service->updateResolvers(words.value(1), { QHostAddress(words.value(2)) })));
    if (command == QLatin1String("hostile-restoreResolvers"))
        return answer(command, timedBool(service->restoreResolvers()));
    if (command == QLatin1String("hostile-xrays")) {
        const QString document = QString::fromUtf8(QByteArray::fromBase64(words.value(2).toLatin1()));
        return loopCalls(
                command, service, words.value(1).toInt(), [service, &document] { return service->xrayStart(document); },
                [](const QVariant &value) { return value.toBool(); });
    }
    if (command == QLatin1String("hostile-lists")) {
        const int size = words.value(2).toInt();
        QStringList addresses;
        for (int i = 0; i < size; ++i)
            addresses.append(QHostAddress(QHostAddress(QStringLiteral("100.64.0.0")).toIPv4Address() + quint32(i)).toString());
        const QJsonObject record { { "vpnServer", "203.0.113.10" }, { "vpnGateway", words.value(3) },
                                   { "dns1", words.value(3) }, { "killSwitchOption", "true" }, { "splitTunnelType", 2 },
                                   { "splitTunnelSites", QJsonArray::fromStringList(addresses) } };
        // Each round: the record, the routes, then what takes them back.
        int step = 0;
        const QString gateway = words.value(3);
        return loopCalls(
                command, service, words.value(1).toInt() * 4,
                [service, &step, &record, &addresses, &gateway]() -> QRemoteObjectPendingCall {
                    switch (step++ % 4) {
                    case 0: return service->enablePeerTraffic(record);
                    case 1: return service->routeAddList(gateway, addresses);
                    case 2: return service->clearSavedRoutes();
                    default: return service->disableKillSwitch();
                    }
                },
                [&addresses](const QVariant &value) {
                    return value.typeId() == QMetaType::Int ? value.toInt() == addresses.size() && !addresses.isEmpty()
                                                            : value.toBool();
                });
    }
    if (command == QLatin1String("hostile-prepares")) {
        return loopCalls(
                command, service, words.value(1).toInt(), [service] { return service->prepareOwnedOpenVpnAdapter(); },
                [](const QVariant &value) { return value.toMap().value("prepareSucceeded").toBool(); });
    }
    if (command == QLatin1String("hostile-peer") || command == QLatin1String("hostile-killswitch")) {
        const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromBase64(words.value(1).toLatin1())).object();
        return answer(command, timedBool(command == QLatin1String("hostile-peer") ? service->enablePeerTraffic(record)
                                                                                  : service->enableKillSwitch(record, 1)));
    }
    if (command == QLatin1String("hostile-ranges"))
        return answer(command, timedBool(service->addKillSwitchAllowedRange(words.mid(1))));
    if (command == QLatin1String("hostile-resetranges"))
        return answer(command, timedBool(service->resetKillSwitchAllowedRange(words.mid(1))));
    if (command == QLatin1String("hostile-routes-add"))
        return countAnswer(command, service->routeAddList(words.value(1), words.mid(2)));
    if (command == QLatin1String("hostile-routes-delete"))
        return answer(command, timedBool(service->routeDeleteList(words.value(1), words.mid(2))));
    if (command == QLatin1String("hostile-xray"))
        return answer(command, timedBool(service->xrayStart(QString::fromUtf8(QByteArray::fromBase64(words.value(1).toLatin1())))));
    if (command == QLatin1String("hostile-xrayStop"))
        return answer(command, timedBool(service->xrayStop()));
    return { { "cmd", command }, { "ok", false } };
}
