/*
 * Tests how LinuxDnsUtils puts resolvers on a tunnel's link, gives the machine its own back, and
 * guards the link it has claimed. An update finds the link by name in the route table, records its
 * index and passes the servers to the machine's resolvers; a restore reverts that index and sets
 * the record to 0. While a claim stands, other links and other instances are refused. Most tests
 * use an in-memory table and a recorder in place of the machine; the one about vanished links uses
 * real links in a network namespace.
 */
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <QTest>
#include <QTimer>

#include <memory>

#include "common/logging/logobserver.h"
#include "platform/resolvers/machineresolvers.h"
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

// An upper limit for the owned command and for waiting on its end. A passing run does not use it
// up, because the held command is released by the test.
constexpr int kGenerousBudgetMs = 20000;

const QHostAddress kFirst(QStringLiteral("10.0.0.1"));
// Passed between the two IPv4 addresses, so that sorting or splitting the list by family would
// show in the recorded call.
const QHostAddress kIpv6(QStringLiteral("fd00::1"));
const QHostAddress kSecond(QStringLiteral("10.0.0.2"));

NetworkInterfaceRow tunnelRow(quint32 index, const QString &name)
{
    NetworkInterfaceRow row;
    row.index = index;
    row.name = name;
    row.type = iftype::kPropVirtual;
    row.operationalUp = true;
    return row;
}

// The machine's resolvers per link as a test sees them: every call is
// recorded, and the next answers can be scripted.
class RecordingMachineResolvers : public MachineResolvers
{
public:
    // One attempt, refused or not. An apply with an empty list would look the same as a revert
    // here; only links tells them apart, as an apply would leave an entry.
    struct Call
    {
        quint32 linkIndex = 0;
        QList<QHostAddress> servers; // empty: a revert
    };

    platform::Status apply(quint32 linkIndex, const QList<QHostAddress> &servers) override
    {
        calls.append(Call { linkIndex, servers });
        const platform::Status answer = next();
        // Only a successful call changes links, so it shows what the machine would have in force,
        // while calls also holds the refused attempts.
        if (answer)
            links.insert(linkIndex, servers);
        return answer;
    }
    platform::Status revert(quint32 linkIndex) override
    {
        calls.append(Call { linkIndex, {} });
        const platform::Status answer = next();
        if (answer)
            links.remove(linkIndex);
        return answer;
    }
    platform::Result<bool> flush() override { return false; }
    QString name() const override { return QStringLiteral("the recorded resolvers"); }

    // The next answer: the scripted refusal's words, or done.
    platform::Status next()
    {
        // Answers are taken from the front, and once the list is used up calls succeed. An empty
        // text also means success: { "", "x" } lets the first call through and refuses the second.
        const QString words = scripted.isEmpty() ? QString() : scripted.takeFirst();
        if (words.isEmpty())
            return {};
        return platform::Failure::refused("resolvers", words.toStdString());
    }

    QList<Call> calls;
    QStringList scripted;
    QHash<quint32, QList<QHostAddress>> links;
};

// What the resolver code logged, in order.
class LogMessages
{
public:
    LogMessages()
    {
        setLogObserver([this](const QString &className, LogLevel, const QString &message) {
            // Lines from other classes are dropped, so a test matches only what LinuxDnsUtils
            // itself logged.
            if (className == QLatin1String("LinuxDnsUtils"))
                lines.append(message);
        });
    }
    // The observer holds a pointer to this object and must be gone before lines is destroyed.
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
    std::unique_ptr<RecordingMachineResolvers> machine;
    InMemoryRouteTable table;

    // The table above and the recording resolvers.
    DnsPlatform platform()
    {
        // Only raw pointers are handed over, so a LinuxDnsUtils built from this must not outlive
        // the recorder or the table. The tests keep it as a local variable, gone before the next
        // init() replaces them.
        DnsPlatform p;
        p.routes = &table;
        p.machine = machine.get();
        return p;
    }

    static bool waitUntilReleased()
    {
        // qWaitFor handles events while it waits, so the end of the command can be noticed; it
        // gives false when the time runs out.
        return QTest::qWaitFor([] { return !OwnedDns::ownedDnsCommandPending(); }, kGenerousBudgetMs);
    }

private slots:
    void init()
    {
        tools = std::make_unique<CommandStandIns>();
        if (!tools->isReady())
            KY_FIXTURE_UNAVAILABLE("cannot lay out the system folder with the tool stand-ins");
        machine = std::make_unique<RecordingMachineResolvers>();
        table = InMemoryRouteTable();
        table.addInterface(tunnelRow(7, "tun-a"), {});
        table.addInterface(tunnelRow(8, "tun-b"), {});
    }

