#include <QTest>
#include <QtEndian>

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/devices/linknetlink.h"
#include "platform/netlink/netlinklistener.h"
#include "platform/netlink/netlinkreader.h"
#include "platform/netlink/netlinkrequest.h"
#include "platform/netlink/routenetlink.h"
#include "platform/network/linuxroutetable.h"
#include "platform/network/tunnellink.h"
#include "tests/platform/network/testnetworknamespace.h"

using namespace corvel;
using platform::Failure;
using platform::Status;

namespace {

// No such link in a namespace of the test's own, which holds only lo.
constexpr quint32 kMissingLink = 9999;
// Only a guard against a hang: the kernel reports a change before `ip` ends.
constexpr int kReportWaitMs = 5000;

// The types of the reports a listener holds now, waiting for the first.
platform::Result<std::vector<quint16>> waitingReports(platform::NetlinkListener &listener,
                                                      platform::NetlinkListener::Delivery *delivery = nullptr)
{
    pollfd readable { listener.descriptor(), POLLIN, 0 };
    ::poll(&readable, 1, kReportWaitMs);
    std::vector<quint16> types;
    const auto read = listener.readPending([&](const nlmsghdr &message) { types.push_back(message.nlmsg_type); });
    if (!read)
        return read.failure();
    if (delivery)
        *delivery = *read;
    return types;
}

Ipv4Route routeOn(quint32 interfaceIndex, const char *destination)
{
    Ipv4Route route;
    route.destination = qToBigEndian(QHostAddress(QString::fromLatin1(destination)).toIPv4Address());
    route.prefixLength = 24;
    route.interfaceIndex = interfaceIndex;
    route.metric = 7;
    route.protocol = routeprotocol::kNetworkManagement;
    return route;
}

// What a write answered: "done", or the call and the errno's name.
QString outcome(const Status &status)
{
    if (status)
        return QStringLiteral("done");
    return QString::fromStdString(status.failure().call() + ' ' + platform::errorName(status.failure().errorNumber()));
}

template<typename T>
QString outcome(const platform::Result<T> &result)
{
    return result ? QStringLiteral("done") : outcome(Status(result.failure()));
}

} // namespace

// A refusal keeps its cause: the request the kernel turned down and the
// errno it gave, whichever seam sent it.
class TestRouteNetlink : public QObject
{
    Q_OBJECT

    TestNetworkNamespace space { QStringLiteral("netlink") };
    QString unavailable;

private slots:
    void initTestCase()
    {
        unavailable = space.enter();
        if (unavailable.isEmpty() && !space.run(QStringLiteral("link set lo up")))
            unavailable = QStringLiteral("lo does not come up");
    }

