/*
 * Makes links, addresses and routes with `ip` inside a private network namespace and checks what
 * LinuxRouteTable reads back there. initTestCase has to enter the namespace first, since the table
 * reads and the `ip` children see the namespace of the calling thread. The slots run in the order
 * they are declared and hand on one TUN link: tunLinkAppearsUnderItsName makes it, the lookup,
 * metric and DNS slots use it, and removedLinkIsAbsent deletes it. A slot in between therefore
 * finds no link when it is run alone. The scratch folder holds the DNS store that these slots
 * share.
 */
#include <QTest>
#include <QtEndian>

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/network/linuxroutetable.h"
#include "tests/platform/network/testnetworknamespace.h"

using namespace corvel;

namespace {

// Must stay the same as the address in the `addr add` command of tunLinkAppearsUnderItsName, which
// gives it to the shared link.
const QHostAddress kAddress(QStringLiteral("10.77.0.2"));

// Gives nullopt both when the table cannot be read and when no adapter has the name, so a caller
// cannot tell the two apart.
std::optional<AdapterEntry> adapterByName(const LinuxRouteTable &table, const QString &link)
{
    const std::optional<QList<AdapterEntry>> adapters = table.adapterTable();
    if (!adapters)
        return std::nullopt;
    for (const AdapterEntry &adapter : *adapters) {
        if (adapter.name == link)
            return adapter;
    }
    return std::nullopt;
}

// A failed read also counts as "not there". removedLinkIsAbsent asks once before the deletion,
// which shows that the table can be read and held the link.
bool interfaceTableHas(const LinuxRouteTable &table, const QString &link)
{
    const std::optional<QList<NetworkInterfaceRow>> rows = table.interfaceTable();
    return rows && std::any_of(rows->cbegin(), rows->cend(), [&link](const NetworkInterfaceRow &row) { return row.name == link; });
}

} // namespace