    void cleanup()
    {
        tools.reset();
        // The pending state is shared by the whole process. A command left over would have the
        // next test's updates refused, as the flush row of claimRules shows.
        QVERIFY(waitUntilReleased());
    }

    // Both families go to the link in one call, in the order given; an empty
    // list gives the machine its own back.
    void resolversAreSetOnTheLinkOnce()
    {
        LinuxDnsUtils dns(platform());
        QVERIFY(dns.updateResolvers("tun-a", { kFirst, kIpv6, kSecond }));
        QCOMPARE(machine->calls.size(), 1);
        QCOMPARE(machine->calls[0].linkIndex, 7u);
        QCOMPARE(machine->calls[0].servers, (QList<QHostAddress>{ kFirst, kIpv6, kSecond }));
        QCOMPARE(dns.recordedLinkIndex(), 7u);

        QVERIFY(dns.updateResolvers("tun-a", {}));
        QCOMPARE(machine->calls.size(), 2);
        QVERIFY(machine->calls[1].servers.isEmpty());
        // Tells a real revert from an apply with an empty list, which would have left an entry for
        // link 7.
        QVERIFY(machine->links.isEmpty());
    }

    void failedApplyKeepsTheClaimForARestore()
    {
        LinuxDnsUtils dns(platform());
        LogMessages log;
        machine->scripted = { QStringLiteral("SetLinkDNS refused") };
        QVERIFY(!dns.updateResolvers("tun-a", { kFirst, kIpv6 }));
        // The logged text joins the recorder's name() with the failure's own words, so changing
        // either one breaks this match.
        QVERIFY(log.contains("Failed to apply the resolvers through the recorded resolvers resolvers refused: SetLinkDNS refused"));
        // The claim stays although the machine refused the servers; without it the restore would
        // not know which link to revert.
        QCOMPARE(dns.recordedLinkIndex(), 7u);
        // The scripted refusal was used up by the first call, so this revert succeeds and clears
        // the record.
        QVERIFY(dns.restoreResolvers());
        QCOMPARE(machine->calls.size(), 2);
        QCOMPARE(machine->calls[1].linkIndex, 7u);
        QVERIFY(machine->calls[1].servers.isEmpty());
        QCOMPARE(dns.recordedLinkIndex(), 0u);
    }

    // Where no resolver configuration may be changed the link keeps its
    // resolvers, and nothing else records them instead.
    void withoutMachineResolversNothingIsSet()
    {
        DnsPlatform bare;
        bare.routes = &table;
        LinuxDnsUtils dns(bare);
        LogMessages log;
        // Having nothing to change counts as success, for the update here and for the restore
        // below.
        QVERIFY(dns.updateResolvers("tun-a", { kFirst }));
        QVERIFY(log.contains("No resolver configuration may be changed here"));
        QVERIFY(machine->calls.isEmpty());
        QVERIFY(dns.restoreResolvers());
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
        LinuxDnsUtils first(platform());
        LinuxDnsUtils second(platform());
        QVERIFY(first.updateResolvers("tun-a", { kFirst }));
        // Emptied after the valid claim, so that a single entry later on means a refused update
        // still reached the machine.
        machine->calls.clear();
        bool refused = false;

        if (rule == "second interface") {
            refused = !first.updateResolvers("tun-b", { kSecond });
        } else if (rule == "other instance") {
            // The other instance may neither replace the servers nor take them away with an empty
            // list, even on the same link.
            refused = !second.updateResolvers("tun-a", { kSecond }) && !second.updateResolvers("tun-a", {});
        } else {
            ScriptedResolverCache cache;
            RouterPlatform routerPlatform;
            routerPlatform.resolverCache = &cache;
            routerPlatform.dns = platform();
            LinuxRouter router(routerPlatform);
            tools->script("ipconfig", { "* sleep=hold" });
            QTimer::singleShot(0, this, [&] {
                refused = !second.updateResolvers("tun-b", { kSecond }) && !first.restoreResolvers()
                          && !router.updateResolvers("tun-b", { kSecond }) && !router.flushDns();
                tools->release("ipconfig");
            });
            QVERIFY(OwnedDns::runOwnedDnsCommand(tools->systemDirectory() + QStringLiteral("/ipconfig"), { "held" },
                                                 kGenerousBudgetMs));
            // The router's refused flush must not have reached the cache either.
            QCOMPARE(cache.flushCount(), 0);
        }
        QVERIFY(refused);
        QVERIFY(machine->calls.isEmpty());
        QVERIFY(!machine->links.contains(8));
        // The refused attempts leave the first claim as it was, still on link 7.
        QCOMPARE(first.recordedLinkIndex(), 7u);
    }

