/*
 * Drives LinuxTunLinks inside a network namespace of its own, so the links it makes and deletes
 * are not the machine's. initTestCase enters the namespace once for all tests, and cleanup deletes
 * the known names after each test or data row. Results are checked from two sides: the answers of
 * LinuxTunLinks and what a separate ip process reports. A link is made under a passing kynew name
 * and gets its final name later, which is why the tests also look for leftovers of that name.
 */
#include <QTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/devices/linuxtunlinks.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel::platform;

namespace {

// The pointer leads into the given vector and is good only as long as that vector lives; it is
// null when no link has the name.
const TunLinkState *named(const std::vector<TunLinkState> &links, const std::string &name)
{
    const auto found =
        std::find_if(links.begin(), links.end(), [&](const TunLinkState &link) { return link.name == name; });
    return found == links.end() ? nullptr : &*found;
}

} // namespace

// Persistent TUN links made, listed, changed and deleted by name, with `ip`
// as the independent witness; every refusal names its call and errno.
class TestLinuxTunLinks : public QObject
{
    Q_OBJECT

    TestNetworkNamespace space{QStringLiteral("tunlinks")};

    // What `ip -d link show` reports of the link; empty when there is none.
    QJsonObject shown(const QString &name) const
    {
        // Lists every link and picks one by its main name, so a missing link is an empty object
        // and not an error of ip. An ip that does not finish in time gives the same empty object.
        ky::test::TestProcess ip;
        ip.start("ip", {"-n", space.name(), "-j", "-d", "link", "show"});
        if (!ip.waitForFinished(10000))
            return {};
        for (const QJsonValue &link : QJsonDocument::fromJson(ip.readAllStandardOutput()).array()) {
            if (link["ifname"].toString() == name)
                return link.toObject();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE("TUN links need root");
        if (!QFile::exists("/dev/net/tun"))
            KY_FIXTURE_UNAVAILABLE("no /dev/net/tun");
        const QString error = space.enter();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
    }

    void cleanup()
    {
        // Most of these do not exist after a given test, so the outcome of each delete is ignored.
        // kyveth1 needs no entry, since deleting one end of a veth pair deletes the other.
        for (const char *name : {"kytap0001", "kytap0002", "kynew0001", "kynew0002", "kytap0009", "kyveth0"})
            space.ip({"link", "delete", name});
    }

    void createdLinkIsWholeUnderItsName()
    {
        LinuxTunLinks links;
        QVERIFY(links.create({"kytap0001", "KY OpenVPN UDP 0123", {"kylease-0123"}}));
        const QJsonObject link = shown("kytap0001");
        QCOMPARE(link["ifalias"].toString(), QStringLiteral("KY OpenVPN UDP 0123"));
        QCOMPARE(link["altnames"].toArray(), QJsonArray{"kylease-0123"});
        QCOMPARE(link["linkinfo"]["info_kind"].toString(), QStringLiteral("tun"));
        // A TAP link has the kind "tun" as well; only this inner type tells the two apart.
        QCOMPARE(link["linkinfo"]["info_data"]["type"].toString(), QStringLiteral("tun"));
        QVERIFY(link["linkinfo"]["info_data"]["persist"].toBool());
        QVERIFY(!link["flags"].toArray().contains("UP"));
        // The passing name must be gone once the link has its final one.
        QVERIFY(shown("kynew0001").isEmpty());

        const Result<std::vector<TunLinkState>> listed = links.links();
        QVERIFY(listed);
        const TunLinkState *state = named(*listed, "kytap0001");
        QVERIFY(state);
        QVERIFY(state->persistentTun && !state->up);
        QCOMPARE(state->alias, std::string("KY OpenVPN UDP 0123"));
        QCOMPARE(state->alternativeNames, std::vector<std::string>{"kylease-0123"});
        // The listing also covers links that are not TUN and marks them so. The pointer needs no
        // check, as every network namespace has a loopback link.
        QVERIFY(!named(*listed, "lo")->persistentTun);

        QVERIFY(links.setUp("kytap0001", true));
        QVERIFY(links.setAlias("kytap0001", "renamed"));
        QVERIFY(shown("kytap0001")["flags"].toArray().contains("UP"));
        QCOMPARE(shown("kytap0001")["ifalias"].toString(), QStringLiteral("renamed"));
        QVERIFY(named(*links.links(), "kytap0001")->up);
        QVERIFY(links.remove("kytap0001"));
        QVERIFY(shown("kytap0001").isEmpty());
    }

    void passingLinkOfAnEndedRunIsReplaced()
    {
        // Stands for a run that ended after making its link and before renaming it. The next
        // create for the matching name has to get past it.
        QVERIFY(space.run("tuntap add mode tun name kynew0001"));
        LinuxTunLinks links;
        QVERIFY(links.create({"kytap0001", "", {}}));
        QVERIFY(!shown("kytap0001").isEmpty());
        QVERIFY(shown("kynew0001").isEmpty());
    }

    void failedNamingLeavesNoLink()
    {
        LinuxTunLinks links;
        // The kernel takes no further name of 128 characters.
        const Status made = links.create({"kytap0002", "", {std::string(128, 'a')}});
        QVERIFY(!made);
        // Further names are added when the link already exists, so this failure comes late and
        // create has to take the link back, under its final name and its passing one.
        QCOMPARE(made.failure().call(), std::string("RTM_NEWLINKPROP"));
        QVERIFY(shown("kytap0002").isEmpty());
        QVERIFY(shown("kynew0002").isEmpty());
    }

    void refusalsNameTheCallAndErrno_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("errorNumber");
        // if_nametoindex succeeds here, and finding the name is the reason to refuse; EEXIST is
        // therefore the seam's own answer and not an errno of the call.
        QTest::newRow("name in use") << "create over lo" << "if_nametoindex" << EEXIST;
        // The name tried has 18 characters, while an interface name holds at most 15 and a
        // terminating null.
        QTest::newRow("name too long") << "create long name" << "TUNSETIFF" << EINVAL;
        QTest::newRow("no such link") << "remove missing" << "if_nametoindex" << ENODEV;
        // In these three rows the link exists but is of the wrong kind. The call named is the
        // seam's own check, made before anything is changed.
        QTest::newRow("a TAP link is not changed") << "remove tap" << "persistent TUN check" << EMEDIUMTYPE;
        QTest::newRow("a veth link is not brought up") << "up veth" << "persistent TUN check" << EMEDIUMTYPE;
        QTest::newRow("loopback keeps its alias") << "alias lo" << "persistent TUN check" << EMEDIUMTYPE;
    }

