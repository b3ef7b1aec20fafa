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
//   hostile-tun2socks DEV        starts tun2socks on the link DEV and keeps
//                                it; "started" or "refused" (failed to start)
//   hostile-createTun DEV ADDR   "result" and "ms"
//   hostile-peer BASE64JSON      enablePeerTraffic; "result"
//   hostile-killswitch BASE64JSON enableKillSwitch with adapter 1; "result"
//   hostile-ranges RANGE...      addKillSwitchAllowedRange; "result"
//   hostile-xray BASE64TEXT      xrayStart; "result"
//   hostile-xrayStop             "result" and "ms"
//   hostile-certimport PATH PASSWORD
//                                the certificate utility on that file;
//                                "started" or "refused" (failed to start)
//   hostile-dial PORT USER PASS HOST DPORT
//                                through the core's SOCKS inbound, a CONNECT
//                                that hangs; returns once the request is sent
#include "hostilecommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QRemoteObjectNode>
#include <QRemoteObjectPendingReply>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <vector>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "tests/support/eventwait.h"

namespace {

constexpr int kReplyMs = 60000;
constexpr int kTun2Socks = 3;
constexpr int kCertUtil = 4;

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

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        corvel::test::waitForEvents(20);
}

QJsonObject oversize(int mebibytes)
{
    QLocalSocket socket;
    socket.connectToServer(corvel::IpcClient::servicePipeName());
    if (!socket.waitForConnected(5000))
        return { { "cmd", "hostile-oversize" }, { "ok", false } };
    // The length field of one message: 2 GiB to come.
    const QByteArray length("\xff\xff\xff\x7f", 4);
    socket.write(length);
    const QByteArray chunk(1024 * 1024, 'x');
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
    return { { "cmd", "hostile-oversize" }, { "ok", true },
             { "closed", socket.state() != QLocalSocket::ConnectedState }, { "sentMiB", sent } };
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

// A privileged process of this client's, its replica connected; null when
// the service gave none.
std::unique_ptr<IpcProcessInterfaceReplica> openProcess(IpcInterfaceReplica *service,
                                                        std::unique_ptr<QRemoteObjectNode> &node)
{
    auto number = service->createPrivilegedProcess();
    if (!number.waitForFinished(kReplyMs) || number.returnValue() < 1)
        return nullptr;
    node = std::make_unique<QRemoteObjectNode>();
    std::unique_ptr<IpcProcessInterfaceReplica> process;
    if (node->connectToNode(QUrl(corvel::IpcClient::processUrl(number.returnValue()))))
        process.reset(node->acquire<IpcProcessInterfaceReplica>());
    if (!process || !process->waitForSource(10000))
        return nullptr;
    return process;
}

struct StartOutcome
{
    bool started = false;
    bool refused = false;
};

// Starts the program and waits until it started or its start was refused.
StartOutcome startProgram(IpcProcessInterfaceReplica &process, int program, const QStringList &arguments)
{
    StartOutcome outcome;
    QObject::connect(&process, &IpcProcessInterfaceReplica::started, [&outcome] { outcome.started = true; });
    QObject::connect(&process, &IpcProcessInterfaceReplica::errorOccurred, [&outcome](QProcess::ProcessError error) {
        outcome.refused = outcome.refused || error == QProcess::FailedToStart;
    });
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    QElapsedTimer waited;
    waited.start();
    while (!outcome.started && !outcome.refused && waited.elapsed() < 20000)
        corvel::test::waitForEvents(20);
    QObject::disconnect(&process, nullptr, nullptr, nullptr);
    return outcome;
}

} // namespace

struct HostileCommands::Held
{
    std::vector<std::unique_ptr<QLocalSocket>> connections;
    std::vector<std::unique_ptr<QTcpSocket>> dials;
    std::vector<std::unique_ptr<QRemoteObjectNode>> nodes;
    std::vector<std::unique_ptr<IpcProcessInterfaceReplica>> processes;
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
    if (command == QLatin1String("hostile-release")) {
        held->connections.clear();
        held->dials.clear();
        return { { "cmd", command }, { "ok", true } };
    }
    if (command == QLatin1String("hostile-dial"))
        return dial(words, held->dials);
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
    if (command == QLatin1String("hostile-certimport") || command == QLatin1String("hostile-tun2socks")) {
        auto node = std::unique_ptr<QRemoteObjectNode>();
        std::unique_ptr<IpcProcessInterfaceReplica> process = openProcess(service, node);
        if (!process)
            return { { "cmd", command }, { "ok", false } };
        const StartOutcome outcome = command == QLatin1String("hostile-certimport")
            ? startProgram(*process, kCertUtil, { "-f", "-importpfx", "-p", words.value(2), words.value(1), "NoExport" })
            : startProgram(*process, kTun2Socks,
                           { "-device", "tun://" + words.value(1), "-proxy", "socks5://u:p@127.0.0.1:9" });
        held->nodes.push_back(std::move(node));
        held->processes.push_back(std::move(process));
        return { { "cmd", command }, { "ok", outcome.started || outcome.refused }, { "started", outcome.started },
                 { "refused", outcome.refused } };
    }
    if (command == QLatin1String("hostile-wait")) {
        auto node = std::unique_ptr<QRemoteObjectNode>();
        std::unique_ptr<IpcProcessInterfaceReplica> process = openProcess(service, node);
        if (!process)
            return { { "cmd", command }, { "ok", false } };
        const StartOutcome outcome =
            startProgram(*process, kTun2Socks, { "-device", "tun://kyhostile0", "-proxy", "socks5://u:p@127.0.0.1:9" });
        const Timed timed = timedBool(process->waitForFinished(-1));
        process->kill();
        held->nodes.push_back(std::move(node));
        held->processes.push_back(std::move(process));
        QJsonObject result = answer(command, timed);
        result.insert("started", outcome.started);
        return result;
    }
    if (command == QLatin1String("hostile-createTun"))
        return answer(command, timedBool(service->createTun(words.value(1), words.value(2))));
    if (command == QLatin1String("hostile-peer") || command == QLatin1String("hostile-killswitch")) {
        const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromBase64(words.value(1).toLatin1())).object();
        return answer(command, timedBool(command == QLatin1String("hostile-peer") ? service->enablePeerTraffic(record)
                                                                                  : service->enableKillSwitch(record, 1)));
    }
    if (command == QLatin1String("hostile-ranges"))
        return answer(command, timedBool(service->addKillSwitchAllowedRange(words.mid(1))));
    if (command == QLatin1String("hostile-xray"))
        return answer(command, timedBool(service->xrayStart(QString::fromUtf8(QByteArray::fromBase64(words.value(1).toLatin1())))));
    if (command == QLatin1String("hostile-xrayStop"))
        return answer(command, timedBool(service->xrayStop()));
    return { { "cmd", command }, { "ok", false } };
}
