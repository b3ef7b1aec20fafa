/*
 * Builds the network the router tests change and reads back what they did to it. setUp joins the
 * test's namespace to a peer by two veth pairs and adds a tunnel device; the query methods then
 * run the ip tool there and parse its JSON. They use the namespace object, so they are valid only
 * between setUp and tearDown.
 */
#include "tests/service/network/router/routerlab.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

#include "platform/network/linuxroutetable.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/support/process/testprocess.h"

QString RouterLab::setUp()
{
    const qint64 pid = QCoreApplication::applicationPid();
    m_space = std::make_unique<TestNetworkNamespace>(QStringLiteral("routes"));
    m_peer = std::make_unique<TestNetworkNamespace>(QStringLiteral("routes-peer"));
    // The peer must exist before the link commands, which move one end of each pair into it by
    // name.
    if (const QString error = m_peer->create(); !error.isEmpty())
        return error;
    if (const QString error = m_space->enter(); !error.isEmpty())
        return error;
    // Process 123456 gets kyr23456a. Five digits keep names at 9 characters, 10 with the peer's p,
    // within Linux's limit of 15.
    m_uplink = QStringLiteral("kyr%1a").arg(pid % 100000);
    m_otherLink = QStringLiteral("kyr%1b").arg(pid % 100000);
    m_tunLink = QStringLiteral("kyr%1t").arg(pid % 100000);
    const QString peer = m_peer->name();
    QString error;
    const QByteArray commands = QStringLiteral(
            "link add %1 type veth peer name p%1 netns %3\n"
            "link add %2 type veth peer name p%2 netns %3\n"
            "addr add 10.8.0.2/24 dev %1\n"
            "link set %1 up\n"
            "link set %2 up\n"
            "tuntap add mode tun name %4\n"
            // Up, as tun2socks leaves it: the tunnel's own table routes through it.
            "link set %4 up\n").arg(m_uplink, m_otherLink, peer, m_tunLink).toLatin1();
    if (!m_space->ipBatch(commands, &error))
        return error;
    // A veth end has a carrier only when both ends are up.
    const QByteArray peerCommands = QStringLiteral("addr add 10.8.0.1/24 dev p%1\nlink set p%1 up\nlink set p%2 up\n")
                                            .arg(m_uplink, m_otherLink).toLatin1();
    if (!m_peer->ipBatch(peerCommands, &error))
        return error;
    return {};
}

void RouterLab::tearDown()
{
    m_space.reset();
    m_peer.reset();
}

// Returns standard output only, so a command that prints just an error gives empty text, which
// json() turns into an empty array.
QString RouterLab::output(const QStringList &arguments) const
{
    ky::test::TestProcess ip;
    ip.start(QStringLiteral("ip"), QStringList { "-n", m_space->name() } + arguments);
    ip.waitForFinished(60000);
    return QString::fromLocal8Bit(ip.readAllStandardOutput());
}

QJsonArray RouterLab::json(const QStringList &arguments) const
{
    return QJsonDocument::fromJson(output(QStringList { "-j" } + arguments).toUtf8()).array();
}

QStringList RouterLab::ownRoutes(const QStringList &family) const
{
    const QString ownProtocol = QString::number(corvel::LinuxRouteTable::kOwnRouteProtocol);
    QStringList routes;
    for (const QJsonValue &value : json(family + QStringList { "route", "show" })) {
        const QJsonObject route = value.toObject();
        // The protocol may be a JSON string or number; going through QVariant compares both as
        // text.
        if (route.value("protocol").toVariant().toString() == ownProtocol)
            routes.append(QStringLiteral("%1 %2 %3").arg(route.value("dst").toString(), route.value("dev").toString())
                                  .arg(route.value("metric").toInt()));
    }
    // Sorted so that comparisons do not depend on the table's order.
    routes.sort();
    return routes;
}

bool RouterLab::hasRoute(const QString &destination) const
{
    const QJsonArray routes = json({ "route", "show" });
    return std::any_of(routes.begin(), routes.end(), [&destination](const QJsonValue &route) {
        return route.toObject().value("dst").toString() == destination;
    });
}

void RouterLab::addMemoryUplink(corvel::InMemoryRouteTable &table)
{
    corvel::NetworkInterfaceRow uplink;
    uplink.index = 2;
    uplink.name = QStringLiteral("eth0");
    uplink.type = corvel::iftype::kEthernet;
    corvel::Ipv4InterfaceRow uplinkIpv4;
    uplinkIpv4.index = 2;
    uplinkIpv4.metric = 25;
    table.addInterface(uplink, uplinkIpv4);
    corvel::Ipv4Route onLink;
    onLink.destination = qToBigEndian(QHostAddress(QStringLiteral("10.8.0.0")).toIPv4Address());
    onLink.prefixLength = 24;
    onLink.interfaceIndex = 2;
    table.addRoute(onLink);
}