    void refusalsNameTheCallAndErrno()
    {
        QFETCH(QString, scene);
        QFETCH(QString, call);
        QFETCH(int, errorNumber);
        // Both links are made for every row, not just the rows that aim at them, so the checks at
        // the end hold for each refusal.
        QVERIFY(space.run("tuntap add mode tap name kytap0009"));
        QVERIFY(space.run("link add kyveth0 type veth peer name kyveth1"));
        LinuxTunLinks links;
        Status answered;
        if (scene == "create over lo")
            answered = links.create({"lo", "", {}});
        else if (scene == "create long name")
            answered = links.create({"kytap0001kytap0001", "", {}});
        else if (scene == "remove missing")
            answered = links.remove("kytap0002");
        else if (scene == "remove tap")
            answered = links.remove("kytap0009");
        else if (scene == "up veth")
            answered = links.setUp("kyveth0", true);
        else if (scene == "alias lo")
            answered = links.setAlias("lo", "mine");
        QVERIFY(!answered);
        QCOMPARE(QString::fromStdString(answered.failure().call()), call);
        QCOMPARE(answered.failure().errorNumber(), errorNumber);
        QVERIFY(QString::fromStdString(answered.failure().text()).contains(QString::fromLatin1(strerror(errorNumber))));
        // What is not the seam's stays as it was.
        QVERIFY(!shown("kytap0009").isEmpty());
        QVERIFY(!shown("kyveth0")["flags"].toArray().contains("UP"));
        QVERIFY(shown("lo")["ifalias"].toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLinuxTunLinks)
#include "tst_linuxtunlinks.moc"
