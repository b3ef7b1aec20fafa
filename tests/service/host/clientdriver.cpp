// The client's side of the service's end-to-end tests, installed under the
// client program's file name: one command a line on standard input, one
// JSON line per command on standard output.
//   connect          connect to the service and wait for its interface
//   client-connect   the same through the client's own IPC client, which
//                    checks the peer first; "refusal" says why it refused
//   client-process   a privileged process through the client's IPC client
//   deleteTun        call a slot that does no work
//   create           ask for a privileged process
//   tunnel DEV       tun2socks on a link DEV the service makes for it, kept
//                    running: a tunnel of the caller's own; "started"
//   updateResolvers IFNAME ADDRESS...   set an interface's resolvers
//   restoreResolvers                    give them back
//   refreshKillSwitch true|false        store the strict choice and apply it
//   enableKillSwitch INDEX [BASE64JSON] the kill switch with that adapter, for
//                                       that record (none: an empty one)
//   enablePeerTraffic BASE64JSON        the peer's filters from that configuration
//   addKillSwitchAllowedRange RANGE...  ranges that bypass the kill switch
//   disableKillSwitch, flushDns         those slots' answers
//   awaitSignal networkChanged|wakeup MS
//                    waits up to MS for the first such signal after the
//                    connect; "count" holds how many came
//   routeAddList GATEWAY ENTRY...       "result" holds the count
//   routeDeleteList GATEWAY ENTRY...
//   clearSavedRoutes, StopRoutingIpv6, StartRoutingIpv6
//   isKillSwitchHeld, isHeldBlockAnotherUsers, releaseKillSwitch
//   ownedOpenVpnAdapterState, prepareOwnedOpenVpnAdapter
//                    "result" says whether the answer held anything,
//                    "state" holds it
//   getTapList       "result" says whether it named an adapter, "list" holds it
//   releaseOwnedOpenVpnAdapterLease LEASE, releaseOwnedOpenVpnAdapter GUID
//   setLogsEnabled true|false, clearLogs
//                    those slots, then a call that waits behind them
//   bench N          N deleteTun calls through the client's own connection,
//                    each waited for as the client waits for a short call;
//                    p50 and p99 in microseconds
//   timed N [CALL]   N deleteTun calls (or xrayStop, ownedOpenVpnAdapterState,
//                    prepareOwnedOpenVpnAdapter) one after another, each
//                    waited for up to a minute; "answered" and the longest
//                    in "longestMs"
//   startNetworkCheck GATEWAY DEVICE, stopNetworkCheck
//                    the ping loop's calls and their results
//   awaitConnectionLose MS
//                    waits up to MS for the service's connectionLose signal
//   tick             one tick of the ping loop through KY_SERVICE_PING_TICKS;
//                    "result" says whether the loop was running and pinged
//   pipe-open ID           open connection ID to the tunnel daemon's pipe
//   pipe-write ID BASE64   write these bytes on it, as one write
//   pipe-fill ID N         write N bytes without a line end
//   pipe-read ID N         wait for N reply lines; "lines" holds them
//   pipe-closed ID         wait until the service closed it
//   hostile-...            what a hostile local user does through the
//                          client's connection (hostilecommands.cpp)
//   xray-options, server-add, split-sites, kill-switch on|off, vpn-connect, vpn-disconnect
//                          a connection through the client's connection
//                          path (connectiondriver.h)
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRemoteObjectNode>
#include <QRemoteObjectPendingReply>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/eventwait.h"
#include "common/ipc/daemonpipe.h"
#include "connectiondriver.h"
#include "hostilecommands.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"

namespace {

constexpr int kWaitMs = 5000;

// One write of the whole line: the client's log shares standard output from
// other threads, and a log line between a reply and its line feed would make
// the reply unreadable to the test.
void report(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

template <typename T>
bool finished(QRemoteObjectPendingReply<T> &reply)
{
    return reply.waitForFinished(kWaitMs) && !reply.error();
}

// One line for a slot that answers true or false.
void reportAnswer(const QString &command, QRemoteObjectPendingReply<bool> reply)
{
    const bool ok = finished(reply);
    report({ { "cmd", command }, { "ok", ok }, { "result", ok && reply.returnValue() } });
}

// Every byte written, before the next command runs.
bool writeAll(QLocalSocket &socket, const QByteArray &bytes)
{
    if (socket.write(bytes) != bytes.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWaitMs))
            return false;
    }
    return true;
}

