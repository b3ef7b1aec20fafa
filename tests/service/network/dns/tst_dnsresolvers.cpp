#include <QTemporaryDir>
#include <algorithm>
#include <QTest>
#include <QTimer>

#include <memory>

#include "common/logging/logobserver.h"
#include "platform/network/interfacednssettings.h"
#include "platform/network/linuxroutetable.h"
#include "service/network/dns/linuxdnsutils.h"
#include "service/network/dns/owneddnscommand.h"
#include "service/network/router/linuxrouter.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/doubles/platform/network/scriptedresolvercache.h"
#include "support/commandstandins.h"
#include "tests/platform/network/testnetworknamespace.h"

using namespace corvel;

namespace {

constexpr int kGenerousBudgetMs = 20000;

const QHostAddress kFirst(QStringLiteral("10.0.0.1"));
const QHostAddress kIpv6(QStringLiteral("fd00::1"));
const QHostAddress kSecond(QStringLiteral("10.0.0.2"));

NetworkInterfaceRow tunnelRow(quint32 index, const QString &name)
{
    NetworkInterfaceRow row;
    row.index = index;
    row.name = name;
    row.type = iftype::kPropVirtual;
    row.operationalUp = true;
    row.luid = LinuxRouteTable::luidFor(iftype::kPropVirtual, index);
    row.guid = LinuxRouteTable::guidForLinkName(name);
    return row;
}

// What the resolver code logged, in order.
class LogMessages
{
public:
    LogMessages()
    {
        setLogObserver([this](const QString &className, LogLevel, const QString &message) {
            if (className == QLatin1String("LinuxDnsUtils"))
                lines.append(message);
        });
    }
    ~LogMessages() { setLogObserver({}); }
    bool contains(const QString &text) const
    {
        return std::any_of(lines.cbegin(), lines.cend(), [&text](const QString &line) { return line.contains(text); });
    }

    QStringList lines;
};

} // namespace

class TestDnsResolvers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CommandStandIns> tools;
    std::unique_ptr<QTemporaryDir> storeDir;
    std::unique_ptr<InterfaceDnsStore> store;
    std::unique_ptr<StoreInterfaceDnsSettings> function;
    InMemoryRouteTable table;

    // The table above and the recording settings function.
    DnsPlatform platform()
    {
        DnsPlatform p;
        p.routes = &table;
        p.settingsFunction = function.get();
        return p;
    }

    static bool waitUntilReleased()
    {
        return QTest::qWaitFor([] { return !OwnedDns::ownedDnsCommandPending(); }, kGenerousBudgetMs);
    }