    void badInputChangesNothing_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("resolver");
        QTest::addColumn<QString>("logged");
        // QHostAddress makes a null address of this text. It comes after a valid one in the list,
        // and the whole list must be refused, not just the bad entry.
        QTest::newRow("not an IP address") << "tun-a" << "dns.example" << "Invalid DNS resolver; current DNS retained";
        QTest::newRow("unknown alias") << "tun-x" << "10.0.0.1" << "No link tun-x to set resolvers on: if_nametoindex failed with ENODEV";
        // Index 0 is what recordedLinkIndex() gives when nothing is claimed, so a link with that
        // index could not be recorded. The empty text means no log line is checked.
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
        QVERIFY(machine->calls.isEmpty());
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines.join('\n')));
    }

    // A tunnel link that was deleted took its settings with it; it must not
    // keep the resolvers of every later tunnel from being set, and the
    // machine gets its own resolvers back: at a restore, or when a link made
    // again under the same name (another index: a client killed with its
    // tun2socks, started again) takes the resolvers at its first try.
    void vanishedInterfaceIsForgotten_data()
    {
        QTest::addColumn<bool>("restoredFirst");
        QTest::newRow("restored after the link went") << true;
        QTest::newRow("a link made again under its name, no restore") << false;
    }

    void vanishedInterfaceIsForgotten()
    {
        QFETCH(bool, restoredFirst);
        // Real links are needed: the kernel gives a link made again a new index even under the
        // same name, and the test depends on that.
        TestNetworkNamespace network(QStringLiteral("dns"));
        const QString failure = network.enter();
        if (!failure.isEmpty())
            KY_FIXTURE_UNAVAILABLE(failure);
        QVERIFY(network.run("tuntap add dev kydns0 mode tun"));
        const LinuxRouteTable linuxTable;
        DnsPlatform linuxPlatform;
        linuxPlatform.routes = &linuxTable;
        linuxPlatform.machine = machine.get();
        LinuxDnsUtils dns(linuxPlatform);

        QVERIFY(dns.updateResolvers("kydns0", { kFirst }));
        const quint32 index = dns.recordedLinkIndex();
        QVERIFY(index != 0);
        QCOMPARE(linuxTable.interfaceRowByName("kydns0")->index, index);
        QCOMPARE(machine->links.value(index), QList<QHostAddress>{ kFirst });

        QVERIFY(network.run("tuntap del dev kydns0 mode tun"));
        // After a restore the claim is gone and a link of another name can follow. Without one the
        // old name is used again, and the update itself has to notice that its index has changed.
        const QString next = restoredFirst ? QStringLiteral("kydns1") : QStringLiteral("kydns0");
        if (restoredFirst) {
            QVERIFY(dns.restoreResolvers());
            QCOMPARE(dns.recordedLinkIndex(), 0u);
            // The restore reverts the old index although the link no longer exists, so the machine
            // does not keep servers for it.
            QVERIFY(!machine->links.contains(index));
        }
        QVERIFY(network.run("tuntap add dev " + next + " mode tun"));
        QVERIFY(dns.updateResolvers(next, { kSecond }));
        const quint32 made = dns.recordedLinkIndex();
        QVERIFY(made != index);
        // In the row without a restore, this shows that the update reverted the old index before
        // or while it claimed the new one.
        QVERIFY(!machine->links.contains(index));
        QCOMPARE(machine->links.value(made), QList<QHostAddress>{ kSecond });
        QVERIFY(dns.restoreResolvers());
        QVERIFY(machine->links.isEmpty());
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
        const quint32 index = dns.recordedLinkIndex();
        if (doubt == "unreadable") {
            // The row is really gone here, but with the table unreadable its absence cannot be
            // told from a failed read, so the claim must stay.
            table.removeInterface(7);
            table.setInterfaceTableReadable(false);
        } else {
            // The link is still there in both cases: its row either cannot be read for now or
            // carries another interface's name.
            table.setFault(index, doubt == "transient" ? InMemoryRouteTable::Fault::Transient : InMemoryRouteTable::Fault::Mismatch);
        }
        QVERIFY(!dns.restoreResolvers());
        QCOMPARE(dns.recordedLinkIndex(), index);
        // The kept claim goes on blocking other links, just as it does for a link that is known to
        // exist.
        QVERIFY(!dns.updateResolvers("tun-b", { kFirst }));

        // Both doubts are lifted whichever was set. In the unreadable row link 7 stays removed, so
        // this restore succeeds because the link is now surely gone; in the other two its row can
        // be read again.
        table.setInterfaceTableReadable(true);
        table.setFault(index, InMemoryRouteTable::Fault::None);
        QVERIFY(dns.restoreResolvers());
    }
};

QTEST_GUILESS_MAIN(TestDnsResolvers)
#include "tst_dnsresolvers.moc"