QJsonArray readLines(QLocalSocket &socket, QByteArray &buffer, int count)
{
    QJsonArray lines;
    for (;;) {
        for (qsizetype end = buffer.indexOf('\n'); end >= 0 && lines.size() < count; end = buffer.indexOf('\n')) {
            lines.append(QString::fromUtf8(buffer.left(end)));
            buffer.remove(0, end + 1);
        }
        if (lines.size() >= count || !socket.waitForReadyRead(kWaitMs))
            return lines;
        buffer.append(socket.readAll());
    }
}

// One connection to the daemon pipe with what it received so far.
struct PipeConnection
{
    std::unique_ptr<QLocalSocket> socket = std::make_unique<QLocalSocket>();
    QByteArray buffer;
};

QJsonObject runPipeCommand(std::map<QString, PipeConnection> &pipes, const QStringList &words)
{
    const QString command = words.value(0);
    PipeConnection &pipe = pipes[words.value(1)];
    QLocalSocket &socket = *pipe.socket;
    QJsonObject result { { "cmd", command } };
    if (command == QLatin1String("pipe-open")) {
        socket.connectToServer(corvel::daemonPipeName());
        result.insert("ok", socket.waitForConnected(kWaitMs));
    } else if (command == QLatin1String("pipe-write")) {
        result.insert("ok", writeAll(socket, QByteArray::fromBase64(words.value(2).toLatin1())));
    } else if (command == QLatin1String("pipe-fill")) {
        result.insert("ok", writeAll(socket, QByteArray(words.value(2).toInt(), 'x')));
    } else if (command == QLatin1String("pipe-read")) {
        const int count = words.value(2).toInt();
        const QJsonArray lines = readLines(socket, pipe.buffer, count);
        result.insert("ok", lines.size() == count);
        result.insert("lines", lines);
    } else if (command == QLatin1String("pipe-closed")) {
        bool closed = socket.state() == QLocalSocket::UnconnectedState;
        while (!closed && socket.waitForReadyRead(kWaitMs))
            socket.readAll();
        closed = closed || socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(kWaitMs);
        result.insert("ok", closed);
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QRemoteObjectNode node;
    std::unique_ptr<IpcInterfaceReplica> service;
    int connectionLosses = 0;
    int networkChanges = 0;
    int wakeups = 0;
    std::map<QString, PipeConnection> pipes;
    ConnectionDriver connection;
    HostileCommands hostile;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == QLatin1String("client-connect")) {
            const bool ok = !corvel::IpcClient::validInterface().isNull();
            report({ { "cmd", command }, { "ok", ok }, { "refusal", corvel::IpcClient::lastRefusal() } });
        } else if (command == QLatin1String("client-process")) {
            const bool ok = !corvel::IpcClient::CreatePrivilegedProcess().isNull();
            report({ { "cmd", command }, { "ok", ok }, { "refusal", corvel::IpcClient::lastRefusal() } });
        } else if (command == QLatin1String("connect")) {
            bool ok = node.connectToNode(QUrl(corvel::IpcClient::serviceUrl()));
            if (ok) {
                service.reset(node.acquire<IpcInterfaceReplica>());
                QObject::connect(service.get(), &IpcInterfaceReplica::connectionLose, [&connectionLosses] {
                    ++connectionLosses;
                });
                QObject::connect(service.get(), &IpcInterfaceReplica::networkChanged,
                                 [&networkChanges] { ++networkChanges; });
                QObject::connect(service.get(), &IpcInterfaceReplica::wakeup, [&wakeups] { ++wakeups; });
                ok = service->waitForSource(kWaitMs);
            }
            report({ { "cmd", command }, { "ok", ok } });
        } else if (command == QLatin1String("deleteTun") && service) {
            reportAnswer(command, service->deleteTun(QStringLiteral("tun0")));
        } else if (command == QLatin1String("create") && service) {
            auto reply = service->createPrivilegedProcess();
            const bool ok = finished(reply);
            report({ { "cmd", command }, { "ok", ok }, { "number", ok ? reply.returnValue() : -1 } });
        } else if (command == QLatin1String("startNetworkCheck") && service) {
            reportAnswer(command, service->startNetworkCheck(words.value(1), words.value(2)));
        } else if (command == QLatin1String("stopNetworkCheck") && service) {
            reportAnswer(command, service->stopNetworkCheck());
        } else if (command == QLatin1String("tick")) {
            QLocalSocket ticks;
            ticks.connectToServer(qEnvironmentVariable("KY_SERVICE_PING_TICKS"));
            const bool ok = ticks.waitForConnected(kWaitMs) && ticks.write("t") == 1 && ticks.waitForBytesWritten(kWaitMs)
                && ticks.waitForReadyRead(kWaitMs);
            const QByteArray answer = ok ? ticks.read(1) : QByteArray();
            report({ { "cmd", command }, { "ok", answer.size() == 1 }, { "result", answer == "1" } });
        } else if (command == QLatin1String("awaitConnectionLose") && service) {
            QDeadlineTimer deadline(words.value(1).toInt());
            while (connectionLosses == 0 && !deadline.hasExpired())
                corvel::test::waitForEvents(50);
            report({ { "cmd", command }, { "ok", connectionLosses > 0 }, { "count", connectionLosses } });
        } else if (command == QLatin1String("updateResolvers") && service) {
            QList<QHostAddress> resolvers;
            for (const QString &word : words.mid(2))
                resolvers.append(QHostAddress(word));
            reportAnswer(command, service->updateResolvers(words.value(1), resolvers));
        } else if (command == QLatin1String("restoreResolvers") && service) {
            reportAnswer(command, service->restoreResolvers());
        } else if (command == QLatin1String("refreshKillSwitch") && service) {
            reportAnswer(command, service->refreshKillSwitch(words.value(1) == QLatin1String("true")));
        } else if (command == QLatin1String("enableKillSwitch") && service) {
            const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromBase64(words.value(2).toLatin1())).object();
            reportAnswer(command, service->enableKillSwitch(record, words.value(1).toInt()));
        } else if (command == QLatin1String("enablePeerTraffic") && service) {
            const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromBase64(words.value(1).toLatin1())).object();
            reportAnswer(command, service->enablePeerTraffic(config));
        } else if (command == QLatin1String("addKillSwitchAllowedRange") && service) {
            reportAnswer(command, service->addKillSwitchAllowedRange(words.mid(1)));
        } else if (command == QLatin1String("disableKillSwitch") && service) {
            reportAnswer(command, service->disableKillSwitch());
        } else if (command == QLatin1String("releaseKillSwitch") && service) {
            reportAnswer(command, service->releaseKillSwitch());
        } else if (command == QLatin1String("isKillSwitchHeld") && service) {
            reportAnswer(command, service->isKillSwitchHeld());
        } else if (command == QLatin1String("isHeldBlockAnotherUsers") && service) {
            reportAnswer(command, service->isHeldBlockAnotherUsers());
        } else if ((command == QLatin1String("ownedOpenVpnAdapterState")
                    || command == QLatin1String("prepareOwnedOpenVpnAdapter"))
                   && service) {
            auto reply = command == QLatin1String("ownedOpenVpnAdapterState") ? service->ownedOpenVpnAdapterState()
                                                                                : service->prepareOwnedOpenVpnAdapter();
            const bool ok = finished(reply);
            const QVariantMap state = ok ? reply.returnValue() : QVariantMap();
            report({ { "cmd", command }, { "ok", ok }, { "result", !state.isEmpty() },
                     { "state", QJsonObject::fromVariantMap(state) } });
        } else if (command == QLatin1String("getTapList") && service) {
            auto reply = service->getTapList();
            const bool ok = finished(reply);
            const QStringList list = ok ? reply.returnValue() : QStringList();
            report({ { "cmd", command }, { "ok", ok }, { "result", !list.isEmpty() },
                     { "list", QJsonArray::fromStringList(list) } });
        } else if (command == QLatin1String("releaseOwnedOpenVpnAdapterLease") && service) {
            reportAnswer(command, service->releaseOwnedOpenVpnAdapterLease(words.value(1)));
        } else if (command == QLatin1String("releaseOwnedOpenVpnAdapter") && service) {
            reportAnswer(command, service->releaseOwnedOpenVpnAdapter(words.value(1)));
        } else if ((command == QLatin1String("setLogsEnabled") || command == QLatin1String("clearLogs")) && service) {
            if (command == QLatin1String("clearLogs"))
                service->clearLogs();
            else
                service->setLogsEnabled(words.value(1) == QLatin1String("true"));
            // Answered in order: once this is, the slot without answer ran.
            auto behind = service->isKillSwitchHeld();
            const bool ok = finished(behind);
            report({ { "cmd", command }, { "ok", ok }, { "result", ok } });
        } else if (command == QLatin1String("disableAllTraffic") && service) {
            reportAnswer(command, service->disableAllTraffic());
        } else if (command == QLatin1String("resetKillSwitchAllowedRange") && service) {
            reportAnswer(command, service->resetKillSwitchAllowedRange(words.mid(1)));
        } else if (command == QLatin1String("xrayStop") && service) {
            reportAnswer(command, service->xrayStop());
        } else if (command == QLatin1String("flushDns") && service) {
            reportAnswer(command, service->flushDns());
        } else if (command == QLatin1String("awaitSignal") && service) {
            int &count = words.value(1) == QLatin1String("wakeup") ? wakeups : networkChanges;
            QDeadlineTimer deadline(words.value(2).toInt());
            while (count == 0 && !deadline.hasExpired())
                corvel::test::waitForEvents(50);
            report({ { "cmd", command }, { "ok", count > 0 }, { "count", count } });
        } else if (command == QLatin1String("routeAddList") && service) {
            auto reply = service->routeAddList(words.value(1), words.mid(2));
            const bool ok = finished(reply);
            report({ { "cmd", command }, { "ok", ok }, { "result", ok ? reply.returnValue() : -1 } });
        } else if (command == QLatin1String("routeDeleteList") && service) {
            reportAnswer(command, service->routeDeleteList(words.value(1), words.mid(2)));
        } else if (command == QLatin1String("clearSavedRoutes") && service) {
            reportAnswer(command, service->clearSavedRoutes());
        } else if (command == QLatin1String("StopRoutingIpv6") && service) {
            reportAnswer(command, service->StopRoutingIpv6());
        } else if (command == QLatin1String("StartRoutingIpv6") && service) {
            reportAnswer(command, service->StartRoutingIpv6());
        } else if (command == QLatin1String("bench")) {
            // Through the client's own connection to the service, each call
            // waited for as the client's connection waits for an answer.
            const QSharedPointer<IpcInterfaceReplica> client = corvel::IpcClient::validInterface();
            const int count = qMax(1, words.value(1).toInt());
            std::vector<qint64> nanos;
            nanos.reserve(size_t(count));
            bool ok = !client.isNull();
            QElapsedTimer timer;
            for (int i = 0; i < count && ok; ++i) {
                timer.start();
                auto reply = client->deleteTun(QStringLiteral("tun0"));
                ok = reply.waitForFinished(kWaitMs) && !reply.error();
                nanos.push_back(timer.nsecsElapsed());
            }
            if (nanos.empty())
                nanos.push_back(0);
            std::sort(nanos.begin(), nanos.end());
            const auto at = [&nanos](double q) { return double(nanos[size_t(q * double(nanos.size() - 1))]) / 1000.0; };
            report({ { "cmd", command }, { "ok", ok }, { "p50us", at(0.50) }, { "p99us", at(0.99) } });
        } else if (command == QLatin1String("timed") && service) {
            // deleteTun (on the dispatcher's thread), or the call named.
            const int count = qMax(1, words.value(1).toInt());
            const QString call = words.value(2, QStringLiteral("deleteTun"));
            int answered = 0;
            qint64 longest = 0;
            QElapsedTimer timer;
            for (int i = 0; i < count; ++i) {
                timer.start();
                QRemoteObjectPendingCall reply;
                if (call == QLatin1String("xrayStop"))
                    reply = service->xrayStop();
                else if (call == QLatin1String("prepareOwnedOpenVpnAdapter"))
                    reply = service->prepareOwnedOpenVpnAdapter();
                else if (call == QLatin1String("ownedOpenVpnAdapterState"))
                    reply = service->ownedOpenVpnAdapterState();
                else
                    reply = service->deleteTun(QStringLiteral("tun0"));
                if (!reply.waitForFinished(60000) || reply.error())
                    break;
                ++answered;
                longest = qMax(longest, timer.elapsed());
            }
            report({ { "cmd", command }, { "ok", answered == count }, { "answered", answered },
                     { "longestMs", double(longest) } });
        } else if (command == QLatin1String("tunnel") && service) {
            QJsonObject reply = hostile.run(service.get(), { QStringLiteral("hostile-tun2socks"), words.value(1) });
            reply.insert("cmd", command);
            report(reply);
        } else if (HostileCommands::handles(command)) {
            report(hostile.run(service.get(), words));
        } else if (ConnectionDriver::handles(command)) {
            report(connection.run(words));
        } else if (command.startsWith(QLatin1String("pipe-"))) {
            report(runPipeCommand(pipes, words));
        } else {
            report({ { "cmd", command }, { "ok", false } });
        }
    }
    return 0;
}
