// The client's side of the service's end-to-end tests, installed under the
// client program's file name: one command a line on standard input, one
// JSON line per command on standard output.
//   connect          connect to the service and wait for its interface
//   deleteTun        call a slot that does no work
//   create           ask for a privileged process
//   updateResolvers IFNAME ADDRESS...   set an interface's resolvers
//   restoreResolvers                    give them back
//   bench N          N deleteTun calls; p50 and p99 in microseconds
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRemoteObjectNode>
#include <QRemoteObjectPendingReply>
#include <QUrl>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"

namespace {

constexpr int kWaitMs = 5000;

void report(const QJsonObject &object)
{
    std::cout << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

template <typename T>
bool finished(QRemoteObjectPendingReply<T> &reply)
{
    return reply.waitForFinished(kWaitMs) && !reply.error();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QRemoteObjectNode node;
    std::unique_ptr<IpcInterfaceReplica> service;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == QLatin1String("connect")) {
            bool ok = node.connectToNode(QUrl(corvel::IpcClient::serviceUrl()));
            if (ok) {
                service.reset(node.acquire<IpcInterfaceReplica>());
                ok = service->waitForSource(kWaitMs);
            }
            report({ { "cmd", command }, { "ok", ok } });
        } else if (command == QLatin1String("deleteTun") && service) {
            auto reply = service->deleteTun(QStringLiteral("tun0"));
            const bool ok = finished(reply);
            report({ { "cmd", command }, { "ok", ok }, { "result", ok && reply.returnValue() } });
        } else if (command == QLatin1String("create") && service) {
            auto reply = service->createPrivilegedProcess();
            const bool ok = finished(reply);
            report({ { "cmd", command }, { "ok", ok }, { "number", ok ? reply.returnValue() : -1 } });
        } else if (command == QLatin1String("updateResolvers") && service) {
            QList<QHostAddress> resolvers;
            for (const QString &word : words.mid(2))
                resolvers.append(QHostAddress(word));
            auto reply = service->updateResolvers(words.value(1), resolvers);
            const bool ok = finished(reply);
            report({ { "cmd", command }, { "ok", ok }, { "result", ok && reply.returnValue() } });
        } else if (command == QLatin1String("restoreResolvers") && service) {
            auto reply = service->restoreResolvers();
            const bool ok = finished(reply);
            report({ { "cmd", command }, { "ok", ok }, { "result", ok && reply.returnValue() } });
        } else if (command == QLatin1String("bench") && service) {
            const int count = qMax(1, words.value(1).toInt());
            std::vector<qint64> nanos;
            nanos.reserve(size_t(count));
            bool ok = true;
            QElapsedTimer timer;
            for (int i = 0; i < count && ok; ++i) {
                timer.start();
                auto reply = service->deleteTun(QStringLiteral("tun0"));
                ok = finished(reply);
                nanos.push_back(timer.nsecsElapsed());
            }
            std::sort(nanos.begin(), nanos.end());
            const auto at = [&nanos](double q) { return double(nanos[size_t(q * double(nanos.size() - 1))]) / 1000.0; };
            report({ { "cmd", command }, { "ok", ok }, { "p50us", at(0.50) }, { "p99us", at(0.99) } });
        } else {
            report({ { "cmd", command }, { "ok", false } });
        }
    }
    return 0;
}