    void refusalsNameTheRequestAndTheErrno_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("route to a link that does not exist") << "route via missing link" << "RTM_NEWROUTE ENODEV";
        QTest::newRow("address on a link that does not exist") << "address on missing link" << "RTM_NEWADDR ENODEV";
        QTest::newRow("link that does not exist") << "read missing link" << "RTM_GETLINK ENODEV";
        QTest::newRow("rename of a link that does not exist") << "rename missing link" << "RTM_NEWLINK ENODEV";
        QTest::newRow("TUN link over a name in use") << "tun named lo" << "TUNSETIFF EBUSY";
    }
    void refusalsNameTheRequestAndTheErrno()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(QString, write);
        LinuxRouteTable table;
        platform::LinkNetlink links;
        QString answered;
        if (write == "route via missing link")
            answered = outcome(table.createIpv4Route(routeOn(kMissingLink, "10.55.0.0")));
        else if (write == "address on missing link")
            answered = outcome(table.createUnicastAddress(kMissingLink, QHostAddress(QStringLiteral("10.55.0.2"))));
        else if (write == "read missing link")
            answered = outcome(links.link(int(kMissingLink)));
        else if (write == "rename missing link")
            answered = outcome(links.rename(int(kMissingLink), "kyrenamed"));
        else if (write == "tun named lo")
            answered = outcome(OwnTunLink::make(QStringLiteral("lo")));
        QTEST(answered, "outcome");
    }

    // The kernel's "already there" and "already gone" read as such, so a
    // caller can take them for done.
    void repeatedWritesReadAsAlreadyDone()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        LinuxRouteTable table;
        const Ipv4Route route = routeOn(if_nametoindex("lo"), "10.56.0.0");
        QCOMPARE(outcome(table.createIpv4Route(route)), QStringLiteral("done"));
        const Status again = table.createIpv4Route(route);
        QCOMPARE(outcome(again), QStringLiteral("RTM_NEWROUTE EEXIST"));
        QVERIFY(wasThereAlready(again));
        QVERIFY(!wasGoneAlready(again));
        QCOMPARE(outcome(table.deleteIpv4Route(route)), QStringLiteral("done"));
        const Status gone = table.deleteIpv4Route(route);
        QCOMPARE(outcome(gone), QStringLiteral("RTM_DELROUTE ESRCH"));
        QVERIFY(wasGoneAlready(gone));
        // Rules have their own word for it.
        QCOMPARE(outcome(table.unrouteMarkedSockets(1)), QStringLiteral("done"));
    }

    // A request that cannot hold its attributes is refused before it is sent.
    void oversizedRequestIsNeverSent()
    {
        rtmsg body {};
        platform::NetlinkRequest request(RTM_NEWROUTE, 0, body);
        const std::vector<char> large(2048, 'x');
        request.add(RTA_DST, large.data(), large.size());
        QVERIFY(!request.complete());
        platform::RouteNetlink netlink;
        QCOMPARE(outcome(netlink.apply(request)), QStringLiteral("RTM_NEWROUTE EMSGSIZE"));
    }

    // A listener hears the groups it joined in the namespace it was opened
    // in, and a read with nothing waiting answers at once.
    void listenerReadsTheReportsOfItsGroups()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        auto listener = platform::NetlinkListener::open(RTMGRP_IPV4_IFADDR);
        QVERIFY(listener);
        int none = 0;
        const auto idle = (*listener)->readPending([&](const nlmsghdr &) { ++none; });
        QVERIFY(idle);
        QCOMPARE(*idle, platform::NetlinkListener::Delivery::Complete);
        QCOMPARE(none, 0);

        QVERIFY(space.run(QStringLiteral("addr add 10.95.0.1/24 dev lo")));
        const auto added = waitingReports(**listener);
        QVERIFY(added);
        // Its routes are reports of a group not joined.
        QCOMPARE(*added, std::vector<quint16> { RTM_NEWADDR });
        QVERIFY(space.run(QStringLiteral("addr del 10.95.0.1/24 dev lo")));
        const auto removed = waitingReports(**listener);
        QVERIFY(removed);
        QCOMPARE(*removed, std::vector<quint16> { RTM_DELADDR });
    }

    // Reports the kernel dropped for a full buffer are said to be lost, and
    // the listener goes on with those that follow.
    void listenerTellsOfLostReports()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        auto listener = platform::NetlinkListener::open(RTMGRP_IPV4_IFADDR);
        QVERIFY(listener);
        const int smallest = 1;
        QCOMPARE(::setsockopt((*listener)->descriptor(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest), 0);
        QByteArray commands;
        for (int host = 1; host <= 64; ++host)
            commands += QByteArray("addr add 10.94.0.") + QByteArray::number(host) + "/32 dev lo\n";
        QVERIFY(space.ipBatch(commands));
        platform::NetlinkListener::Delivery delivery = platform::NetlinkListener::Delivery::Complete;
        const auto flooded = waitingReports(**listener, &delivery);
        QVERIFY(flooded);
        QCOMPARE(delivery, platform::NetlinkListener::Delivery::SomeLost);
        QVERIFY(flooded->size() < 64);

        QVERIFY(space.run(QStringLiteral("addr add 10.93.0.1/32 dev lo")));
        const auto after = waitingReports(**listener, &delivery);
        QVERIFY(after);
        QCOMPARE(delivery, platform::NetlinkListener::Delivery::Complete);
        QCOMPARE(*after, std::vector<quint16> { RTM_NEWADDR });
        QByteArray cleanup = "addr del 10.93.0.1/32 dev lo\n";
        for (int host = 1; host <= 64; ++host)
            cleanup += QByteArray("addr del 10.94.0.") + QByteArray::number(host) + "/32 dev lo\n";
        QVERIFY(space.ipBatch(cleanup));
    }

    // The reader stops at an attribute that claims more than its message
    // holds, and at a message shorter than its fixed part.
    void readerStaysInsideTheMessage()
    {
        rtmsg body {};
        body.rtm_family = AF_INET;
        body.rtm_table = RT_TABLE_MAIN;
        platform::NetlinkRequest request(RTM_NEWROUTE, 0, body);
        request.add(RTA_OIF, quint32(3));
        request.add(RTA_PRIORITY, quint32(9));
        QByteArray bytes(static_cast<const char *>(request.data()), qsizetype(request.size()));
        const nlmsghdr *whole = platform::firstMessage(bytes.constData(), size_t(bytes.size()));
        QVERIFY(whole);
        QCOMPARE(platform::NetlinkAttributes::after(*whole, sizeof(rtmsg)).find(RTA_PRIORITY)->u32().value_or(0), 9u);

        // The second attribute's length now runs past the message's end.
        const qsizetype second = bytes.size() - 8;
        const quint16 tooLong = 64;
        std::memcpy(bytes.data() + second, &tooLong, sizeof tooLong);
        const nlmsghdr *damaged = platform::firstMessage(bytes.constData(), size_t(bytes.size()));
        QVERIFY(damaged);
        const platform::NetlinkAttributes attributes = platform::NetlinkAttributes::after(*damaged, sizeof(rtmsg));
        QCOMPARE(attributes.find(RTA_OIF)->u32().value_or(0), 3u);
        QVERIFY(!attributes.find(RTA_PRIORITY));

        QVERIFY(!platform::firstMessage(bytes.constData(), size_t(bytes.size()) - 1));

        // A length past 2 GiB is no fit either, nor a reason to walk on.
        const quint32 huge = 0x80000010;
        std::memcpy(bytes.data(), &huge, sizeof huge);
        int messages = 0;
        for ([[maybe_unused]] const nlmsghdr &message : platform::NetlinkMessages(bytes.constData(), size_t(bytes.size())))
            ++messages;
        QCOMPARE(messages, 0);
        nlmsghdr shortMessage {};
        shortMessage.nlmsg_len = sizeof shortMessage;
        shortMessage.nlmsg_type = RTM_NEWROUTE;
        QVERIFY(!platform::fixedPartOf<rtmsg>(shortMessage));
        int attributesOfTheShortMessage = 0;
        for ([[maybe_unused]] const platform::NetlinkAttribute attribute :
             platform::NetlinkAttributes::after(shortMessage, sizeof(rtmsg)))
            ++attributesOfTheShortMessage;
        QCOMPARE(attributesOfTheShortMessage, 0);
    }
};

QTEST_GUILESS_MAIN(TestRouteNetlink)
#include "tst_routenetlink.moc"