private slots:
    void init()
    {
        tools = std::make_unique<CommandStandIns>();
        storeDir = std::make_unique<QTemporaryDir>();
        if (!tools->isReady() || !storeDir->isValid())
            KY_FIXTURE_UNAVAILABLE("cannot lay out the system folder with the tool stand-ins");
        store = std::make_unique<InterfaceDnsStore>(storeDir->path());
        function = std::make_unique<StoreInterfaceDnsSettings>(*store, true);
        table = InMemoryRouteTable();
        table.addInterface(tunnelRow(7, "tun-a"), {});
        table.addInterface(tunnelRow(8, "tun-b"), {});
    }

    void cleanup()
    {
        tools.reset();
        QVERIFY(waitUntilReleased());
    }

    void settingsFunctionMakesOneCallPerFamily()
    {
        const QUuid guid = LinuxRouteTable::guidForLinkName("tun-a");
        LinuxDnsUtils dns(platform());
        QVERIFY(dns.updateResolvers("tun-a", { kFirst, kIpv6, kSecond }));
        const QList<StoreInterfaceDnsSettings::Call> calls = function->calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].interfaceGuid, guid);
        QCOMPARE(calls[0].flags, DnsInterfaceSettings::kNameServer);
        QCOMPARE(calls[0].nameServers, QString("10.0.0.1,10.0.0.2"));
        QCOMPARE(calls[1].flags, DnsInterfaceSettings::kNameServer | DnsInterfaceSettings::kIpv6);
        QCOMPARE(calls[1].nameServers, QString("fd00::1"));
        QCOMPARE(store->servers(guid), (QList<QHostAddress>{ kFirst, kSecond }));
        QCOMPARE(store->ipv6Servers(guid), QList<QHostAddress>{ kIpv6 });

        // An empty list clears both families.
        function->clearCalls();
        QVERIFY(dns.updateResolvers("tun-a", {}));
        QCOMPARE(function->calls().size(), 2);
        QCOMPARE(function->calls()[0].nameServers, QString());
        QCOMPARE(function->calls()[1].nameServers, QString());
        QVERIFY(store->servers(guid).isEmpty());
        QVERIFY(store->ipv6Servers(guid).isEmpty());
    }

    void failedApplyKeepsTheClaimForARestore()
    {
        const QUuid guid = LinuxRouteTable::guidForLinkName("tun-a");
        LinuxDnsUtils dns(platform());
        LogMessages log;
        // IPv4 refused, IPv6 still set: both calls are always made.
        function->scriptResults({ 5 });
        QVERIFY(!dns.updateResolvers("tun-a", { kFirst, kIpv6 }));
        QVERIFY(log.contains("Failed to configure IPv4 resolvers:"));
        QCOMPARE(function->calls().size(), 2);
        QCOMPARE(store->ipv6Servers(guid), QList<QHostAddress>{ kIpv6 });
        QVERIFY(dns.recordedLuid() != 0);
        QVERIFY(dns.restoreResolvers());
        QVERIFY(store->ipv6Servers(guid).isEmpty());
    }

    void claimRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::newRow("second interface on one instance") << "second interface";
        QTest::newRow("interface of the other instance") << "other instance";
        QTest::newRow("during a flush command") << "during flush";
    }

    void claimRules()
    {
        QFETCH(QString, rule);
        const QUuid guidB = LinuxRouteTable::guidForLinkName("tun-b");
        LinuxDnsUtils first(platform());
        LinuxDnsUtils second(platform());
        QVERIFY(first.updateResolvers("tun-a", { kFirst }));
        function->clearCalls();
        bool refused = false;

        if (rule == "second interface") {
            refused = !first.updateResolvers("tun-b", { kSecond });
        } else if (rule == "other instance") {
            refused = !second.updateResolvers("tun-a", { kSecond }) && !second.updateResolvers("tun-a", {});
        } else {
            ScriptedResolverCache cache;
            cache.setResult(ResolverCache::FlushResult::Missing);
            RouterPlatform routerPlatform;
            routerPlatform.resolverCache = &cache;
            routerPlatform.dns = platform();
            LinuxRouter router(routerPlatform);
            tools->script("ipconfig", { "* sleep=hold" });
            QTimer::singleShot(0, this, [&] {
                refused = !second.updateResolvers("tun-b", { kSecond }) && !first.restoreResolvers()
                          && !router.updateResolvers("tun-b", { kSecond });
                tools->release("ipconfig");
            });
            QVERIFY(router.flushDns());
        }
        QVERIFY(refused);
        QVERIFY(function->calls().isEmpty());
        QVERIFY(store->servers(guidB).isEmpty());
        QCOMPARE(first.recordedLuid(), table.luidFromName("tun-a").value());
    }

    void badInputChangesNothing_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("resolver");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not an IP address") << "tun-a" << "dns.example" << "Invalid DNS resolver; current DNS retained";
        QTest::newRow("unknown alias") << "tun-x" << "10.0.0.1" << "Failed to resolve LUID for";
        QTest::newRow("interface index 0") << "zero" << "10.0.0.1" << "";
    }

    void badInputChangesNothing()
    {
        QFETCH(QString, alias);
        QFETCH(QString, resolver);
        QFETCH(QString, logged);
        NetworkInterfaceRow zero = tunnelRow(9, "zero");
        zero.index = 0;
        table.addInterface(zero, {});
        LogMessages log;
        LinuxDnsUtils dns(platform());
        QVERIFY(!dns.updateResolvers(alias, { kFirst, QHostAddress(resolver) }));
        QVERIFY(function->calls().isEmpty());
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines.join('\n')));
    }

    // A tunnel link that was deleted took its settings with it; it must not
    // keep the resolvers of every later tunnel from being set.
    void vanishedInterfaceIsForgotten()
    {
        TestNetworkNamespace network(QStringLiteral("dns"));
        const QString failure = network.enter();
        if (!failure.isEmpty())
            KY_FIXTURE_UNAVAILABLE(failure);
        QVERIFY(network.run("tuntap add dev kydns0 mode tun"));
        const LinuxRouteTable linuxTable(*store);
        DnsPlatform linuxPlatform;
        linuxPlatform.routes = &linuxTable;
        linuxPlatform.settingsFunction = function.get();
        LinuxDnsUtils dns(linuxPlatform);

        QVERIFY(dns.updateResolvers("kydns0", { kFirst }));
        const std::optional<QList<AdapterEntry>> adapters = linuxTable.adapterTable();
        QVERIFY(adapters);
        const auto adapter = std::find_if(adapters->cbegin(), adapters->cend(),
                                          [](const AdapterEntry &entry) { return entry.name == "kydns0"; });
        QVERIFY(adapter != adapters->cend());
        QCOMPARE(adapter->ipv4DnsServers, QList<QHostAddress>{ kFirst });

        const QUuid guid(adapter->guidName);
        QCOMPARE(store->servers(guid), QList<QHostAddress>{ kFirst });

        QVERIFY(network.run("tuntap del dev kydns0 mode tun"));
        QVERIFY(dns.restoreResolvers());
        QCOMPARE(dns.recordedLuid(), InterfaceLuid(0));
        // The store keeps settings by the interface's identity, beyond the
        // interface: nothing of them is left.
        QVERIFY(store->servers(guid).isEmpty());
        QVERIFY(store->ipv6Servers(guid).isEmpty());

        QVERIFY(network.run("tuntap add dev kydns1 mode tun"));
        QVERIFY(dns.updateResolvers("kydns1", { kSecond }));
        QVERIFY(dns.restoreResolvers());
    }

    // Only an interface that is surely gone is forgotten.
    void restoreKeepsTheRecordWhenUnsure_data()
    {
        QTest::addColumn<QString>("doubt");
        QTest::newRow("row read fails") << "transient";
        QTest::newRow("row names another interface") << "mismatch";
        QTest::newRow("interface table unreadable") << "unreadable";
    }

    void restoreKeepsTheRecordWhenUnsure()
    {
        QFETCH(QString, doubt);
        LinuxDnsUtils dns(platform());
        QVERIFY(dns.updateResolvers("tun-a", { kFirst }));
        const InterfaceLuid luid = dns.recordedLuid();
        if (doubt == "unreadable") {
            table.removeInterface(7);
            table.setInterfaceTableReadable(false);
        } else {
            table.setFault(luid, doubt == "transient" ? InMemoryRouteTable::Fault::Transient : InMemoryRouteTable::Fault::Mismatch);
        }
        QVERIFY(!dns.restoreResolvers());
        QCOMPARE(dns.recordedLuid(), luid);
        QVERIFY(!dns.updateResolvers("tun-b", { kFirst }));

        table.setInterfaceTableReadable(true);
        table.setFault(luid, InMemoryRouteTable::Fault::None);
        QVERIFY(dns.restoreResolvers());
    }
};

QTEST_GUILESS_MAIN(TestDnsResolvers)
#include "tst_dnsresolvers.moc"