// The adapter tables on Linux, in a network namespace of the test's own, with
// a persistent TUN link as the owned adapter tool makes one (the tool itself
// runs against these tables in its own tests).
class TestLinuxAdapterTables : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_namespace = std::make_unique<TestNetworkNamespace>(QStringLiteral("tables"));
        const QString error = m_namespace->enter();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QVERIFY(m_scratch.isValid());
        // The process id keeps the names of two runs apart. A link name has at most 15 characters;
        // three letters and a pid of seven digits make 10, so even the "x" that linkIsFoundByName
        // appends stays within the limit.
        m_link = QStringLiteral("kyt%1").arg(QCoreApplication::applicationPid());
        m_physical = QStringLiteral("kyp%1").arg(QCoreApplication::applicationPid());
        // Read once, at the first look at a link.
        qputenv("KY_PHYSICAL_LINKS", QStringLiteral("other,%1").arg(m_physical).toLocal8Bit());
    }

    // Qt Test calls this also after a failed slot, so the namespace goes away whatever the
    // outcome.
    void cleanupTestCase()
    {
        m_namespace.reset();
    }

    void tunLinkAppearsUnderItsName()
    {
        QString error;
        // A single arg() fills every %1, so the three commands are sure to name the same link.
        QVERIFY2(m_namespace->ipBatch(QStringLiteral("tuntap add mode tun name %1\naddr add 10.77.0.2/24 dev %1\n"
                                                     "link set %1 up\n").arg(m_link).toLatin1(), &error),
                 qPrintable(error));
        const LinuxRouteTable table(InterfaceDnsStore(m_scratch.filePath("dns")));
        // The kernel's own lookup, made on the thread that is inside the namespace, is the
        // yardstick for the table's index; it gives 0 for a name it does not know.
        const quint32 index = if_nametoindex(m_link.toLocal8Bit().constData());
        QVERIFY(index != 0);
        const std::optional<AdapterEntry> adapter = adapterByName(table, m_link);
        QVERIFY(adapter);
        QCOMPARE(adapter->index, index);
        QCOMPARE(adapter->name, m_link);
        QCOMPARE(adapter->ipv4Addresses.size(), 1);
        QCOMPARE(adapter->ipv4Addresses.first().address, kAddress);
        QCOMPARE(adapter->ipv4Addresses.first().prefixLength, 24);
        // The kernel tells a link's operational state a moment after its
        // carrier changes: a reader gives the link one, closing it takes it away.
        const int reader = attach();
        QVERIFY(reader >= 0);
        // The condition is evaluated anew on each try, so the adapter table is read again until
        // the state has changed or 30 seconds are over.
        QTRY_VERIFY_WITH_TIMEOUT(adapterByName(table, m_link)->operationalUp, 30000);
        ::close(reader);
        QTRY_VERIFY_WITH_TIMEOUT(!adapterByName(table, m_link)->operationalUp, 30000);
    }

    // A link is found by its name, and its row by index names it alike; a
    // name that no link has answers the call and ENODEV.
    void linkIsFoundByName()
    {
        const LinuxRouteTable table(InterfaceDnsStore(m_scratch.filePath("dns")));
        const platform::Result<NetworkInterfaceRow> row = table.interfaceRowByName(m_link);
        QVERIFY(row);
        // Index and name are checked against the kernel and then through interfaceRow(), so both
        // ways to a row must lead to the same link.
        QCOMPARE(row->index, if_nametoindex(m_link.toLocal8Bit().constData()));
        QCOMPARE(row->name, m_link);
        QCOMPARE(row->type, iftype::kTunnel);
        QVERIFY(!row->hardware);
        QCOMPARE(table.interfaceRow(row->index)->name, m_link);

        // One more letter still makes a legal link name, so the refusal has to come from the
        // lookup and not from the length.
        const platform::Result<NetworkInterfaceRow> missing = table.interfaceRowByName(m_link + "x");
        QVERIFY(!missing);
        QCOMPARE(missing.failure().call(), std::string("if_nametoindex"));
        QVERIFY(missing.failure().is(ENODEV));
        QVERIFY(!table.interfaceRowByName(QString()));
        // IF_NAMESIZE is 16 and counts the terminating null, so 16 letters are one too many for a
        // link name.
        QVERIFY(!table.interfaceRowByName(QString(IF_NAMESIZE, QLatin1Char('k'))));
    }

    // A virtual link counts as hardware only when the test declared it physical.
    void declaredPhysicalLinkIsHardware()
    {
        // Both ends of the pair are veth links made by one command, and only m_physical stands in
        // KY_PHYSICAL_LINKS. A difference in `hardware` can thus come only from that declaration.
        const QString undeclared = QStringLiteral("kyq%1").arg(QCoreApplication::applicationPid());
        QString error;
        QVERIFY2(m_namespace->ipBatch(QStringLiteral("link add %1 type veth peer name %2\n")
                                              .arg(m_physical, undeclared).toLatin1(), &error),
                 qPrintable(error));
        const LinuxRouteTable table(InterfaceDnsStore(m_scratch.filePath("dns")));
        const std::optional<NetworkInterfaceRow> physical =
                table.interfaceRow(if_nametoindex(m_physical.toLocal8Bit().constData()));
        const std::optional<NetworkInterfaceRow> virtualRow =
                table.interfaceRow(if_nametoindex(undeclared.toLocal8Bit().constData()));
        QVERIFY(physical && virtualRow);
        QVERIFY(physical->hardware);
        QVERIFY(!virtualRow->hardware);
        // Deleting one end of the pair deletes both.
        QVERIFY(m_namespace->run(QStringLiteral("link del ") + m_physical));
    }

    void ipv4MetricSettingIsKept()
    {
        LinuxRouteTable table(InterfaceDnsStore(m_scratch.filePath("dns")));
        const quint32 index = table.interfaceRowByName(m_link)->index;
        // The metric goes from automatic to a fixed 1 and back to automatic, so the link leaves
        // this slot as it came.
        QVERIFY(table.ipv4InterfaceRow(index)->automaticMetric);
        QVERIFY(table.setIpv4InterfaceMetric(index, false, 1));
        Ipv4InterfaceRow row = *table.ipv4InterfaceRow(index);
        QVERIFY(!row.automaticMetric);
        QCOMPARE(row.metric, 1u);
        QCOMPARE(row.index, index);
        QVERIFY(table.setIpv4InterfaceMetric(index, true, 0));
        QVERIFY(table.ipv4InterfaceRow(index)->automaticMetric);
        // The kernel gives no link the index 0, so this is a link that cannot exist.
        const platform::Status unknown = table.setIpv4InterfaceMetric(0, false, 1);
        QVERIFY(!unknown);
        QVERIFY(unknown.failure().is(ENODEV));
    }

    void dnsServersComeFromTheStore()
    {
        const InterfaceDnsStore store(m_scratch.filePath("dns"));
        // The table is made before any server is stored. The later reads must therefore show what
        // the store holds at that moment, not what it held when the table was made.
        const LinuxRouteTable table(store);
        const QList<QHostAddress> servers { QHostAddress("10.77.0.1"), QHostAddress("10.77.0.53") };
        QVERIFY(store.setServers(m_link, servers));
        const platform::Status otherFamily = store.setServers(m_link, { QHostAddress("fd00::1") });
        QVERIFY(!otherFamily);
        QCOMPARE(otherFamily.failure().call(), std::string("server address"));
        // The list is still the first one, which also shows that the refused IPv6 address did not
        // replace or empty it.
        QCOMPARE(adapterByName(table, m_link)->ipv4DnsServers, servers);
        QVERIFY(store.clear(m_link));
        QVERIFY(adapterByName(table, m_link)->ipv4DnsServers.isEmpty());
    }

    // The store names a file by a link's name and by nothing else: a text
    // that is no link name writes, reads and clears no file.
    void storeTakesOnlyLinkNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("a folder up") << QStringLiteral("../outside");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("a path") << QStringLiteral("a/b");
        QTest::newRow("sixteen characters") << QString(16, QLatin1Char('k'));
    }

    void storeTakesOnlyLinkNames()
    {
        QFETCH(QString, name);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The store sits two folders deep so that a name that climbs up would still land inside
        // root: "../outside" would become dns/outside, where the listing at the end would show it.
        const InterfaceDnsStore store(root.filePath("dns/inner"));
        // All three calls are made, in this order, before the first result is checked, so each has
        // had its chance to write.
        for (const platform::Status &refused : { store.setServers(name, { QHostAddress("10.77.0.1") }),
                                                 store.setIpv6Servers(name, { QHostAddress("fd00::1") }),
                                                 store.clear(name) }) {
            QVERIFY(!refused);
            QCOMPARE(refused.failure().call(), std::string("link name"));
            QVERIFY(refused.failure().is(EINVAL));
        }
        QVERIFY(store.servers(name).isEmpty());
        // Not even the store's own folders may exist, since every call was refused.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void removedLinkIsAbsent()
    {
        const LinuxRouteTable table(InterfaceDnsStore(m_scratch.filePath("dns")));
        QVERIFY(interfaceTableHas(table, m_link));
        QVERIFY(m_namespace->ip({ "link", "delete", m_link }));
        QVERIFY(!interfaceTableHas(table, m_link));
        QVERIFY(!adapterByName(table, m_link));
        QVERIFY(!table.interfaceRowByName(m_link));
    }

    void routeTableReadsEveryRoute()
    {
        // More routes than one read buffer of the kernel's text table holds.
        QByteArray commands = "tuntap add mode tun name kyroutes0\nlink set kyroutes0 up\n";
        for (int i = 0; i < 400; ++i)
            commands += QStringLiteral("route add 10.90.%1.0/24 dev kyroutes0 metric %2\n").arg(i % 256).arg(i / 256 + 5).toLatin1();
        QString error;
        QVERIFY2(m_namespace->ipBatch(commands, &error), qPrintable(error));
        const quint32 index = if_nametoindex("kyroutes0");
        const platform::Result<QList<Ipv4Route>> routes = LinuxRouteTable().ipv4Routes();
        QVERIFY(routes);
        const qsizetype onLink = std::count_if(routes->cbegin(), routes->cend(),
                                               [index](const Ipv4Route &route) { return route.interfaceIndex == index; });
        // The link has no address, so the kernel adds no IPv4 route of its own to it and the count
        // is exactly that of the loop.
        QCOMPARE(onLink, 400);
        // Looks for the route added last (i = 399), which a read that stops early would miss.
        // toIPv4Address() gives host byte order while the table keeps the destination in network
        // order, hence the swap.
        const bool found = std::any_of(routes->cbegin(), routes->cend(), [index](const Ipv4Route &route) {
            return route.interfaceIndex == index && route.prefixLength == 24 && route.metric == 6
                    && route.destination == qToBigEndian(QHostAddress("10.90.143.0").toIPv4Address());
        });
        QVERIFY(found);
    }

private:
    // Opens the link as its reader would, which gives it a carrier.
    int attach()
    {
        // The caller owns the descriptor and has to close it, which takes the carrier away again;
        // -1 means that the link was not opened.
        const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        ifreq request {};
        qstrncpy(request.ifr_name, m_link.toLocal8Bit().constData(), IFNAMSIZ);
        // The mode has to match the one the link was made with (`mode tun`), or the kernel refuses
        // to attach to it.
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        if (fd >= 0 && ::ioctl(fd, TUNSETIFF, &request) == 0)
            return fd;
        // Reached with a valid descriptor only when the ioctl failed; it is closed here because
        // the caller gets nothing to close.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    // Held by pointer so that initTestCase can make it and cleanupTestCase can end it at a set
    // time, before the test object itself goes.
    std::unique_ptr<TestNetworkNamespace> m_namespace;
    QTemporaryDir m_scratch;
    QString m_link;
    QString m_physical;
};

QTEST_GUILESS_MAIN(TestLinuxAdapterTables)
#include "tst_linuxadaptertables.moc"
